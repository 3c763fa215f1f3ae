// The Lua functions of the windows and of the message text. Each reads and
// checks its arguments first (a failed check longjmps out), keeps only
// trivially destructible locals, and leaves the work to functions whose
// frames are gone before anything is pushed.
#include <algorithm>
#include <string>

#include "script/lua_api.h"
#include "window/choices.h"
#include "window/dialogs.h"
#include "window/window_set.h"

namespace serenade::window {
namespace {

using render::Which;
using script::ArgFromLast;
using script::CheckIntArg;
using script::CheckNumberArg;
using script::CheckStringViewArg;
using script::PushNumber;
using script::PushZero;

// Returns null when the scene has no window set or the set has no window of that type and page, so
// every caller below only has to test one pointer.
C_WindowLayer* Find(C_SceneWindows* ws, std::string_view type, int page) {
  return ws ? ws->FindWindow(type, page) : nullptr;
}

// --- Work, done outside the lua_CFunction frames --------------------------------------

void DoDeclare(C_SceneWindows* ws, std::string_view type, int page, std::string_view file, int w, int h, double x,
               double y, bool drag, bool click) {
  // The sizes and position are passed on as floats, and defText is always -1 here, so a window
  // declared from Lua never stands in for a text label.
  if (ws)
    ws->DeclareWindow(type, page, std::string(file), static_cast<float>(w), static_cast<float>(h),
                      static_cast<float>(x), static_cast<float>(y), drag, click, -1);
}

// Sets the text area of a window, or, for the type "DEF", the rectangle of text label number
// `page`, creating the label if it does not exist yet.
void DoTextArea(C_SceneWindows* ws, std::string_view type, int page, double l, double t, double r, double b) {
  if (!ws) return;
  if (type == "DEF") {
    if (TextLabel* label = ws->Label(page, true)) {
      label->left = static_cast<float>(l), label->top = static_cast<float>(t);
      label->right = static_cast<float>(r), label->bottom = static_cast<float>(b);
      // Each side of the label picture is clamped to 0..4096. For example, l=10 and r=310 give a
      // width of 300, and r below l gives 0, which leaves an empty picture.
      const int w = std::clamp(static_cast<int>(r - l), 0, 4096), h = std::clamp(static_cast<int>(b - t), 0, 4096);
      label->image.width = w;
      label->image.height = h;
      // The picture is cleared to transparent and marked dirty, so it has to be drawn again before
      // it is used.
      label->image.rgba.assign(static_cast<std::size_t>(w) * h * 4, 0);
      label->dirty = true;
    }
    return;
  }
  // Any other type goes to the window's own SetTextArea, and nothing happens if the window is not
  // found.
  if (C_WindowLayer* w = ws->FindWindow(type, page))
    w->SetTextArea(static_cast<float>(l), static_cast<float>(t), static_cast<float>(r), static_cast<float>(b));
}

// A negative time counts as 0 ms. OpenWithChildren returns at once for a null window, so a missing
// window needs no check here.
void DoOpen(C_SceneWindows* ws, std::string_view type, int page, int ms) {
  if (ws)
    ws->OpenWithChildren(ws->FindWindow(type, page), static_cast<std::uint32_t>(std::max(0, ms)));
}

// Closes the window and its direct children with the same fade time. Unlike DoOpen, it gives no
// special treatment to the name page.
void DoClose(C_SceneWindows* ws, std::string_view type, int page, int ms) {
  C_WindowLayer* w = Find(ws, type, page);
  if (!w) return;
  const auto time = static_cast<std::uint32_t>(std::max(0, ms));
  w->Close(time);
  // The loop walks a copy of the children list, so it is not disturbed if that list changes while
  // the children close.
  for (C_WindowLayer* child : std::vector<C_WindowLayer*>(w->children())) child->Close(time);
}

// Only sets the visible flag on the window and its direct children. Nothing fades, and
// grandchildren keep their own flag.
void DoShow(C_SceneWindows* ws, std::string_view type, int page, bool on) {
  C_WindowLayer* w = Find(ws, type, page);
  if (!w) return;
  w->visible = on;
  for (C_WindowLayer* child : w->children()) child->visible = on;
}

void DoBind(C_SceneWindows* ws, std::string_view type, int page, std::string_view parentType, int parentPage,
            bool bind) {
  C_WindowLayer* child = Find(ws, type, page);
  C_WindowLayer* parent = Find(ws, parentType, parentPage);
  // Both windows must exist. Otherwise nothing is bound or unbound.
  if (!child || !parent) return;
  if (bind) child->BindTo(parent);
  else child->UnbindFrom(parent);
}

void DoFont(C_SceneWindows* ws, std::string_view type, int page, int fontType, int size, std::string_view name,
            int ruby, int weight) {
  if (!ws) return;
  // For "DEF" the font is stored on label number `page`. The size is clamped to 1..255 and the
  // name is cut to at most 31 bytes by CutAtCharBoundary. A window instead gets the values
  // unchanged through SetFont.
  if (type == "DEF") {
    if (TextLabel* label = ws->Label(page, true)) {
      label->fontType = fontType;
      label->size = std::clamp(size, 1, 255);
      label->fontName = std::string(CutAtCharBoundary(name, 31));
      label->ruby = ruby;
      label->weight = weight;
    }
    return;
  }
  if (C_WindowLayer* w = ws->FindWindow(type, page)) w->SetFont(fontType, size, std::string(name), ruby, weight);
}

void DoMargin(C_SceneWindows* ws, std::string_view type, int page, int h, int v) {
  if (!ws) return;
  // The margins go to the label for "DEF" and to the window's SetMargin otherwise.
  if (type == "DEF") {
    if (TextLabel* label = ws->Label(page, true)) label->marginH = h, label->marginV = v;
    return;
  }
  if (C_WindowLayer* w = ws->FindWindow(type, page)) w->SetMargin(h, v);
}

void DoSetText(C_SceneWindows* ws, std::string_view type, int page, std::string_view text, bool keywordFlag) {
  // SetWindowText does the flag substitution, the voice cues and the history entry for message
  // text.
  if (ws) ws->SetWindowText(type, page, text, keywordFlag);
}

void DoPopup(C_SceneWindows* ws, std::string_view type, int page, std::string_view text) {
  // A non-empty popup text makes ShowPopup show a text popup. An empty one makes it fall back to
  // the hover panels.
  if (C_WindowLayer* w = Find(ws, type, page)) w->popupText = std::string(text);
}

// Appends one hover panel. A numeric picture 0..10 becomes "pickChara_<n>.png", for example 3
// gives "pickChara_3.png". Any other number leaves the picture empty, so ShowPopup opens no
// picture beside the panel.
void DoPickup(C_SceneWindows* ws, std::string_view type, int page, std::string_view frame, std::string_view text,
              std::string_view picture, bool pictureIsNumber, int number) {
  C_WindowLayer* w = Find(ws, type, page);
  if (!w) return;
  C_WindowLayer::HoverPanel panel{std::string(frame), std::string(text), std::string()};
  if (pictureIsNumber) {
    if (number >= 0 && number <= 10) panel.picture = "pickChara_" + std::to_string(number) + ".png";
  } else {
    panel.picture = std::string(picture);
  }
  w->hoverPanels.push_back(std::move(panel));
}

// Returns 0 when the window is missing. Otherwise it measures with that window's font through
// EstimateTextHeight.
int DoHeight(C_SceneWindows* ws, std::string_view type, int page, std::string_view text, int width) {
  C_WindowLayer* w = Find(ws, type, page);
  if (!w) return 0;
  return w->EstimateTextHeight(text, width);
}

void DoWindowText(C_SceneWindows* ws, std::string_view type, int page) {
  const C_WindowLayer* w = Find(ws, type, page);
  // The result goes into ResultScratch instead of a local string, so the Lua frame that pushes it
  // holds nothing that needs destroying.
  script::ResultScratch() = w ? w->text() : std::string();
}

// Returns 255 when message page 0 is missing, has no cursor or is not current. Otherwise it
// returns 1 if the frame is a sub-screen or either clickable mode is on, and 0 if not.
int DoCursorType(C_SceneWindows* ws) {
  const C_WindowLayer* w = ws ? ws->FindWindow("MES", 0) : nullptr;
  if (!w || !w->hasCursor() || !w->current()) return 255;
  return (ws->frame().subScreen || ws->frame().clickableMode || ws->clickableMode) ? 1 : 0;
}

// --- The functions -------------------------------------------------------------------

int ScSetWindow(lua_State* L) {
  // Arguments, in order: type, page, picture file, width, height, x, y, drag flag and click flag.
  // Both flags count as on when nonzero.
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 9, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 9, 2));
  const std::string_view file = CheckStringViewArg(L, ArgFromLast(L, 9, 3));
  const int w = CheckIntArg(L, ArgFromLast(L, 9, 4)), h = CheckIntArg(L, ArgFromLast(L, 9, 5));
  const double x = CheckNumberArg(L, ArgFromLast(L, 9, 6)), y = CheckNumberArg(L, ArgFromLast(L, 9, 7));
  const int drag = CheckIntArg(L, ArgFromLast(L, 9, 8)), click = CheckIntArg(L, ArgFromLast(L, 9, 9));
  DoDeclare(script::StageOf(L).windows, type, page, file, w, h, x, y, drag != 0, click != 0);
  return PushZero(L);
}

