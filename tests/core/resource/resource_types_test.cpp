// Registered types: keys, the type map, lookups and the handler forms.
#include <gtest/gtest.h>

#include <memory>

#include "src/core/resource/default_block_handler.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"

namespace {

// Types declared in a test body are destroyed before TearDown, so they leave the type map while
// the system is still up.
class TypesUp : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ResourceSystem::Init(64)); }
  void TearDown() override { ResourceSystem::Shutdown(); }
};

TEST(ResourceTypeKeys, KeyOfTheLodWeightsType) {
  // The key is computed from the four arguments alone, so this test needs no running system.
  EXPECT_EQ(ResourceTypeInfo::TypeKey("Project", "StreamLODWeights", "lodweights", 1), 0x7180E71Bu);
}

TEST_F(TypesUp, MixedCaseTagIsLoweredAndVersionsAreDistinctTypes) {
  // Constructing a type also registers it, which is why FindByKey finds it below without a further
  // call.
  GenericResourceType mixed("Project", "StreamLODWeights", 1, "LodWeights");
  EXPECT_EQ(mixed.Tag(), oStringA("lodweights"));
  EXPECT_EQ(mixed.Key(), 0x7180E71Bu);
  EXPECT_EQ(mixed.TagHash(), ResourceSystem::HashTag("lodweights"));
  EXPECT_EQ(ResourceTypeInfo::FindByKey(0x7180E71Bu), &mixed);
  GenericResourceType second("Project", "StreamLODWeights", 2, "lodweights");
  EXPECT_NE(second.Key(), mixed.Key());
  EXPECT_EQ(mixed.QualifyName("Ship"), oStringA("Ship:lodweights"));
}

TEST_F(TypesUp, LookupByKeyThenByNamesAndVersion) {
  GenericResourceType v1("Project", "Permit", 1, "permit");
  GenericResourceType v2("Project", "Permit", 2, "permit");
  struct Case {
    uint32_t key;
    const char* group;
    const char* name;
    const char* tag;
    uint16_t version;
    const ResourceTypeInfo* expected;
  } cases[] = {
      {v2.Key(), "x", "y", "z", 9, &v2},                    // the key wins
      {0xDEADBEEF, "PROJECT", "permit", "PERMIT", 1, &v1},  // fallback ignores case
      {0xDEADBEEF, "Project", "Permit", "permit", 2, &v2},
      {0xDEADBEEF, "Project", "Permit", "permit", 3, nullptr},  // version must agree
      {0xDEADBEEF, "Project", "Permits", "permit", 1, nullptr},
  };
  // 0xDEADBEEF matches no registered key, so those rows fall through to the comparison of group,
  // name, tag and version. The first row passes nonsense names to show that a matching key ends
  // the search.
  for (const Case& c : cases) {
    EXPECT_EQ(ResourceTypeInfo::Lookup(c.key, c.group, c.name, c.tag, c.version), c.expected)
        << c.group << ":" << c.name << ":" << c.tag << " v" << c.version;
  }
}

TEST_F(TypesUp, DuplicateKeepsTheFirstAndItsDestructionLeavesIt) {
  auto first = std::make_unique<GenericResourceType>("OMNIX", "Text", 1, "txt");
  const uint32_t key = first->Key();
  {
    // The tag is lowered to txt, so both types have the same key. The map keeps the first, and the
    // end of this block must not remove an entry that belongs to another object.
    GenericResourceType duplicate("OMNIX", "Text", 1, "TXT");
    EXPECT_EQ(ResourceTypeInfo::FindByKey(key), first.get());
  }
  EXPECT_EQ(ResourceTypeInfo::FindByKey(key), first.get());
  first.reset();
  EXPECT_EQ(ResourceTypeInfo::FindByKey(key), nullptr);
}

// A type that overrides only the simplest forms sees every form.
class RecordingType : public ResourceTypeInfo {
 public:
  using ResourceTypeInfo::Create;
  using ResourceTypeInfo::ResourceTypeInfo;
  // Declaring one Create hides the base overloads, hence the using declaration above. The caller
  // owns the returned handler; the tests put it in a unique_ptr.
  ResourceHandler* Create(const char*, void* data) override {
    createdWith = data;
    return new DefaultBlockHandler();
  }
  void OnItem(ResourceLoadInfo*, void* data, uint32_t item) override {
    itemData = data;
    itemIndex = item;
  }
  void* createdWith = nullptr;
  void* itemData = nullptr;
  uint32_t itemIndex = 0;
};

TEST_F(TypesUp, ConvenienceFormsReachTheOneOverride) {
  RecordingType type("Project", "Sample", 1, "sample");
  int data = 0;
  // The made-up address in the first argument has no counterpart in the override and is never
  // dereferenced there. Only the name and data come through.
  std::unique_ptr<ResourceHandler> handler(type.Create(reinterpret_cast<void*>(1), "item", &data));
  ASSERT_NE(handler, nullptr);
  EXPECT_EQ(type.createdWith, &data);
  // The item index 7 and the data reach OnItem, while the 3 and the stream name are dropped on the
  // way.
  type.NotifyItem(nullptr, &data, 7, 3, "stream");
  EXPECT_EQ(type.itemData, &data);
  EXPECT_EQ(type.itemIndex, 7u);
  std::unique_ptr<GenericResourceType> generic(RegisterResourceType("Project", "Plain", 1, "plain"));
  // Declared after generic, so the handler is destroyed before the type that created it.
  std::unique_ptr<ResourceHandler> plain(generic->Create(nullptr, "x", nullptr));
  ASSERT_NE(plain, nullptr);
  EXPECT_TRUE(plain->AllocateStep(16, 0));
  EXPECT_EQ(plain->SymbolPass(), 0u);
}

}  // namespace
