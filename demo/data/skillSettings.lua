-- The demo's skills: fourteen values each.
--   name, group, type, second value, two values, learning cost, magic-point
--   cost, two values, three small values, effect code
-- Type 7 is a resistance: effect codes 101 to 103 raise fire, 121 to 123
-- poison, 181 to 183 freeze (33 each).
g_SkillState = {
  "ほのおの守り", 1, 7, 0, 0, 0, 2, 0,  0, 0, 0, 0, 0, 101,
  "どくの守り",   2, 7, 0, 0, 0, 3, 0,  0, 0, 0, 0, 0, 123,
  "花びらの舞",   3, 1, 0, 0, 0, 1, 4,  0, 0, 0, 0, 0, 0,
  "花吹雪",       3, 1, 0, 0, 0, 2, 8,  0, 0, 0, 0, 0, 0,
  "いやしの歌",   4, 1, 0, 0, 0, 2, 0,  0, 0, 0, 0, 0, 0,
  "こおりの守り", 5, 7, 0, 0, 0, 1, 0,  0, 0, 0, 0, 0, 183,
}