// The type "DEF" addresses the text label numbered by the page, not a window.
int ScSetTextAreaWindow(lua_State* L) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 6, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 6, 2));
  const double l = CheckNumberArg(L, ArgFromLast(L, 6, 3)), t = CheckNumberArg(L, ArgFromLast(L, 6, 4));
  const double r = CheckNumberArg(L, ArgFromLast(L, 6, 5)), b = CheckNumberArg(L, ArgFromLast(L, 6, 6));
  DoTextArea(script::StageOf(L).windows, type, page, l, t, r, b);
  return PushZero(L);
}

int ScOpenWindow(lua_State* L) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 3, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 3, 2)), ms = CheckIntArg(L, ArgFromLast(L, 3, 3));
  DoOpen(script::StageOf(L).windows, type, page, ms);
  return PushZero(L);
}

// Closes the window and its direct children with the given fade in ms.
int ScCloseWindow(lua_State* L) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 3, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 3, 2)), ms = CheckIntArg(L, ArgFromLast(L, 3, 3));
  DoClose(script::StageOf(L).windows, type, page, ms);
  return PushZero(L);
}

// Any nonzero third argument shows the window and its direct children, and 0 hides them.
int ScShowWindow(lua_State* L) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 3, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 3, 2)), on = CheckIntArg(L, ArgFromLast(L, 3, 3));
  DoShow(script::StageOf(L).windows, type, page, on != 0);
  return PushZero(L);
}

