#include "app/script_runner.h"

#include <cstdio>

#include "archive/archive.h"
#include "base/trace.h"
#include "platform/text_codec.h"
#include "script/settings_script.h"

namespace serenade::app {

std::string JsonString(std::string_view sjis) {
  const std::string utf8 = platform::Cp932ToUtf8Lossy(sjis);
  std::string out = "\"";
  for (unsigned char c : utf8) {
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char esc[8];
          std::snprintf(esc, sizeof esc, "\\u%04x", c);
          out += esc;
        } else {
          out += static_cast<char>(c);
        }
    }
  }
  out += '"';
  return out;
}

#ifndef SERENADE_HAVE_EVENT_EXECUTOR
namespace {

// The runner of a build without the event executor: scripts are located
// and named in the trace and the dump, but no line runs. The flag store
// lives here so that the Lua functions and the settings have one.
class PendingScriptRunner final : public ScriptRunner {
 public:
  PendingScriptRunner() { script::SetFlagStore(&flags_); }
  ~PendingScriptRunner() override {
    if (script::FlagStore() == &flags_) script::SetFlagStore(nullptr);
  }
  void Initialise() override {}
  void ApplySceneSettings(const script::SceneScriptSettings&) override {}
  void Start(std::string_view file, std::string_view label, script::C_EventScene* scene) override {
    file_ = file;
    label_ = label;
    scene_ = scene;
    const archive::C_Archive* files = archive::FileLayer();
    const bool exists = files && files->Exists(file_);
    Trace("%s%s: event scripts do not run in this build", LogText(file_).c_str(),
          exists ? "" : " (missing)");
  }
  void Frame(const ScriptFrameInput&) override {}
  bool Command(std::string_view line) override {
    Trace("%s: event commands do not run in this build", LogText(line).c_str());
    return false;
  }
  void Stop() override { scene_ = nullptr; }
  bool running() const override { return false; }
  script::C_FlagStore& flags() override { return flags_; }
  std::string DumpJson() const override {
    return "{\"file\":" + JsonString(file_) + ",\"line\":-1,\"label\":" + JsonString(label_) +
           ",\"state\":" + std::to_string(scene_ ? scene_->state() : 0) + ",\"callDepth\":0}";
  }

 private:
  script::C_FlagStore flags_;
  std::string file_, label_;
  script::C_EventScene* scene_ = nullptr;
};

}  // namespace

std::unique_ptr<ScriptRunner> MakeScriptRunner(script::C_LuaHost*) {
  return std::make_unique<PendingScriptRunner>();
}
#endif

}  // namespace serenade::app
