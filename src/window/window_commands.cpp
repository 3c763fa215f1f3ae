// The event commands of the windows and of the message text.
#include <algorithm>
#include <string>

#include "base/trace.h"
#include "render/device.h"
#include "script/command_table.h"
#include "script/event_main.h"
#include "window/choices.h"
#include "window/dialogs.h"
#include "window/font_cache.h"
#include "window/window_set.h"

namespace serenade::window {
namespace {

using render::Which;
using script::CommandArgs;

// The stage may have no window set; every command below then returns true without doing anything.
C_SceneWindows* Windows(const CommandArgs& args) { return args.stage().windows; }

// Attributes that are true only for exactly "true".
bool ExactTrue(const CommandArgs& args, std::string_view name, bool fallback) {
  // An absent attribute gives the fallback; any other present value, such as "TRUE" or "1", gives
  // false.
  if (!args.Has(name)) return fallback;
  return args.String(name) == "true";
}

// -1 left (or top), +1 right (or bottom), 0 centre; nullopt when absent.
std::optional<int> Anchor(const CommandArgs& args, std::string_view name, bool vertical) {
  if (!args.Has(name)) return std::nullopt;
  const std::string v = args.String(name);
  // Only the first character decides: "-1", "L" and "left" give -1, while "1", "R" and "right"
  // give +1. Anything else, including an empty value, centres.
  const char c = v.empty() ? '\0' : v[0];
  if (c == '-' || c == (vertical ? 'T' : 'L') || c == (vertical ? 't' : 'l')) return -1;
  if (c == '1' || c == (vertical ? 'B' : 'R') || c == (vertical ? 'b' : 'r')) return 1;
  return 0;
}

// Turns an edge coordinate into a centre: a left or top anchor adds half the size, and a right or
// bottom anchor subtracts it.
float Fraction(int anchor) { return anchor < 0 ? 0.5f : anchor > 0 ? -0.5f : 0.0f; }

// The centre of a window from left/right/top/bottom or pos_x/pos_y,
// relative to a reference of half size (hw, hh), in base pixels.
void Position(const CommandArgs& args, float width, float height, float hw, float hh, float* x, float* y) {
  const std::optional<int> h = Anchor(args, "center_h", false), v = Anchor(args, "center_v", true);
  // The edge anchor defaults to the side given. For example, left 100, width 200 and hw 640 give
  // 100 + 100 - 640 = -440. A right edge is measured inwards from +hw.
  if (args.Has("left")) *x = args.Int("left", 0) + width * Fraction(h.value_or(-1)) - hw;
  else if (args.Has("right")) *x = hw - args.Int("right", 0) + width * Fraction(h.value_or(1));
  else *x = static_cast<float>(args.Number("pos_x", 0));
  if (args.Has("top")) *y = args.Int("top", 0) + height * Fraction(v.value_or(-1)) - hh;
  else if (args.Has("bottom")) *y = hh - args.Int("bottom", 0) + height * Fraction(v.value_or(1));
  else *y = static_cast<float>(args.Number("pos_y", 0));
}

bool SetWindow(CommandArgs& args) {
  C_SceneWindows* ws = Windows(args);
  if (!ws) return true;
  const std::string type = args.String("type", "MES");
  const int page = args.Int("page", 0);
  const float width = static_cast<float>(args.Int("width", 0));
  const float height = static_cast<float>(args.Int("height", 0));
  const std::string parentType = args.String("parent_type");
  const int parentPage = args.Int("parent_page", 0);

  // The default reference is a 1280x720 base screen, replaced by the parent window's size when
  // there is a parent.
  float hw = 640, hh = 360;
  C_WindowLayer* parent = parentType.empty() ? nullptr : ws->FindWindow(parentType, parentPage);
  // A TABLE_ELM window with no parent_type is positioned inside the TABLE window of the same page,
  // but the check at the BindTo step keeps it unbound.
  if (!parent && parentType.empty() && type.rfind("TABLE_ELM", 0) == 0) parent = ws->FindWindow("TABLE", page);
  if (parent) {
    hw = parent->widthBase() / 2;
    hh = parent->heightBase() / 2;
  }
  float x = 0, y = 0;
  Position(args, width, height, hw, hh, &x, &y);

  C_WindowLayer* w = ws->DeclareWindow(type, page, args.String("file"), width, height, x, y,
                                       ExactTrue(args, "draggable", false), ExactTrue(args, "clickable", true),
                                       args.Int("def_text", -1));
  // If no window could be declared, the command still succeeds.
  if (!w) return true;
  if (!parentType.empty() && parent) w->BindTo(parent);

  // The drag home is stored in base pixels, dividing the current screen position by the screen
  // scale.
  const float scale = ws->host().ScreenScale();
  w->dragReturn = ExactTrue(args, "drag_return", false);
  if (w->dragReturn) {
    w->dragHomeX = w->state(Which::Current).x / scale;
    w->dragHomeY = w->state(Which::Current).y / scale;
  }
  w->acceptDrag = ExactTrue(args, "accept_drag", false);
  w->state(Which::Current).shown = true;

  const std::uint32_t time = static_cast<std::uint32_t>(std::max(0, args.Int("color_time", 0)));
  if (args.Has("colorA")) {
    // colorA is a 0..100 percentage on white; 50 gives alpha 127 because 127.5 is truncated.
    const int a = static_cast<int>(std::clamp(args.Int("colorA", 0), 0, 100) * 2.55);
    w->SetColor(0x00FFFFFFu | static_cast<std::uint32_t>(a) << 24, time, Which::Current);
  } else if (args.Has("color")) {
    w->SetColor(args.Color("color", 0), time, Which::Current);
  } else {
    // With no colour attribute, the window is white at alpha 0.
    w->state(Which::Current).color = 0x00FFFFFF;
  }
  if (args.Has("Upper")) {
    const std::string u = args.String("Upper");
    // Unlike ExactTrue, this accepts "TRUE" too, and upper is true when the attribute is absent.
    w->upper = u == "true" || u == "TRUE";
  } else {
    w->upper = true;
  }
  w->clickBlocking = ExactTrue(args, "mask_click", false);
  // Degrees to radians; 90 gives about 1.5708.
  w->state(Which::Current).roll = static_cast<float>(args.Number("angle", 0) * 0.017453289);
  return true;
}

bool SetTextArea(CommandArgs& args) {
  C_SceneWindows* ws = Windows(args);
  if (!ws) return true;
  const std::string type = args.String("type", "MES");
  const int page = args.Int("page", 0);
  const float l = static_cast<float>(args.Int("left", 0)), t = static_cast<float>(args.Int("top", 0));
  const float r = static_cast<float>(args.Int("right", 0)), b = static_cast<float>(args.Int("bottom", 0));
  if (type == "DEF") {
    if (TextLabel* label = ws->Label(page, true)) {
      label->left = l, label->top = t, label->right = r, label->bottom = b;
      // The label picture is clamped to 0..4096 per side and reallocated fully transparent; dirty
      // asks for a redraw.
      const int w = std::clamp(static_cast<int>(r - l), 0, 4096), h = std::clamp(static_cast<int>(b - t), 0, 4096);
      label->image.width = w;
      label->image.height = h;
      label->image.rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
      label->dirty = true;
    }
    return true;
  }
  if (C_WindowLayer* w = ws->FindWindow(type, page)) w->SetTextArea(l, t, r, b);
  return true;
}

bool Bind(CommandArgs& args, bool bind) {
  C_SceneWindows* ws = Windows(args);
  if (!ws) return true;
  C_WindowLayer* child = ws->FindWindow(args.String("type", "MES"), args.Int("page", 0));
  C_WindowLayer* parent = ws->FindWindow(args.String("parent_type", "MES"), args.Int("parent_page", 0));
  // Both windows must exist, or the command does nothing.
  if (!child || !parent) return true;
  if (bind) child->BindTo(parent);
  else child->UnbindFrom(parent);
  return true;
}

std::uint32_t Time(const CommandArgs& args) { return static_cast<std::uint32_t>(std::max(0, args.Int("time", 0))); }

bool OpenWindow(CommandArgs& args) {
  if (C_SceneWindows* ws = Windows(args))
    ws->OpenWithChildren(ws->FindWindow(args.String("type", "MES"), args.Int("page", 0)), Time(args));
  return true;
}

bool CloseWindow(CommandArgs& args) {
  C_SceneWindows* ws = Windows(args);
  C_WindowLayer* w = ws ? ws->FindWindow(args.String("type", "MES"), args.Int("page", 0)) : nullptr;
  if (!w) return true;
  const std::uint32_t time = Time(args);
  w->Close(time);
  // Loops over a copy of the children list, so any change Close makes to that list cannot disturb
  // the loop.
  for (C_WindowLayer* child : std::vector<C_WindowLayer*>(w->children())) child->Close(time);
  return true;
}

bool ShowWindow(CommandArgs& args) {
  C_SceneWindows* ws = Windows(args);
  C_WindowLayer* w = ws ? ws->FindWindow(args.String("type", "MES"), args.Int("page", 0)) : nullptr;
  if (!w) return true;
  const bool on = args.Bool("visible", true);
  w->visible = on;
  // Only direct children follow the visibility.
  for (C_WindowLayer* child : w->children()) child->visible = on;
  return true;
}

bool AllWindows(CommandArgs& args, bool open) {
  C_SceneWindows* ws = Windows(args);
  if (!ws) return true;
  const std::string type = args.String("type", "MES");
  const std::uint32_t time = Time(args);
  // MULTI and DIALOG exist only at page 0 and ignore the page range.
  if (type == "MULTI" || type == "DIALOG") {
    if (C_WindowLayer* w = ws->FindWindow(type, 0)) open ? w->Open(time) : w->Close(time);
    return true;
  }
  static const char* kRangeTypes[] = {"MES", "SEL", "PLN", "BTN", "SLIDE", "CHECK", "SELBTN"};
  // Types outside the list are ignored.
  if (std::none_of(std::begin(kRangeTypes), std::end(kRangeTypes), [&](const char* t) { return type == t; }))
    return true;
  const int count = ws->PageCount(type);
  // A high_page of -1 means the last page. For example, low 2 and high 5 with 4 pages open pages
  // 2..3, and high below low does nothing.
  int low = args.Int("low_page", 0), high = args.Int("high_page", -1);
  if (high >= 0 && high < low) return true;
  if (low < 0) low = 0;
  if (high < 0 || high >= count) high = count - 1;
  for (int page = low; page <= high; ++page) {
    C_WindowLayer* w = ws->FindWindow(type, page);
    if (!w) continue;
    if (open) {
      w->Open(time);
      // Each opened page is moved to the end in ascending order, so the highest page ends up last.
      ws->MoveToEnd(w);
    } else {
      w->Close(time);
    }
  }
  return true;
}

bool SetWindowColor(CommandArgs& args) {
  C_SceneWindows* ws = Windows(args);
  C_WindowLayer* w = ws ? ws->FindWindow(args.String("type", "MES"), args.Int("page", 0)) : nullptr;
  if (!w) return true;
  // Only RGB changes; the current alpha is kept.
  const std::uint32_t rgb = args.Color("color", 0xFFFFFF) & 0x00FFFFFFu;
  render::PictureState& s = w->state(Which::Current);
  s.color = (s.color & 0xFF000000u) | rgb;
  // A fade that runs keeps its alpha course with the new colour.
  s.fade.target = (s.fade.target & 0xFF000000u) | rgb;
  s.fade.start = (s.fade.start & 0xFF000000u) | rgb;
  return true;
}

bool ChangeWindowPosSize(CommandArgs& args) {
  C_SceneWindows* ws = Windows(args);
  C_WindowLayer* w = ws ? ws->FindWindow(args.String("type", "MES"), args.Int("page", 0)) : nullptr;
  if (!w) return true;
  // Without both sizes, the command traces and changes nothing.
  if (!args.Has("width") || !args.Has("height")) {
    Trace("ChangeWindowPosSize: width and height must be given");
    return true;
  }
  const float width = static_cast<float>(args.Int("width", 0)), height = static_cast<float>(args.Int("height", 0));
  float x = 0, y = 0;
  // Always placed relative to the 1280x720 base screen, even for a bound window.
  Position(args, width, height, 640, 360, &x, &y);
  w->SetPositionSize(width, height, x, y);
  return true;
}

bool Activate(CommandArgs& args, bool on) {
  if (C_SceneWindows* ws = Windows(args)) ws->Activate(args.String("type", "BTN"), args.Int("page", 0), on);
  return true;
}

bool DrawWindow(CommandArgs& args) {
  const std::string type = args.String("type", "MES");
  const int page = args.Int("page", 0);
  if (script::C_EventMain* e = args.executor()) {
    e->textWindowKind = type;  // a string: long type names are kept whole
    e->textWindowNo = page;
  }
  C_SceneWindows* ws = Windows(args);
  // Only MES pages take part: the chosen page becomes current and every other MES page stops being
  // current.
  if (ws && type == "MES")
    for (int p = 0; p < ws->PageCount("MES"); ++p)
      if (C_WindowLayer* w = ws->FindWindow("MES", p)) w->SetCurrent(p == page);
  return true;
}

// --- Message text --------------------------------------------------------------------

bool SetFont(CommandArgs& args) {
  C_SceneWindows* ws = Windows(args);
  if (!ws) return true;
  const std::string type = args.String("type", "MES");
  const int page = args.Int("page", 0);
  const int fontType = args.Int("font_type", 0), size = args.Int("size", 20);
  const std::string name = args.String("fontname", kDefaultFaceName);
  const int weight = args.Int("bold", 400), ruby = args.Int("ruby", 0);
  if (type == "DEF") {
    if (TextLabel* label = ws->Label(page, true)) {
      label->fontType = fontType;
      // The label keeps the size clamped to 1..255 and the font name cut to 31 bytes on a
      // character boundary; other windows get the raw values.
      label->size = std::clamp(size, 1, 255);
      label->fontName = std::string(CutAtCharBoundary(name, 31));
      label->weight = weight;
      label->ruby = ruby;
    }
    return true;
  }
  if (C_WindowLayer* w = ws->FindWindow(type, page)) w->SetFont(fontType, size, name, ruby, weight);
  return true;
}

bool SetFontMargin(CommandArgs& args) {
  C_SceneWindows* ws = Windows(args);
  if (!ws) return true;
  const std::string type = args.String("type", "MES");
  const int page = args.Int("page", 0);
  // marginW feeds the horizontal margin and marginH the vertical one.
  const int h = args.Int("marginW", 2), v = args.Int("marginH", 2);
  if (type == "DEF") {
    if (TextLabel* label = ws->Label(page, true)) label->marginH = h, label->marginV = v;
    return true;
  }
  if (C_WindowLayer* w = ws->FindWindow(type, page)) w->SetMargin(h, v);
  return true;
}

bool SetFontSpeed(CommandArgs& args) {
  C_SceneWindows* ws = Windows(args);
  if (C_WindowLayer* w = ws ? ws->FindWindow(args.String("type", "MES"), args.Int("page", 0)) : nullptr)
    w->typist().secondsPerChar = std::max(0, args.Int("speed", 0)) * 0.001;
  return true;
}

void ApplyTextColor(C_WindowLayer* w, const CommandArgs& args) {
  if (!w) return;
  // The text colour is forced opaque. The outline defaults to opaque black with width 1, and the
  // width is read through Color and cast to int.
  const std::uint32_t color = 0xFF000000u | (args.Color("color", 0xFFFFFF) & 0x00FFFFFFu);
  w->SetFontColor(color, args.Color("line_color", 0xFF000000u), static_cast<int>(args.Color("line_width", 1)));
}

bool SetTextColor(CommandArgs& args) {
  C_SceneWindows* ws = Windows(args);
  if (ws) ApplyTextColor(ws->FindWindow(args.String("type", "MES"), args.Int("page", 0)), args);
  return true;
}

bool SetActiveTextColor(CommandArgs& args) {
  C_SceneWindows* ws = Windows(args);
  const script::C_EventMain* e = args.executor();
  // Targets the window that DrawWindow last recorded on the executor.
  if (ws && e) ApplyTextColor(ws->FindWindow(e->textWindowKind, e->textWindowNo), args);
  return true;
}

bool DrawName(CommandArgs& args) {
  if (C_SceneWindows* ws = Windows(args)) ws->DrawName(args.String("name"));
  return true;
}

bool PageBreak(CommandArgs& args) {
  // The click wait is set on the executor before the window set is asked for the page break.
  if (script::C_EventMain* e = args.executor()) e->SetWaitClick();
  if (C_SceneWindows* ws = Windows(args)) ws->RequestPageBreak();
  return true;
}

bool CaptureMessage(CommandArgs& args) {
  if (C_SceneWindows* ws = Windows(args)) ws->CaptureMessages();
  return true;
}

bool ResumeMessage(CommandArgs& args) {
  if (C_SceneWindows* ws = Windows(args)) ws->ResumeMessages();
  return true;
}

bool SetPopupText(CommandArgs& args) {
  C_SceneWindows* ws = Windows(args);
  if (C_WindowLayer* w = ws ? ws->FindWindow(args.String("type", "SEL"), args.Int("page", 0)) : nullptr)
    w->popupText = args.String("text");
  return true;
}

}  // namespace

// Maps each script command name to its handler; the lambdas pick the bind, open or activate mode
// of a shared handler.
void registerCommands(script::CommandTable& table) {
  // The frame picture a game must hold (the other attributes are not listed).
  table.Add("SetWindow", SetWindow, {{{"file", script::AttributeKind::kPicture}}, false});
  table.Add("SetTextArea", SetTextArea);
  table.Add("BindWindow", [](CommandArgs& a) { return Bind(a, true); });
  table.Add("ResetBindWindow", [](CommandArgs& a) { return Bind(a, false); });
  table.Add("OpenWindow", OpenWindow);
  table.Add("CloseWindow", CloseWindow);
  table.Add("ShowWindow", ShowWindow);
  table.Add("OpenAllWindow", [](CommandArgs& a) { return AllWindows(a, true); });
  table.Add("CloseAllWindow", [](CommandArgs& a) { return AllWindows(a, false); });
  table.Add("SetWindowColor", SetWindowColor);
  table.Add("ChangeWindowPosSize", ChangeWindowPosSize);
  table.Add("WindowActive", [](CommandArgs& a) { return Activate(a, true); });
  table.Add("WindowNotActive", [](CommandArgs& a) { return Activate(a, false); });
  table.Add("DrawWindow", DrawWindow);
  table.Add("SetFont", SetFont);
  table.Add("SetFontMargin", SetFontMargin);
  table.Add("SetFontSpeed", SetFontSpeed);
  table.Add("SetTextColor", SetTextColor);
  table.Add("SetActiveTextColor", SetActiveTextColor);
  table.Add("DrawName", DrawName);
  table.Add("PageBreak", PageBreak);
  table.Add("CaptureMessage", CaptureMessage);
  table.Add("ResumeMessage", ResumeMessage);
  table.Add("SetPopupText", SetPopupText);
  // The choice, history and dialog commands are registered into the same table.
  registerChoiceCommands(table);
  registerHistoryCommands(table);
  registerDialogCommands(table);
}

}  // namespace serenade::window
