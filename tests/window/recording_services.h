#pragma once
// Window services that record what the windows asked for: links, voices
// and history entries.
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
  bool HistoryRecording() const override { return recordHistory; }
  void AddHistory(std::string_view text, std::string_view cues, bool pageZero) override {
    history.push_back(std::string(text) + "|" + std::string(cues) + (pageZero ? "|0" : "|n"));
  }
  bool recordHistory = true;
  std::vector<std::string> links, voices, history;
};

}  // namespace serenade::testing