// Shared by bind and unbind. Both take the child's type and page, then the parent's.
int BindFunction(lua_State* L, bool bind) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 4, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 4, 2));
  const std::string_view parentType = CheckStringViewArg(L, ArgFromLast(L, 4, 3));
  const int parentPage = CheckIntArg(L, ArgFromLast(L, 4, 4));
  DoBind(script::StageOf(L).windows, type, page, parentType, parentPage, bind);
  return PushZero(L);
}
int ScBindWindow(lua_State* L) { return BindFunction(L, true); }
int ScResetBindWindow(lua_State* L) { return BindFunction(L, false); }

// Activate hands "SEL" and "SELBTN" to the selectActivation callback when one is set, and sets the
// window's own active flag for every other type.
int ActiveFunction(lua_State* L, bool on) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 2, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 2, 2));
  if (C_SceneWindows* ws = script::StageOf(L).windows) ws->Activate(type, page, on);
  return PushZero(L);
}
int ScWindowActive(lua_State* L) { return ActiveFunction(L, true); }
int ScWindowNotActive(lua_State* L) { return ActiveFunction(L, false); }

int ScCheckDispWindow(lua_State* L) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 2, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 2, 2));
  const C_WindowLayer* w = Find(script::StageOf(L).windows, type, page);
  // Returns 1 only when the window exists and Shown() is true: alpha above 0, visible, and its
  // current picture in use.
  return PushNumber(L, w && w->Shown() ? 1 : 0);
}

