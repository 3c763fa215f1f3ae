#pragma once
// The Lua functions of the item and keyword catalogues (ScGetItemName,
// ScGetItemColectItem, ScGetKeyWardIDFromFiftyList, ...). They work on the
// context handed in at registration, never on process-wide objects.
//
// List results (collection points, ingredients, learned keyword ids) are
// Lua tables of numbers, indexed from 1 in list order.
#include <span>
#include <string>
#include <vector>

#include "game/item_catalogue.h"
#include "game/keyword_catalogue.h"
#include "script/lua_api.h"

namespace serenade::script {
class C_FlagStore;
}
namespace serenade::script::flags {
class SavedFlagReader;
}

namespace serenade::game::catalogue {

// What the functions read and write. The owner keeps it alive while the
// functions are registered.
struct LuaContext {
  const ItemCatalogue* items = nullptr;
  const KeywordCatalogue* keywords = nullptr;
  script::C_FlagStore* flags = nullptr;
  // How ScGetLearnedKWordCount reads a save without loading it; null until
  // the save system offers one (the count is then 0).
  script::flags::SavedFlagReader* savedFlags = nullptr;
  // Holds a list result while it is pushed (see lua_api.h on longjmp).
  std::vector<double> listScratch;
};

// The functions; each expects its LuaContext as upvalue 1 (a light
// userdata).
std::span<const script::LuaFunctionEntry> LuaFunctions();

// The dump's "catalogue" section: the catalogue sizes, the items the player
// holds (E_HasItem[<index>] above 0) with their counts, and the keywords
// learned (flag at least 1, as the glossary lists them) with the count the
// scripts see (flag above 0.5).
std::string DumpCatalogueJson(const ItemCatalogue& items, const KeywordCatalogue& keywords,
                              const script::C_FlagStore& flags);

}  // namespace serenade::game::catalogue
