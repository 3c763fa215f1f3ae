-- Where the two girls are on each day and time of day: one place number per
-- character (1 ハルカ, 2 ユイ). Places: 1 校門, 2 教室, 3 川辺.
g_ChaPlace_4_6_after = { 1, 2 }
g_ChaPlace_4_6_night = { 3, 3 }
g_ChaPlace_4_7_after = { 1, 1 }
g_ChaPlace_4_7_night = { 2, 3 }
