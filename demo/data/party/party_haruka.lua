-- ハルカ (party member 0): starting values and growth per level.
g_ChaInit_Level = 3
g_ChaInit_Exp = 30
g_ChaInit_MaxLife = 48
g_ChaInit_MaxMP = 16
g_ChaInit_Power = 8
g_ChaInit_Defense = 6
g_ChaInit_Quickness = 7
g_ChaInit_Speed = 9
g_ChaInit_Spilit = 5

g_ChaInit_Exp_Add_Min = 20
g_ChaInit_Exp_Add_Max = 30
g_ChaInit_MaxLife_Add_Min = 6
g_ChaInit_MaxLife_Add_Max = 10
g_ChaInit_MaxMP_Add_Min = 2
g_ChaInit_MaxMP_Add_Max = 4
g_ChaInit_Power_Add_Min = 1
g_ChaInit_Power_Add_Max = 3
g_ChaInit_Defense_Add_Min = 1
g_ChaInit_Defense_Add_Max = 2
g_ChaInit_Quickness_Add_Min = 1
g_ChaInit_Quickness_Add_Max = 2
g_ChaInit_Speed_Add_Min = 1
g_ChaInit_Speed_Add_Max = 3
g_ChaInit_Spilit_Add_Min = 0.5
g_ChaInit_Spilit_Add_Max = 1.5

-- skill number, learned (1) or not (0), level at which it is learned
g_UsableSkillNo = {
  2, 1, 0,   -- 花びらの舞
  0, 1, 0,   -- ほのおの守り
  3, 0, 4,   -- 花吹雪 at level 4
  4, 0, 6,   -- いやしの歌 at level 6
}
