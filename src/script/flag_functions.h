#pragma once
// The Lua functions of the flag store and the fast variables
// (ScSetFlag, ScGetFlagNum, ScSetFastIntVar, ...).
#include <string>
#include <string_view>

#include "script/lua_api.h"

namespace serenade::script::flags {

void registerLuaFunctions(LuaApi& api);

// How ScGetSavedFlagNum / ScGetSavedFlagStr read an event flag from a save
// slot without loading the save. The save system supplies its reader in the
// stage context (StageContext::savedFlags); without one (the save system
// not ready) they answer 0 and "".
class SavedFlagReader {
 public:
  virtual ~SavedFlagReader() = default;
  virtual double Number(int slot, std::string_view name) = 0;
  virtual std::string String(int slot, std::string_view name) = 0;
};

}  // namespace serenade::script::flags
