-- Start-up settings of the demo game.
g_Lua_ScreenWidth = 1280
g_Lua_ScreenHeight = 720
g_Lua_UseSolid = 1
g_Lua_EnableAlwaysMostTop = 0
g_Lua_EnableWhenNotActive = 0
g_Lua_AdjustMousePosOuterScreen = 0
g_Lua_UseGamePad = 1
g_Lua_GamePadType = 0
g_Lua_ContinuedSaveAfterExitDialog = 0
g_AutoHistoryMarkFileName = "histmark"
g_AutoHistoryMarkFileExt = ".png"
