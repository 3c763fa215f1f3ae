/*
 * Every message goes to stderr first. It is also shown as an SDL message box, with the icon mapped
 * to SDL's flags, only while the process-wide headless flag is clear.
 */
#include "platform/message_box.h"

#include <SDL.h>

#include <atomic>
#include <cstdio>
#include <string>

namespace serenade::platform {
namespace {
std::atomic<bool> g_headless{false};
}

void SetHeadless(bool headless) { g_headless.store(headless); }
bool IsHeadless() { return g_headless.load(); }

void ShowMessageBox(std::string_view utf8Text, std::string_view utf8Caption, MessageIcon icon) {
  // Copied so that c_str() gives the null-terminated text a string_view cannot promise.
  const std::string text(utf8Text);
  const std::string caption(utf8Caption);
  std::fprintf(stderr, "[%s] %s\n", caption.c_str(), text.c_str());
  if (IsHeadless()) return;
  Uint32 flags = SDL_MESSAGEBOX_ERROR;
  if (icon == MessageIcon::Warning) flags = SDL_MESSAGEBOX_WARNING;
  if (icon == MessageIcon::Information) flags = SDL_MESSAGEBOX_INFORMATION;
  // Fails quietly where there is no display; the text is already on stderr.
  SDL_ShowSimpleMessageBox(flags, caption.c_str(), text.c_str(), nullptr);
}

}  // namespace serenade::platform
