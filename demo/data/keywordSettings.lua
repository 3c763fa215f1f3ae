-- The demo's glossary: id, kind, name, (unused), description, index group
-- (the row of the syllabary: あ 0, か 1, さ 2, た 3, な 4, は 5, ま 6, や 7,
-- ら 8, わ 9), sorted by group.
g_KeywordInitData = {
  0, 0, "新学期", "", "春から始まる、新しい学年。", 2,
  1, 0, "夕陽", "", "川辺から見える、橙色の夕日。", 7,
}
g_Lua_KWordFlagName = "E_KWordFlag_"
