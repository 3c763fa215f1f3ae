// The dump's JSON numbers: one writer for the flags (exact), the sound
// (three decimals) and the layers (two decimals).
#include "base/json.h"

#include <gtest/gtest.h>

#include <limits>

namespace serenade {
namespace {

TEST(JsonNumber, ExactOrWithDecimalsAndNullWhenNotFinite) {
  struct Case {
    double value;
    int decimals;
    const char* json;
  };
  const Case cases[] = {
      {42, -1, "42"},
      {-7, -1, "-7"},
      {0.5, -1, "0.5"},
      {0.1, -1, "0.10000000000000001"},  // exact: reads back as the same double
      {1e15, -1, "1000000000000000"},
      {1e16, -1, "10000000000000000"},
      {123.456, 2, "123.46"},
      {-0.125, 3, "-0.125"},
      {80, 3, "80.000"},
      {2.5, 0, "2"},  // to even, as printf rounds
      {std::numeric_limits<double>::infinity(), -1, "null"},
      {-std::numeric_limits<double>::infinity(), 3, "null"},
      {std::numeric_limits<double>::quiet_NaN(), 2, "null"},
  };
  for (const Case& c : cases) EXPECT_EQ(JsonNumber(c.value, c.decimals), c.json) << c.value << " / " << c.decimals;
}

}  // namespace
}  // namespace serenade
