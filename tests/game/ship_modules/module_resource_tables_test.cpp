// The module resource tables over the resource directory's filed module
// resources: names are lowered ('A' to 'Z' only) and then matched exactly,
// category masks exactly.
#include "game/ship_modules/module_resource_tables.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace {

// A directory whose filed names are kept as given.
class Filed final : public IResourceDirectory {
 public:
  // A whole-key lookup: a mask sharing some bits with a filed one finds nothing here.
  const char* FindModuleDefaultPrototype(uint64_t key) const override {
    auto it = defaults.find(key);
    return it != defaults.end() ? it->second : nullptr;
  }
  const void* FindModuleHitLayout(const char* name) const override { return Find(layouts, name); }
  const void* FindModuleLoadout(const char* name) const override { return Find(loadouts, name); }
  const void* FindRingCellModel(const char*) const override { return nullptr; }
  const void* FindChatterTable(const char*) const override { return nullptr; }
  int32_t FindChatterRecord(const char*, const char*) const override { return -1; }
  const void* FindPlayerEvent(const char*) const override { return nullptr; }
  const PhysicsSurfaceRecord* FindSurface(int16_t, uint16_t) const override { return nullptr; }

  std::map<uint64_t, const char*> defaults;
  std::map<std::string, const void*> layouts;
  std::map<std::string, const void*> loadouts;

 private:
  // Compares names byte for byte, so any lowering has to happen in the tables under test. The name
  // becomes a std::string for the lookup and so must not be null.
  static const void* Find(const std::map<std::string, const void*>& filed, const char* name) {
    auto it = filed.find(name);
    return it != filed.end() ? it->second : nullptr;
  }
};

TEST(ModuleResourceTables, NamesAreLoweredAndMatchedExactly) {
  Filed filed;
  // Only the addresses of these records count; two of them let the test tell which entry was
  // found.
  ModuleLoadoutRecord a{}, capitals{};
  const int layout = 0;
  filed.loadouts["loadouta"] = &a;
  filed.loadouts["LoadoutB"] = &capitals;  // a key with capitals is never found
  filed.loadouts["l\xc3\x84"] = &a;        // only 'A' to 'Z' are lowered
  filed.layouts["stand-in_fighter"] = &layout;
  const ModuleResourceTables tables(&filed);
  struct Case {
    const char* name;
    const ModuleLoadoutRecord* loadout;
  } cases[] = {{"LoadoutA", &a},      {"loadouta", &a},     {"LOADOUTA", &a},  {"LoadoutB", nullptr},
               {"loadoutb", nullptr}, {"loadout", nullptr}, {"L\xc3\x84", &a}, {"l\xc3\xa4", nullptr}};
  // "LoadoutB" is looked up as "loadoutb", which misses the key filed with capitals. In
  // "L\xc3\x84" only the L changes and the two bytes after it stay, so it matches, while the
  // lower-case form "l\xc3\xa4" has a different last byte and doesn't.
  for (const Case& c : cases) EXPECT_EQ(tables.FindLoadout(c.name), c.loadout) << c.name;
  EXPECT_EQ(tables.FindLoadout(nullptr), nullptr);
  EXPECT_EQ(tables.FindHitLayout("Stand-In_Fighter"), &layout);
  // A space isn't taken for an underscore.
  EXPECT_EQ(tables.FindHitLayout("stand-in fighter"), nullptr);
}

// 0x140 is 0x100 and 0x40 together. Asking for 0x40 alone doesn't find it, and 0x1100, which
// contains 0x100, doesn't find DriveModule.
TEST(ModuleResourceTables, ADefaultPrototypeNeedsItsExactCategoryMask) {
  Filed filed;
  filed.defaults[0x100] = "DriveModule";
  filed.defaults[0x140] = "TwoBitModule";
  const ModuleResourceTables tables(&filed);
  EXPECT_STREQ(tables.FindDefaultPrototype(0x100), "DriveModule");
  EXPECT_STREQ(tables.FindDefaultPrototype(0x140), "TwoBitModule");
  EXPECT_STREQ(tables.FindDefaultPrototype(0x40), "NoDefaultModulePrototypeExists");
  EXPECT_STREQ(tables.FindDefaultPrototype(0x1100), "NoDefaultModulePrototypeExists");
  // The same miss seen through the other method: DefaultPrototype returns null where
  // FindDefaultPrototype gives its fallback name.
  EXPECT_EQ(tables.DefaultPrototype(0x40), nullptr);

  // Without a directory nothing is filed.
  const ModuleResourceTables none(nullptr);
  // A null directory is allowed and acts like an empty one: the fallback name for a prototype,
  // null for a loadout or a hit layout.
  EXPECT_STREQ(none.FindDefaultPrototype(0x100), "NoDefaultModulePrototypeExists");
  EXPECT_EQ(none.FindLoadout("loadouta"), nullptr);
  EXPECT_EQ(none.FindHitLayout("x"), nullptr);
}

}  // namespace
