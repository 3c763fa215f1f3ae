#pragma once
// The Lua functions of the item and keyword catalogues (ScGetItemName,
// ScGetItemColectItem, ScGetKeyWardIDFromFiftyList, ...). They read the
// catalogues, the flag store and the saved-flag reader of the stage context
// (StageOf(L)); a part the context lacks reads as an empty catalogue.
//
// List results (collection points, ingredients, learned keyword ids) are
// Lua tables of numbers, indexed from 1 in list order.
#include "script/lua_api.h"

namespace serenade::game::catalogue {

void registerLuaFunctions(script::LuaApi& api);

}  // namespace serenade::game::catalogue
