#pragma once
// The two read-only catalogues scripts query, item and keyword, loaded
// together when the first scene starts; and the dump's view of what the
// player holds and knows, which lives in event flags.
#include <string>

#include "game/item_catalogue.h"
#include "game/keyword_catalogue.h"

namespace serenade::script {
class C_FlagStore;
}

namespace serenade::game {

struct Catalogues {
  ItemCatalogue items;
  KeywordCatalogue keywords;
};

// keywordSettings.lua, then itemSettings.lua, each in a fresh settings
// state; a missing file leaves its catalogue empty (the failure is traced).
Catalogues LoadCatalogues();

// The dump's "catalogue" section: the catalogue sizes, the items the player
// holds (E_HasItem[<index>] above 0) with their counts, and the keywords
// learned (flag at least 1, as the glossary lists them) with the count the
// scripts see (flag above 0.5).
std::string DumpCataloguesJson(const Catalogues& catalogues, const script::C_FlagStore& flags);

}  // namespace serenade::game