int ScSetIsSaveWindow(lua_State* L) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 3, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 3, 2));
  const double flag = CheckNumberArg(L, ArgFromLast(L, 3, 3));
  // Only a value above 0 keeps the window in saves. For example, 0.5 counts as on, and 0 or -1 as
  // off.
  if (C_WindowLayer* w = Find(script::StageOf(L).windows, type, page)) w->saveWithGame = flag > 0;
  return PushZero(L);
}

// Switches the current picture to a sub-rectangle. The offsets are l and t, and the scales are the
// spans, so l=0.25 and r=0.75 give uOffset 0.25 and uScale 0.5.
int ScSetUVWindow(lua_State* L) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 6, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 6, 2));
  const double l = CheckNumberArg(L, ArgFromLast(L, 6, 3)), t = CheckNumberArg(L, ArgFromLast(L, 6, 4));
  const double r = CheckNumberArg(L, ArgFromLast(L, 6, 5)), b = CheckNumberArg(L, ArgFromLast(L, 6, 6));
  if (C_WindowLayer* w = Find(script::StageOf(L).windows, type, page)) {
    render::PictureState& s = w->state(Which::Current);
    s.subRect = true;
    s.uOffset = static_cast<float>(l);
    s.vOffset = static_cast<float>(t);
    s.uScale = static_cast<float>(r - l);
    s.vScale = static_cast<float>(b - t);
  }
  return PushZero(L);
}

int ScResetMessageCursor(lua_State* L) {
  // Clears the set's clickableMode, one of the three conditions that make the cursor type 1.
  if (C_SceneWindows* ws = script::StageOf(L).windows) ws->clickableMode = false;
  return PushZero(L);
}

// ScSetFontWindow(type, page, font type, size, name, [ruby,] weight).
int ScSetFontWindow(lua_State* L) {
  // With at least seven arguments, the ruby is the sixth. With fewer, the ruby is 0 and the sixth
  // argument is the weight, which is why the weight is always read as argument n of n.
  const int n = lua_gettop(L) >= 7 ? 7 : 6;
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, n, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, n, 2));
  const int fontType = CheckIntArg(L, ArgFromLast(L, n, 3)), size = CheckIntArg(L, ArgFromLast(L, n, 4));
  const std::string_view name = CheckStringViewArg(L, ArgFromLast(L, n, 5));
  const int ruby = n == 7 ? CheckIntArg(L, ArgFromLast(L, n, 6)) : 0;
  const int weight = CheckIntArg(L, ArgFromLast(L, n, n));
  DoFont(script::StageOf(L).windows, type, page, fontType, size, name, ruby, weight);
  return PushZero(L);
}

int ScSetFontMargin(lua_State* L) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 4, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 4, 2));
  const int h = CheckIntArg(L, ArgFromLast(L, 4, 3)), v = CheckIntArg(L, ArgFromLast(L, 4, 4));
  DoMargin(script::StageOf(L).windows, type, page, h, v);
  return PushZero(L);
}

int ScSetFontSpeedWindow(lua_State* L) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 3, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 3, 2));
  const double seconds = CheckNumberArg(L, ArgFromLast(L, 3, 3));
  if (C_WindowLayer* w = Find(script::StageOf(L).windows, type, page))
    w->typist().secondsPerChar = std::max(0.0, seconds);
  return PushZero(L);
}

