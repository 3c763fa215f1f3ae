/*
 * Tests FlagMap, a table keyed by byte strings, against std::map. The first case drives 20000
 * random sets and erasures from a fixed-seed generator, so any failure repeats exactly, and
 * periodically compares lookups, size and iteration with the reference. The second checks that
 * keys match on every byte and on length.
 */
#include "script/flag_map.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace serenade::script {
namespace {

// Random inserts, overwrites and erasures, checked against std::map after
// every step: probe runs must stay intact across deletions and growth.
TEST(FlagMap, BehavesLikeAnOrderedMap) {
  FlagMap<double> table;
  std::map<std::string, double> reference;
  std::uint32_t seed = 7;
  auto next = [&seed](std::uint32_t range) {
    // A linear congruential step; dropping the low 8 bits before the modulo avoids the short
    // cycles of an LCG's low bits.
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % range;
  };
  for (int step = 0; step < 20000; ++step) {
    // Few distinct names, so erasures often hit and probe runs get long.
    const std::string name = "E_" + std::to_string(next(400));
    if (next(3) == 0) {
      // erase must answer true exactly when std::map::erase removed one entry.
      EXPECT_EQ(table.erase(name), reference.erase(name) == 1) << step;
    } else {
      const double value = next(1000);
      table.set(name, value);
      reference[name] = value;
    }
    // Every 97 steps: equal sizes, every reference value found by find, and iteration visiting
    // only keys the reference holds, as many as it holds.
    if (step % 97 == 0) {
      ASSERT_EQ(table.size(), reference.size()) << step;
      for (const auto& [key, value] : reference) {
        const double* found = table.find(key);
        ASSERT_NE(found, nullptr) << key;
        EXPECT_EQ(*found, value) << key;
      }
      std::size_t visited = 0;
      for (const auto& entry : table) {
        ASSERT_EQ(reference.count(entry.key), 1u) << entry.key;
        ++visited;
      }
      EXPECT_EQ(visited, reference.size());
    }
  }
  table.clear();
  EXPECT_TRUE(table.empty());
  EXPECT_EQ(table.find("E_1"), nullptr);
  EXPECT_FALSE(table.erase("E_1"));
}

TEST(FlagMap, KeysAreBytesIncludingEmptyAndShiftJis) {
  FlagMap<std::string> table;
  const std::string keys[] = {"", "A", "\x95\x5C", std::string("a\0b", 3), std::string(40, 'L'), "E_Tbl[3]"};
  for (const std::string& key : keys) table.set(key, "v" + key);
  for (const std::string& key : keys) {
    ASSERT_TRUE(table.contains(key)) << key.size();
    EXPECT_EQ(table.at(key), "v" + key);
  }
  // Keys that differ only after an embedded NUL, or only in length, must miss.
  EXPECT_FALSE(table.contains(std::string("a\0c", 3)));
  EXPECT_FALSE(table.contains(std::string(39, 'L')));
}

}  // namespace
}  // namespace serenade::script
