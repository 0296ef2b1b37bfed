// Packed conversion: items written in any order keep their own data (the
// pack writer sorts them by type and name hash), and a converted file keeps
// the items, types and pointer slots of its sources.
#include "tools/standin_packed/packed_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "galaxy/generatordata/generator_resource_file.h"
#include "tests/support/temp_folder.h"

namespace {

standin_packed::PackedItem Item(const std::string& name, const std::string& typeName, const std::string& tag,
                                uint32_t value) {
  standin_packed::PackedItem item;
  item.name = name;
  item.group = "Project";
  item.typeName = typeName;
  item.tag = tag;
  item.bytes.resize(16, 0);
  std::memcpy(item.bytes.data() + 4, &value, 4);
  item.slots.emplace_back(0, 4);  // a pointer at its own value
  item.offset = 0;
  return item;
}

TEST(PackedConversion, ItemsInAnyOrderKeepTheirOwnDataThroughAConversion) {
  test_support::TempFolder folder("packed_conversion_");
  ASSERT_TRUE(folder.Made());
  // Names whose hashes sort differently from this order, of two types.
  const std::vector<standin_packed::PackedItem> items = {
      Item("Zeta", "Thing", "thing", 1), Item("Alpha", "Other", "other", 2), Item("Mu", "Thing", "thing", 3),
      Item("Beta", "Thing", "thing", 4), Item("Omega", "Other", "other", 5)};
  std::string error;
  const std::string written = folder.Path() + "/Written";
  ASSERT_TRUE(standin_packed::WriteItems(items, written, &error)) << error;
  const std::string converted = folder.Path() + "/Merged/Converted";
  ASSERT_TRUE(standin_packed::ConvertFiles({written + ".ovl"}, converted, &error)) << error;
  for (const std::string& path : {written, converted}) {
    SCOPED_TRACE(path);
    GeneratorResourceFile file;
    oStringA message;
    ASSERT_TRUE(file.LoadFile((path + ".ovl").c_str(), &message)) << message.Text();
    ASSERT_EQ(file.ItemCount(), items.size());
    const RecordView contents = file.Contents();
    uint32_t expected = 0;
    for (const standin_packed::PackedItem& item : items) {
      ++expected;
      const GeneratorResourceFile::Item* found = file.FindItem(item.name.c_str(), item.tag.c_str());
      ASSERT_NE(found, nullptr) << item.name;
      EXPECT_EQ(found->typeName.Text(), item.typeName);
      ASSERT_TRUE(contents.Holds(found->dataOffset, 8)) << item.name;
      EXPECT_EQ(contents.U32(found->dataOffset + 4), expected) << item.name;
      EXPECT_EQ(contents.U32(found->dataOffset), found->dataOffset + 4) << item.name << ": the slot is relocated";
    }
  }
}

}  // namespace
