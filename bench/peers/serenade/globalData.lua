-- Start-up settings of the side-by-side scene.
g_Lua_ScreenWidth = 1280
g_Lua_ScreenHeight = 720
g_Lua_UseSolid = 0
g_Lua_EnableAlwaysMostTop = 0
g_Lua_EnableWhenNotActive = 1
g_Lua_AdjustMousePosOuterScreen = 0
g_Lua_UseGamePad = 0
g_Lua_GamePadType = 0
