// The visible-route database: definitions and their names read back as
// written, and every way a definition, name array or name can lie outside
// the data refuses the whole database.
#include "game/galaxymap/visible_route_database.h"

#include <gtest/gtest.h>

#include <cstring>

namespace visible_route_database_test {
namespace {

using visible_routes::ReadDatabase;
using visible_routes::WriteDatabase;

TEST(VisibleRouteDatabase, DefinitionsReadBackAsWritten) {
  const std::vector<std::vector<VisibleRouteDefinition>> databases = {
      {},
      {{7, true, {"Sol", "Alpha Centauri"}}},
      {{1, false, {"Sol", "Sirius", "Procyon"}}, {2, true, {}}, {3, true, {"", "Barnard's Star"}}},
  };
  for (const auto& routes : databases) {
    SCOPED_TRACE(routes.size());
    const std::vector<uint8_t> data = WriteDatabase(routes);
    std::vector<VisibleRouteDefinition> read;
    std::string error;
    ASSERT_TRUE(ReadDatabase(data.data(), data.size(), read, &error)) << error;
    ASSERT_EQ(read.size(), routes.size());
    for (size_t i = 0; i < routes.size(); ++i) {
      EXPECT_EQ(read[i].routeId, routes[i].routeId);
      EXPECT_EQ(read[i].direct, routes[i].direct);
      EXPECT_EQ(read[i].names, routes[i].names);
    }
  }
}

void SetWord(std::vector<uint8_t>& data, size_t at, uint32_t v) { std::memcpy(data.data() + at, &v, 4); }

TEST(VisibleRouteDatabase, AnythingOutsideTheDataRefusesTheWhole) {
  const std::vector<uint8_t> good = WriteDatabase({{1, true, {"Sol", "Sirius"}}, {2, false, {"Procyon", "Altair"}}});
  // The second definition: its fields at 20..35; its names after the first's.
  struct Case {
    const char* what;
    size_t at;  // word to change (SIZE_MAX: none)
    uint32_t value;
    size_t keep;  // bytes of the data kept
    const char* message;
  };
  const Case cases[] = {
      {"no count", SIZE_MAX, 0, 3, "no count"},
      {"more definitions than the data holds", 0, 65536, good.size(), "65536 routes do not fit"},
      {"a count near 2^32", 0, 0xFFFFFFFFu, good.size(), "do not fit"},
      {"a name array past the end", 28, 0xFFFFFF00u, good.size(), "names lie outside"},
      {"a name count near 2^32", 32, 0x40000001u, good.size(), "names lie outside"},
      {"the last name without its terminator", SIZE_MAX, 0, good.size() - 1, "not terminated"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> data = good;
    if (c.at != SIZE_MAX) SetWord(data, c.at, c.value);
    data.resize(c.keep);
    std::vector<VisibleRouteDefinition> read(1);
    std::string error;
    EXPECT_FALSE(ReadDatabase(data.data(), data.size(), read, &error));
    EXPECT_EQ(read.size(), 1u) << "nothing appended";
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
  // A name offset past the end of the data.
  std::vector<uint8_t> data = good;
  uint32_t namesAt;
  std::memcpy(&namesAt, data.data() + 28, 4);
  SetWord(data, namesAt + 4, static_cast<uint32_t>(data.size()));
  std::vector<VisibleRouteDefinition> read;
  std::string error;
  EXPECT_FALSE(ReadDatabase(data.data(), data.size(), read, &error));
  EXPECT_NE(error.find("name 1 outside"), std::string::npos) << error;
  EXPECT_TRUE(read.empty());
}

}  // namespace
}  // namespace visible_route_database_test
