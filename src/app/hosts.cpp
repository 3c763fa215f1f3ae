/*
 * Implements two hosts behind the AppHost interface. The window host passes events, time, keys and
 * the pointer straight to the platform layer, and maps pointer positions from window pixels to
 * back-buffer pixels through the graphics device when there is one. The automation host wraps
 * another host. BeforeFrame moves its virtual clock, turns the scripted input due by that frame
 * into pending events, pointer state and held keys, and marks whether the frame is captured.
 * PollEvent, ReadPointer and IsDown then report what the last BeforeFrame set, while AfterDraw and
 * FrameDone write captures and state dumps and decide whether the run goes on.
 */
#include "app/hosts.h"

#include <algorithm>

#include "base/trace.h"
#include "platform/file.h"
#include "platform/image_decode.h"
#include "platform/input_keyboard.h"
#include "platform/url_opener.h"
#include "render/device.h"

namespace serenade::app {

// --- The window's host ---------------------------------------------------------------

bool C_WindowHost::PollEvent(platform::Event* out) { return window_ && platform::PollEvent(out); }
std::uint32_t C_WindowHost::Now() { return platform::TimerMs(); }
void C_WindowHost::Sleep(int ms) { platform::SleepMs(ms); }
void C_WindowHost::WaitForInput(int ms) { platform::WaitForEvent(ms); }
// With no window the program counts as active, so its input is still sampled.
bool C_WindowHost::WindowActive() { return !window_ || platform::WindowHasFocus(*window_); }

bool C_WindowHost::ReadPointer(int* x, int* y, bool* left, bool* right) {
  if (!window_) return false;
  const platform::PointerState p = platform::ReadPointer(*window_);
  // The position is reported in back-buffer pixels, not window pixels.
  WindowToScreen(p.x, p.y, x, y);
  *left = p.left;
  *right = p.right;
  return true;
}

void C_WindowHost::WindowToScreen(int wx, int wy, int* sx, int* sy) {
  // Without a device, window and screen share one pixel grid.
  if (device_) {
    device_->MapWindowToScreen(wx, wy, sx, sy);
  } else {
    *sx = wx;
    *sy = wy;
  }
}

void C_WindowHost::MovePointer(int x, int y) {
  if (!window_ || !device_) return;
  // Back-buffer pixels to the window's, through the letterbox.
  const platform::gfx::Rect r = device_->device().LetterboxRect();
  const int w = device_->screenWidth(), h = device_->screenHeight();
  // A zero-sized screen would divide by zero, so the pointer is left where it is.
  if (w <= 0 || h <= 0) return;
  // With a letterbox starting at 160 and 960 wide on a 1280 screen, x 640 becomes 160 +
  // 640*960/1280 = 640.
  platform::WarpPointer(*window_, r.left + x * r.width() / w, r.top + y * r.height() / h);
}

void C_WindowHost::SetCursor(int resource) {
  // Any resource other than the hand cursor shows the arrow.
  platform::SetCursorShape(resource == kCursorHand ? platform::CursorShape::Hand : platform::CursorShape::Arrow);
}

bool C_WindowHost::IsDown(int virtualKey) const { return window_ && platform::IsVirtualKeyDown(virtualKey); }

// --- The automation's host -----------------------------------------------------------

C_AutomationHost::C_AutomationHost(AppHost& inner, render::C_GraphicsDevice* device, AutomationOptions options)
    : inner_(inner), device_(device), options_(std::move(options)) {
  // The stable sort keeps inputs of the same frame in their given order, which BeforeFrame
  // consumes front to back.
  std::stable_sort(options_.input.begin(), options_.input.end(),
                   [](const ScriptedInput& a, const ScriptedInput& b) { return a.frame < b.frame; });
}

void C_AutomationHost::BeforeFrame(int frame) {
  // Frame n reads (n+1) steps: at 17 ms, frame 0 reads 17 and frame 2 reads 51.
  if (options_.fixedStepMs > 0) virtualNow_ = static_cast<std::uint32_t>(frame + 1) * options_.fixedStepMs;
  // Events left unpolled from the previous frame are dropped.
  pending_.clear();
  nextPending_ = 0;
  keysThisFrame_.clear();
  captureThisFrame_ = std::any_of(options_.captures.begin(), options_.captures.end(),
                                  [frame](const CaptureRequest& c) { return c.frame == frame; });
  // Every entry up to this frame is taken, so inputs for skipped frames arrive now.
  while (nextInput_ < options_.input.size() && options_.input[nextInput_].frame <= frame) {
    const ScriptedInput& in = options_.input[nextInput_++];
    if (in.kind == ScriptedInput::Kind::Key) keysThisFrame_.insert(in.key);
    // Key and wheel inputs leave the pointer alone; others move it, scaled and rounded: at scale
    // 1.5, x 101 gives 151.5 + 0.5, so 152.
    if (in.kind != ScriptedInput::Kind::Key && in.kind != ScriptedInput::Kind::Wheel) {
      pointerX_ = static_cast<int>(in.x * options_.screenScale + 0.5f);
      pointerY_ = static_cast<int>(in.y * options_.screenScale + 0.5f);
      pointerKnown_ = true;
    }
    if (in.kind == ScriptedInput::Kind::Press) leftHeld_ = true;
    if (in.kind == ScriptedInput::Kind::Release || in.kind == ScriptedInput::Kind::Click) leftHeld_ = false;
    for (const platform::Event& e : EventsFor(in, options_.screenScale)) pending_.push_back(e);
  }
}

bool C_AutomationHost::PollEvent(platform::Event* out) {
  // Scripted events come first; the inner host is polled only when they run out.
  if (nextPending_ < pending_.size()) {
    *out = pending_[nextPending_++];
    return true;
  }
  // The desktop's events are still taken (a window must be serviced), but
  // a headless run ignores them.
  while (inner_.PollEvent(out)) {
    if (!options_.headless) return true;
    // A headless run still passes a quit request on.
    if (out->type == platform::EventType::Quit) return true;
  }
  return false;
}

std::uint32_t C_AutomationHost::Now() { return options_.fixedStepMs > 0 ? virtualNow_ : inner_.Now(); }

void C_AutomationHost::Sleep(int ms) {
  // A fixed-step run never sleeps, so frames follow each other at once.
  if (options_.fixedStepMs <= 0) inner_.Sleep(ms);
}

bool C_AutomationHost::WindowActive() { return options_.headless || inner_.WindowActive(); }

bool C_AutomationHost::ReadPointer(int* x, int* y, bool* left, bool* right) {
  if (!options_.headless && !pointerKnown_) return inner_.ReadPointer(x, y, left, right);
  *x = pointerX_;
  *y = pointerY_;
  // A scripted click is pressed and released within its frame; a press is
  // held until its release.
  *left = leftHeld_;
  *right = false;
  // False until a scripted input or MovePointer has placed the pointer.
  return pointerKnown_;
}

void C_AutomationHost::MovePointer(int x, int y) {
  pointerX_ = x;
  pointerY_ = y;
  pointerKnown_ = true;
  // A windowed run moves the real pointer too, so both agree.
  if (!options_.headless) inner_.MovePointer(x, y);
}

bool C_WindowHost::OpenUrl(std::string_view url) { return platform::OpenUrl(url); }

bool C_AutomationHost::OpenUrl(std::string_view url) {
  if (!options_.headless) return inner_.OpenUrl(url);
  Trace("headless run: the web address %s is not opened", std::string(url).c_str());
  // Returns true although nothing was opened.
  return true;
}

bool C_AutomationHost::IsDown(int virtualKey) const {
  // A scripted key counts as down for the whole frame it was scheduled in.
  if (keysThisFrame_.count(virtualKey)) return true;
  return !options_.headless && inner_.IsDown(virtualKey);
}

void C_AutomationHost::AfterDraw(int frame) {
  for (const CaptureRequest& c : options_.captures) {
    if (c.frame != frame) continue;
    std::string png;
    // Without a device the PNG stays empty and the capture counts as failed.
    if (device_) png = platform::gfx::EncodePng(device_->device().ReadPixels(device_->device().backBuffer()));
    if (png.empty() || !platform::WriteWholeFile(c.file, png.data(), png.size())) {
      Trace("capture of frame %d: %s cannot be written", frame, c.file.c_str());
      failedCaptures_.push_back(c.file);
    }
  }
}

bool C_AutomationHost::FrameDone(int frame) {
  for (const CaptureRequest& d : options_.dumps) {
    // Dumps are skipped without a trace when no state dump was set.
    if (d.frame != frame || !stateDump_) continue;
    const std::string json = stateDump_();
    if (!platform::WriteWholeFile(d.file, json.data(), json.size())) {
      Trace("state dump of frame %d: %s cannot be written", frame, d.file.c_str());
      failedCaptures_.push_back(d.file);
    }
  }
  // With frames 3, frame 1 returns true and frame 2 false; with 0 the run never ends here.
  return options_.frames <= 0 || frame + 1 < options_.frames;
}

}  // namespace serenade::app