// ScSetFontColor(type, page, colour, [outline colour], [outline width]).
int ScSetFontColor(lua_State* L) {
  // This function reads arguments by plain index. The outline colour defaults to opaque black and
  // the outline width to 1.
  const int n = std::clamp(lua_gettop(L), 3, 5);
  const std::string_view type = CheckStringViewArg(L, 1);
  const int page = CheckIntArg(L, 2);
  const double color = CheckNumberArg(L, 3);
  const double outline = n >= 4 ? CheckNumberArg(L, 4) : static_cast<double>(0xFF000000u);
  const int width = n >= 5 ? CheckIntArg(L, 5) : 1;
  if (C_WindowLayer* w = Find(script::StageOf(L).windows, type, page))
    w->SetFontColor(0xFF000000u | (static_cast<std::uint32_t>(static_cast<std::int64_t>(color)) & 0xFFFFFFu),
                    static_cast<std::uint32_t>(static_cast<std::int64_t>(outline)), width);
  return PushZero(L);
}

// ScSetTextWindow(type, page, text, [keyword flag]).
int ScSetTextWindow(lua_State* L) {
  // The keyword flag is optional and defaults to off.
  const int n = lua_gettop(L) >= 4 ? 4 : 3;
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, n, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, n, 2));
  const std::string_view text = CheckStringViewArg(L, ArgFromLast(L, n, 3));
  const int keyword = n == 4 ? CheckIntArg(L, ArgFromLast(L, n, 4)) : 0;
  DoSetText(script::StageOf(L).windows, type, page, text, keyword != 0);
  return PushZero(L);
}

int ScSetPopupText(lua_State* L) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 3, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 3, 2));
  const std::string_view text = CheckStringViewArg(L, ArgFromLast(L, 3, 3));
  DoPopup(script::StageOf(L).windows, type, page, text);
  return PushZero(L);
}

int ScSetPickupData(lua_State* L) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 5, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 5, 2));
  const std::string_view frame = CheckStringViewArg(L, ArgFromLast(L, 5, 3));
  const std::string_view text = CheckStringViewArg(L, ArgFromLast(L, 5, 4));
  const int pictureIndex = ArgFromLast(L, 5, 5);
  // lua_type reports LUA_TNUMBER only for real numbers, so a numeric string is taken as a file
  // name, not as a picture number.
  const bool isNumber = lua_type(L, pictureIndex) == LUA_TNUMBER;
  const int number = isNumber ? CheckIntArg(L, pictureIndex) : -1;
  const std::string_view picture = isNumber ? std::string_view() : CheckStringViewArg(L, pictureIndex);
  DoPickup(script::StageOf(L).windows, type, page, frame, text, picture, isNumber, number);
  return PushZero(L);
}

int ScGetTextArea_Height(lua_State* L) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 4, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 4, 2));
  const std::string_view text = CheckStringViewArg(L, ArgFromLast(L, 4, 3));
  const int width = CheckIntArg(L, ArgFromLast(L, 4, 4));
  return PushNumber(L, DoHeight(script::StageOf(L).windows, type, page, text, width));
}

// Measures without a window: font size, horizontal and vertical margins, the text and the width
// are passed straight to the free EstimateTextHeight.
int ScGetTextAreaWithFontData_Height(lua_State* L) {
  const int size = CheckIntArg(L, ArgFromLast(L, 5, 1));
  const int h = CheckIntArg(L, ArgFromLast(L, 5, 2)), v = CheckIntArg(L, ArgFromLast(L, 5, 3));
  const std::string_view text = CheckStringViewArg(L, ArgFromLast(L, 5, 4));
  const int width = CheckIntArg(L, ArgFromLast(L, 5, 5));
  return PushNumber(L, EstimateTextHeight(text, size, h, v, width));
}

int ScSetDispMessage(lua_State* L) {
  const int flag = CheckIntArg(L, ArgFromLast(L, 1, 1));
  // When this flag is off, DrawList leaves every "MES" window out of drawing, while their updates
  // go on.
  if (C_SceneWindows* ws = script::StageOf(L).windows) ws->messageDisplay = flag != 0;
  return PushZero(L);
}

