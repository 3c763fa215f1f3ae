-- The demo's program functions, run at every script load.

-- The settings file of each party member (0 ハルカ, 1 ユイ); the others
-- have none.
local partyFiles = { [0] = "party_haruka.lua", [1] = "party_yui.lua" }
function Get3DCharaInitFileNameFromNo(no)
  return partyFiles[no] or ""
end
