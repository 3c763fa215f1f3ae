#pragma once
// Tables ("TABLE", one per page): a frame that owns numbered element
// windows ("TABLE_ELM" and a number, declared with "SetWindow" on the
// table's page). Elements are placed against the table and open, close,
// shake, update and draw with it; they take no input of their own.
#include <cstdint>
#include <string>
#include <vector>

#include "window/window_layer.h"

namespace serenade::window {

class C_TableWindow : public C_WindowLayer {
 public:
  using C_WindowLayer::C_WindowLayer;

  int Update(const render::PointerState* pointer) override;
  void Draw() override;
  void Setup(int kind, float width, float height, float x, float y, bool draggable, bool reuse) override;
  void Open(std::uint32_t ms) override;
  void Close(std::uint32_t ms) override;

  // The elements of this table's page that exist, by number (null gaps
  // where none was made).
  std::vector<C_WindowLayer*> Elements() const;
  // Deletes every element (each leaves every list first).
  void DeleteElements();

  // {"page", "shown", "cells": [{"element", "text", "shown"}...]} (UTF-8).
  std::string DumpJson() const;
};

}  // namespace serenade::window
