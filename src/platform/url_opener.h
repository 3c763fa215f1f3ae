#pragma once
// Opening a web address in the desktop's browser.
#include <string_view>

namespace serenade::platform {

// Hands the address to the desktop's URL opener as one argument of a
// program started directly (never through a shell). False when no opener
// could be started. The caller decides which addresses may be opened.
bool OpenUrl(std::string_view url);

}  // namespace serenade::platform
