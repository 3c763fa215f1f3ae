#include "platform/url_opener.h"

#include <SDL.h>

#include <string>

namespace serenade::platform {

bool OpenUrl(std::string_view url) {
  // SDL starts the desktop's opener (xdg-open) with the address as its one
  // argument, without a shell.
  const std::string text(url);
  return SDL_OpenURL(text.c_str()) == 0;
}

}  // namespace serenade::platform