int ScCheckDispMessage(lua_State* L) {
  const C_SceneWindows* ws = script::StageOf(L).windows;
  return PushNumber(L, ws && ws->messageDisplay ? 1 : 0);
}

int ScCheckMessageCursorType(lua_State* L) { return PushNumber(L, DoCursorType(script::StageOf(L).windows)); }

// Returns -1 when the window is missing and 0 after the link flag is set.
int LinkFunction(lua_State* L, bool on) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 2, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 2, 2));
  C_WindowLayer* w = Find(script::StageOf(L).windows, type, page);
  if (!w) return PushNumber(L, -1);
  w->linkActive = on;
  return PushZero(L);
}
int ScActiveMessageLink(lua_State* L) { return LinkFunction(L, true); }
int ScNotActiveMessageLink(lua_State* L) { return LinkFunction(L, false); }

// Returns an empty string when the window is missing.
int GetWindowText(lua_State* L) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 2, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 2, 2));
  DoWindowText(script::StageOf(L).windows, type, page);
  return script::PushString(L, script::ResultScratch());
}

int ScSetMessageCursor(lua_State* L) {
  const std::string_view type = CheckStringViewArg(L, ArgFromLast(L, 3, 1));
  const int page = CheckIntArg(L, ArgFromLast(L, 3, 2)), cursor = CheckIntArg(L, ArgFromLast(L, 3, 3));
  // Stores the cursor type as given, with no range check.
  if (C_WindowLayer* w = Find(script::StageOf(L).windows, type, page)) w->cursorType = cursor;
  return PushZero(L);
}

// The names under which Lua scripts see these functions.
constexpr script::LuaFunctionEntry kFunctions[] = {
    {"ScSetWindow", ScSetWindow},
    {"ScSetTextAreaWindow", ScSetTextAreaWindow},
    {"ScOpenWindow", ScOpenWindow},
    {"ScCloseWindow", ScCloseWindow},
    {"ScShowWindow", ScShowWindow},
    {"ScBindWindow", ScBindWindow},
    {"ScResetBindWindow", ScResetBindWindow},
    {"ScSetIsSaveWindow", ScSetIsSaveWindow},
    {"ScWindowActive", ScWindowActive},
    {"ScWindowNotActive", ScWindowNotActive},
    {"ScSetUVWindow", ScSetUVWindow},
    {"ScCheckDispWindow", ScCheckDispWindow},
    {"ScResetMessageCursor", ScResetMessageCursor},
    {"ScSetFontWindow", ScSetFontWindow},
    {"ScSetFontMargin", ScSetFontMargin},
    {"ScSetFontSpeedWindow", ScSetFontSpeedWindow},
    {"ScSetFontColor", ScSetFontColor},
    {"ScSetTextWindow", ScSetTextWindow},
    {"ScSetPopupText", ScSetPopupText},
    {"ScSetPickupData", ScSetPickupData},
    {"ScGetTextArea_Height", ScGetTextArea_Height},
    {"ScGetTextAreaWithFontData_Height", ScGetTextAreaWithFontData_Height},
    {"ScCheckDispMessage", ScCheckDispMessage},
    {"ScSetDispMessage", ScSetDispMessage},
    {"ScCheckMessageCursorType", ScCheckMessageCursorType},
    {"ScActiveMessageLink", ScActiveMessageLink},
    {"ScNotActiveMessageLink", ScNotActiveMessageLink},
    {"GetWindowText", GetWindowText},
    {"ScSetMessageCursor", ScSetMessageCursor},
};

}  // namespace

// Adds this file's functions, then the choice, history and dialog functions.
void registerLuaFunctions(script::LuaApi& api) {
  api.Add(kFunctions);
  registerChoiceLuaFunctions(api);
  registerHistoryLuaFunctions(api);
  registerDialogLuaFunctions(api);
}

}  // namespace serenade::window
