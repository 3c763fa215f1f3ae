#pragma once
// Modal message boxes with an OK button, shown before or without a main
// window. In headless mode, or where no display can be reached, the text
// goes to stderr instead.
#include <string_view>

namespace serenade::platform {

enum class MessageIcon { Error, Warning, Information };

void ShowMessageBox(std::string_view utf8Text, std::string_view utf8Caption,
                    MessageIcon icon = MessageIcon::Error);

// When set, message boxes never open a window.
void SetHeadless(bool headless);
bool IsHeadless();

}  // namespace serenade::platform
