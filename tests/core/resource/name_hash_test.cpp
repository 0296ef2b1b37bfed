// The name hash a reference looks an item up with is the one the packed
// files store: upper-case letters, the characters beside 'A'-'Z', bytes
// above 127 and names longer than the hashed part, through both entries.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "src/core/file/packed_records.h"
#include "src/core/resource/resource_ref.h"

namespace name_hash_test {

// DJB2 over the bytes as signed characters, written out for the test.
uint32_t Djb2(const std::string& lowered) {
  uint32_t h = 5381;
  for (char c : lowered) h = h * 33u + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(c)));
  return h;
}

TEST(NameHash, ReferencesAndFilesHashEveryNameAlike) {
  struct Case {
    std::string name;
    std::string lowered;  // what is hashed
  };
  const std::string longName(300, 'Q');
  const Case cases[] = {
      {"ship", "ship"},
      {"SHIP", "ship"},
      {"StandIn_Base01", "standin_base01"},
      {"AZaz", "azaz"},
      // Only 'A'-'Z' are lowered: '@', '[', '`' and '{' sit beside them.
      {"@[`{", "@[`{"},
      // Bytes above 127 enter as negative numbers, unchanged.
      {"\xC4\xD6Ship", "\xC4\xD6ship"},
      // Only the first 256 characters count.
      {longName, std::string(256, 'q')},
      {std::string(255, 'Z') + "Y", std::string(255, 'z') + "y"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name.substr(0, 16) + " (" + std::to_string(c.name.size()) + ")");
    const uint32_t expected = Djb2(c.lowered);
    EXPECT_EQ(PackedNameHash(c.name.c_str()), expected);
    EXPECT_EQ(PackedNameHash(c.name.c_str(), static_cast<uint32_t>(c.name.size())), expected);
    EXPECT_EQ(ResourceRef::HashItemName(c.name.c_str(), static_cast<uint32_t>(c.name.size())), expected);
    EXPECT_EQ(ResourceRef::HashName((c.name + ":tag").c_str()), expected);
  }
  EXPECT_EQ(PackedNameHash("a"), 177670u);  // 5381 x 33 + 97
  EXPECT_EQ(ResourceRef::HashName("no tag"), 0u);
}

}  // namespace name_hash_test
