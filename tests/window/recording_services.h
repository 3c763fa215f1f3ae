#pragma once
// Window services that record what the windows asked for: links and
// voices.
#include <string>
#include <string_view>
#include <vector>

#include "window/window_set.h"

namespace serenade::testing {

class RecordingServices : public window::WindowServices {
 public:
  void RunLink(std::string_view file, std::string_view label, bool call) override {
    links.push_back(std::string(file) + "?" + std::string(label) + (call ? " call" : " jump"));
  }
  void PlayVoice(std::string_view cue, bool stopOthers) override {
    voices.push_back(std::string(cue) + (stopOthers ? " stop" : ""));
  }
  std::vector<std::string> links, voices;
};

}  // namespace serenade::testing
