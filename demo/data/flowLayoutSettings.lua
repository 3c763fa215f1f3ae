-- 体験版の流れ図: 場面ごとに一つの点。選択肢の点（種類 4 の再開点）にだけ戻れる。
-- 点: 番号, 題, 種類, x, y, 階層, イベントファイル, つながる点…, "EOL"
g_FlowPointData = {
  1, "タイトル", 7, -480,   0, 0, "0first.evt",        2, "EOL",
  2, "朝の会話", 7, -300,   0, 0, "dialogue_demo.evt", 3, "EOL",
  3, "放課後",   4, -120,   0, 0, "choice_demo.evt",   4, 5, "EOL",
  4, "図書室",   7,   60, -90, 0, "choice_demo.evt",   6, "EOL",
  5, "屋上",     7,   60,  90, 0, "choice_demo.evt",   6, "EOL",
  6, "おわり",   7,  300,   0, 0, "end_demo.evt",      "EOL",
}

-- 飛ぶと決めたときに動く台本と、点の状態を持つ旗の名前
g_FlowJumpFileName = "flowJump.evt"
g_FlowJumpLabelName = "*lbl_flow_jump"
g_FlowJumpNoFlagName = "E_FlowJumpNo"
g_NowFlowNoFlagName = "E_FlowNowNo"
g_LastFlowNoFlagName = "E_FlowLastNo"
g_FlowPointStateFlagName = "E_FlowPoint_"
g_FlowConnectStateFlagName = "E_FlowLine_"
g_Lua_FlgName_FlowPointCount = "E_FlowPointCount"
g_FlowPointListEffectiveCount = "E_FlowPointEffective"
g_FortuneValueFlagName = "E_Fortune"
g_FlowNoJumpCostFlag = "E_FlowNoJumpCost"
g_FlowBlock_AllReset = { 0 }
g_FlowBlock_AllReset_IgnoreID = { 1 }
g_FlowIndexButton = { 1, "&TITLE", 3, "放課後" }
