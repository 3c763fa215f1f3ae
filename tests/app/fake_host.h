/*
 * Implements AppHost with no window so the app's loops can run under test. PollEvent pops from a
 * deque the test fills; Now adds advancePerRead to a counter before returning it; Sleep and
 * WaitForInput record each request and add it to that counter, so a paced loop sees time pass
 * without waiting. Pointer, pad, keys, cursor, window position and the fixed step are public
 * fields the test sets and checks.
 */
#pragma once
// A host without a display: a clock the test moves, queued events, held
// keys, an active flag, and a record of the sleeps asked for.
#include <deque>
#include <set>
#include <vector>

#include "app/app_host.h"
#include "platform/input_pad.h"

namespace serenade::testing {

class FakeHost : public app::AppHost {
 public:
  bool PollEvent(platform::Event* out) override {
    if (events.empty()) return false;
    *out = events.front();
    events.pop_front();
    return true;
  }
  std::uint32_t Now() override {
    // With advancePerRead at 0, reads never move the clock, and only the test, Sleep or
    // WaitForInput do; a nonzero value models work done between reads.
    now += advancePerRead;
    return now;
  }
  void Sleep(int ms) override {
    sleeps.push_back(ms);
    now += static_cast<std::uint32_t>(ms);
  }
  void WaitForInput(int ms) override {
    inputWaits.push_back(ms);
    now += static_cast<std::uint32_t>(ms);
  }
  bool WindowActive() override { return active; }
  bool ReadPointer(int* x, int* y, bool* left, bool* right) override {
    *x = pointerX;
    *y = pointerY;
    *left = leftDown;
    *right = rightDown;
    return true;
  }
  void WindowToScreen(int wx, int wy, int* sx, int* sy) override {
    *sx = wx;
    *sy = wy;
  }
  void MovePointer(int x, int y) override {
    pointerX = x;
    pointerY = y;
  }
  bool ReadPad(platform::PadReading* out) override {
    // Reports no pad while pad.kind is None; otherwise returns a copy of pad.
    if (pad.kind == platform::PadKind::None) return false;
    *out = pad;
    return true;
  }
  void SetCursor(int resource) override { cursor = resource; }
  void RecordWindowPosition(int x, int y) override {
    windowX = x;
    windowY = y;
  }
  bool IsDown(int virtualKey) const override { return keys.count(virtualKey) != 0; }
  int fixedStepMs() const override { return step; }

  std::deque<platform::Event> events;
  // Starts at 1000, which the present-timing test expects as lastPresentTime after Start.
  std::uint32_t now = 1000;
  std::uint32_t advancePerRead = 0;
  std::vector<int> sleeps;
  std::vector<int> inputWaits;
  bool active = true;
  int pointerX = 640, pointerY = 360;
  bool leftDown = false, rightDown = false;
  int cursor = 0;
  int windowX = 0, windowY = 0;
  std::set<int> keys;
  int step = 0;
  // A pad reading while its kind is not None.
  platform::PadReading pad;
};

}  // namespace serenade::testing
