-- The demo's program functions, run at every script load.

-- The settings file of each party member (0 ハルカ, 1 ユイ); the others
-- have none.
local partyFiles = { [0] = "party_haruka.lua", [1] = "party_yui.lua" }
function Get3DCharaInitFileNameFromNo(no)
  return partyFiles[no] or ""
end

-- The status screen: frameless text windows of the "PLN" kind, placed by
-- their centre on the 1280 x 720 screen. The engine fills the value pages
-- (12 to 30, 31 to 46 and 47) when a script sends "STATUS_GETPARAM"; the
-- labels are the script's own.
local statusFont = "ＭＳ ゴシック"

function DemoStatusWindow(page, x, y, width, height, size, text)
  ScSetWindow("PLN", page, "", width, height, x, y, 0, 1)
  ScSetTextAreaWindow("PLN", page, 0, 0, width, height)
  ScSetFontWindow("PLN", page, 0, size, statusFont, 400)
  ScSetFontColor("PLN", page, 0xFFF8E8, 0x3A1838, 2)
  ScSetFontSpeedWindow("PLN", page, 0)
  if text then ScSetTextWindow("PLN", page, text) end
  ScOpenWindow("PLN", page, 300)
end

function DemoStatusLayout()
  -- The name and the level.
  DemoStatusWindow(48, -300, -240, 360, 60, 44)
  DemoStatusWindow(50, 60, -240, 80, 60, 36, "Lv")
  -- Left: hit and magic points, then the five abilities.
  local rows = {
    { 51, "ＨＰ", 12, 13 }, { 53, "ＭＰ", 14, 15 },
    { 55, "ちから", 16 }, { 56, "まもり", 17 }, { 57, "すばやさ", 20 },
    { 58, "はやさ", 18 }, { 59, "こころ", 19 },
  }
  for i, row in ipairs(rows) do
    local y = -160 + (i - 1) * 52
    DemoStatusWindow(row[1], -370, y, 160, 48, 28, row[2])
    DemoStatusWindow(row[3], -220, y, 120, 48, 28)
    if row[4] then
      DemoStatusWindow(row[1] + 1, -150, y, 40, 48, 28, "／")
      DemoStatusWindow(row[4], -80, y, 120, 48, 28)
    end
  end
  -- Right: three resistances, the experience to the next level, the
  -- affection and the learned skills (a hover shows the description).
  DemoStatusWindow(60, 150, -160, 200, 48, 28, "たいせい")
  local resist = { { 61, "炎", 21 }, { 62, "毒", 23 }, { 63, "氷", 29 } }
  for i, r in ipairs(resist) do
    local x = 60 + (i - 1) * 130
    DemoStatusWindow(r[1], x, -108, 48, 48, 28, r[2])
    DemoStatusWindow(r[3], x + 56, -108, 64, 48, 28)
  end
  DemoStatusWindow(64, 170, -50, 260, 48, 28, "つぎのレベルまで")
  DemoStatusWindow(47, 340, -50, 260, 48, 28)
  DemoStatusWindow(66, 170, 2, 260, 48, 28, "なかよし")
  DemoStatusWindow(67, 340, 2, 120, 48, 28)
  DemoStatusWindow(65, 170, 60, 260, 48, 28, "おぼえた技")
  for i = 0, 3 do
    DemoStatusWindow(31 + i, 240, 112 + i * 46, 400, 44, 28)
  end
  -- A line for what happens in the story.
  DemoStatusWindow(68, 0, 300, 1100, 48, 28)
end

-- Fills the status screen for a party member: the engine handles the
-- message at once, so the affection it leaves in fast integer 31 can be
-- shown in the same line.
function DemoShowStatus(member, name)
  ScSetFastIntVar(0, member)
  ScSendMessageExecute("STATUS_GETPARAM")
  ScSetTextWindow("PLN", 48, name)
  ScSetTextWindow("PLN", 67, ScGetMutiByteFromNo(ScGetFastIntVar(31)))
end

-- ユイ's values as the story keeps them in her status flags.
function DemoWriteYuiStatus()
  local values = {
    level = 5, nowExp = 42, maxExp = 42, nowHP = 36, maxHP = 36, nowMP = 28, maxMP = 28,
    bPower = 5, bDefense = 5, bQuickness = 10, bSplit = 11, bSpeed = 6, bEnPoison = 33,
  }
  for field, value in pairs(values) do
    ScSetEventFlag("E_S_Ally_" .. field .. "[1]", value)
  end
end

-- 流れ図で点へ戻るのに要る運命の量: 一度通った選択肢へは 1。運命が足りなければ -1。
function GetNeedFortuneValueMoveFlowPoint(from, to)
  if ScGetFlagNum("E_Fortune") < 1 then return -1 end
  return 1
end
