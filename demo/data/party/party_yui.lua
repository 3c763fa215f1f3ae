-- ユイ (party member 1): starting values and growth per level.
g_ChaInit_Level = 5
g_ChaInit_Exp = 42
g_ChaInit_MaxLife = 36
g_ChaInit_MaxMP = 28
g_ChaInit_Power = 5
g_ChaInit_Defense = 5
g_ChaInit_Quickness = 10
g_ChaInit_Speed = 6
g_ChaInit_Spilit = 11

g_ChaInit_Exp_Add_Min = 25
g_ChaInit_Exp_Add_Max = 35
g_ChaInit_MaxLife_Add_Min = 4
g_ChaInit_MaxLife_Add_Max = 7
g_ChaInit_MaxMP_Add_Min = 3
g_ChaInit_MaxMP_Add_Max = 6
g_ChaInit_Power_Add_Min = 0.5
g_ChaInit_Power_Add_Max = 1.5
g_ChaInit_Defense_Add_Min = 0.5
g_ChaInit_Defense_Add_Max = 1.5
g_ChaInit_Quickness_Add_Min = 1
g_ChaInit_Quickness_Add_Max = 2
g_ChaInit_Speed_Add_Min = 1
g_ChaInit_Speed_Add_Max = 2
g_ChaInit_Spilit_Add_Min = 1
g_ChaInit_Spilit_Add_Max = 3

g_UsableSkillNo = {
  4, 1, 0,   -- いやしの歌
  1, 1, 0,   -- どくの守り
  5, 0, 8,   -- こおりの守り at level 8
}
