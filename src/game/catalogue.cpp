/*
 * Loads both catalogues together and renders the dump's catalogue section from them and the flag
 * store.
 */
#include "game/catalogue.h"

#include "base/json.h"
#include "script/flag_store.h"

namespace serenade::game {

Catalogues LoadCatalogues() {
  Catalogues c;
  c.keywords = LoadKeywordCatalogue();
  c.items = LoadItemCatalogue();
  return c;
}

std::string DumpCataloguesJson(const Catalogues& catalogues, const script::C_FlagStore& flags) {
  const ItemCatalogue& items = catalogues.items;
  const KeywordCatalogue& keywords = catalogues.keywords;
  std::string out = "{\"itemCount\":" + std::to_string(items.count()) + ",\"ownedItems\":[";
  bool first = true;
  for (int i = 0; i < items.count(); ++i) {
    const double held = flags.GetNumber(ItemCatalogue::HasItemFlagName(i));
    // Written as !(held > 0) so that a NaN count is skipped along with 0 and negatives.
    if (!(held > 0)) continue;
    out += first ? "" : ",";
    out += "{\"index\":" + std::to_string(i) +
           ",\"name\":" + JsonText(items.items()[static_cast<std::size_t>(i)].name) + ",\"held\":" + JsonNumber(held) +
           "}";
    first = false;
  }
  out += "],\"keywordCount\":" + std::to_string(keywords.count()) + ",\"learnedKeywords\":[";
  first = true;
  for (const Keyword& k : keywords.keywords()) {
    if (!(flags.GetNumber(keywords.FlagName(k.id)) >= 1)) continue;
    out += first ? "" : ",";
    out += "{\"id\":" + std::to_string(k.id) + ",\"name\":" + JsonText(k.name) + "}";
    first = false;
  }
  // LearnedCount uses its own threshold, so a flag of 0.7 counts here but is absent from
  // learnedKeywords above, which needs at least 1.
  out += "],\"learnedKeywordCount\":" + std::to_string(keywords.LearnedCount(flags)) + "}";
  return out;
}

}  // namespace serenade::game
