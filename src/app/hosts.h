#pragma once
// The two hosts of the program: the window's (events, timer, keyboard,
// pointer and cursor of the desktop) and the automation's, which wraps it
// with a fixed clock, scripted input, captures and a frame limit.
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "app/app_host.h"
#include "app/automation.h"

namespace serenade::platform::gfx {
class Window;
}
namespace serenade::render {
class C_GraphicsDevice;
}

namespace serenade::app {

class C_WindowHost : public AppHost {
 public:
  C_WindowHost(platform::gfx::Window* window, render::C_GraphicsDevice* device) : window_(window), device_(device) {}

  bool PollEvent(platform::Event* out) override;
  std::uint32_t Now() override;
  void Sleep(int ms) override;
  void WaitForInput(int ms) override;
  bool WindowActive() override;
  bool ReadPointer(int* x, int* y, bool* left, bool* right) override;
  void WindowToScreen(int wx, int wy, int* sx, int* sy) override;
  void MovePointer(int x, int y) override;
  bool ReadPad(platform::PadReading*) override { return false; }  // the program reads its pad itself
  void SetCursor(int resource) override;
  void RecordWindowPosition(int x, int y) override {
    windowX = x;
    windowY = y;
  }
  bool IsDown(int virtualKey) const override;
  bool OpenUrl(std::string_view url) override;

  int windowX = 0, windowY = 0;

 private:
  platform::gfx::Window* window_;
  render::C_GraphicsDevice* device_;
};

struct AutomationOptions {
  int fixedStepMs = 0;  // 0: the real clock
  int frames = 0;       // 0: no limit
  std::vector<ScriptedInput> input;
  std::vector<CaptureRequest> captures;
  std::vector<CaptureRequest> dumps;  // the state dump after a frame
  bool headless = false;  // the window is always active and the desktop's input is ignored
  bool drawEveryFrame = false;  // headless runs draw even the frames nobody looks at
  float screenScale = 1.0f;
};

class C_AutomationHost : public AppHost {
 public:
  C_AutomationHost(AppHost& inner, render::C_GraphicsDevice* device, AutomationOptions options);

  bool PollEvent(platform::Event* out) override;
  std::uint32_t Now() override;
  void Sleep(int ms) override;
  bool WindowActive() override;
  bool ReadPointer(int* x, int* y, bool* left, bool* right) override;
  void WindowToScreen(int wx, int wy, int* sx, int* sy) override { inner_.WindowToScreen(wx, wy, sx, sy); }
  void MovePointer(int x, int y) override;
  bool ReadPad(platform::PadReading* out) override { return !options_.headless && inner_.ReadPad(out); }
  void SetCursor(int resource) override {
    if (!options_.headless) inner_.SetCursor(resource);
  }
  void RecordWindowPosition(int x, int y) override { inner_.RecordWindowPosition(x, y); }
  bool IsDown(int virtualKey) const override;
  // A headless run opens no browser (the address is traced instead).
  bool OpenUrl(std::string_view url) override;
  int fixedStepMs() const override { return options_.fixedStepMs; }
  bool FrameLookedAt() override { return !options_.headless || options_.drawEveryFrame || captureThisFrame_; }
  void BeforeFrame(int frame) override;
  void AfterDraw(int frame) override;
  bool FrameDone(int frame) override;

  // What a dump after a frame writes (the program's state dump).
  void SetStateDump(std::function<std::string()> dump) { stateDump_ = std::move(dump); }
  // Captures that could not be written (file names), for the exit status.
  const std::vector<std::string>& failedCaptures() const { return failedCaptures_; }

 private:
  AppHost& inner_;
  render::C_GraphicsDevice* device_;
  AutomationOptions options_;
  std::vector<platform::Event> pending_;
  std::size_t nextPending_ = 0;
  std::size_t nextInput_ = 0;
  std::set<int> keysThisFrame_;
  int pointerX_ = 0, pointerY_ = 0;
  bool pointerKnown_ = false;
  bool leftHeld_ = false;  // between a scripted press and its release
  bool captureThisFrame_ = false;
  std::uint32_t virtualNow_ = 0;
  std::vector<std::string> failedCaptures_;
  std::function<std::string()> stateDump_;
};

}  // namespace serenade::app
