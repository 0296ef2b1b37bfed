// The device layer's resource types: registration, memory and property
// reports, and the stream type's handler over the header its data names.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/core/o3d/o3d_format.h"
#include "src/core/resource/resource_handler.h"
#include "src/core/resource/resource_system.h"
#include "src/core/texture_resources/texture_resource_header.h"
#include "src/core/texture_resources/texture_resource_types.h"

namespace {

// Fixture with only the resource system running and no device. The test data is taken from
// ResourceArena, so it can be built only between Init and Shutdown, and the tests do not free it
// piece by piece.
class ResourceTypesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ResourceSystem::Init(64)); }
  void TearDown() override { ResourceSystem::Shutdown(); }
  // Gives count zero-filled objects from the arena. No constructor or destructor runs, so T must
  // be a plain type for which all-zero bytes are a valid start.
  template <class T>
  T* New(size_t count = 1) {
    void* p = ResourceArena::Get()->Allocate(sizeof(T) * count);
    std::memset(p, 0, sizeof(T) * count);
    return static_cast<T*>(p);
  }
  // Builds a valid header whose sets halve in size and lose one level each: 64x32 with 6 levels,
  // 32x16 with 5, 16x8 with 4. Setting activeLevelSet to n means that no set is active yet. Keep n
  // at 6 or below, since a seventh set would have no height and no levels.
  TextureResourceHeader* Header(uint32_t n) {
    auto* h = New<TextureResourceHeader>();
    auto* sets = New<TextureLevelSet>(n);
    for (uint32_t i = 0; i < n; ++i) {
      sets[i] = {static_cast<uint16_t>(64u >> i), static_cast<uint16_t>(32u >> i), static_cast<uint8_t>(6 - i), 0};
    }
    h->levelSets = sets;
    h->format = o3dFormat_BC_DXT1;
    h->kind = 1;
    h->levelSetCount = static_cast<uint8_t>(n);
    h->activeLevelSet = static_cast<uint8_t>(n);
    return h;
  }
  // Computes the key a type is found under in the map. The version is part of it, so a version
  // that differs from the registered one finds nothing.
  static uint32_t Key(const char* type, const char* tag, uint32_t version) {
    return ResourceTypeInfo::TypeKey("OMNIX", type, tag, version);
  }
};

TEST_F(ResourceTypesTest, RegistrationsEnterAndLeaveTheTypeMap) {
  // Registration takes a null device, so the type map can be checked without one.
  RegisterTextureResourceTypes(nullptr);
  RegisterParticleResourceType();
  RegisterTextResourceType();
  struct Case {
    const char* type;
    const char* tag;
    uint32_t version;
  } cases[] = {{"Texture", "tex", 5},
               {"TextureStream", "texturestream", 5},
               {"Text", "txt", 1},
               {"Particle", "particleeffect", 30}};
  for (const Case& c : cases) EXPECT_NE(ResourceTypeInfo::FindByKey(Key(c.type, c.tag, c.version)), nullptr) << c.type;
  UnregisterTextureResourceTypes();
  UnregisterParticleResourceType();
  UnregisterTextResourceType();
  for (const Case& c : cases) EXPECT_EQ(ResourceTypeInfo::FindByKey(Key(c.type, c.tag, c.version)), nullptr) << c.type;
}

TEST_F(ResourceTypesTest, TextIsCreatedOnlyWhenNoneExists) {
  // Constructing the type is enough to enter it in the map. The later lookup must return this very
  // object, which shows that neither the register nor the unregister call replaced or removed it.
  auto existing = std::make_unique<GenericResourceType>("OMNIX", "Text", 1, "txt");
  RegisterTextResourceType();
  UnregisterTextResourceType();  // had nothing of its own to destroy
  EXPECT_EQ(ResourceTypeInfo::FindByKey(Key("Text", "txt", 1)), existing.get());
}

TEST_F(ResourceTypesTest, MemoryReports) {
  // Text data starts with a 16-bit length word whose top bit marks wide characters. With 0x8005
  // the report is 2 + 5 * 2 = 12 bytes, with 5 it is 2 + 5 = 7.
  auto text = [&](uint16_t length) {
    auto* t = New<uint16_t>(40);
    t[0] = length;
    return t;
  };
  TextureResourceHeader* header = Header(3);
  auto* stream = New<TextureStreamData>();
  stream->header = header;
  // Each report both directly and through the type's item-size slot, the
  // way resource listings reach it.
  TextureResourceType textureType;
  // The stream type is given the texture type's address, so textureType is declared first and is
  // destroyed last.
  TextureStreamResourceType streamType(&textureType);
  TextResourceType textType;
  ParticleResourceType particleType;
  struct Case {
    const char* name;
    bool (*report)(const void*, ResourceMemoryUse*);
    ResourceTypeInfo* type;
    void* data;
    ResourceMemoryUse expected;
  } cases[] = {
      {"wide text of 5", TextResourceType::MemoryUse, &textType, text(0x8005), {0, 12}},
      {"narrow text of 5", TextResourceType::MemoryUse, &textType, text(5), {0, 7}},
      {"texture of 3 sets", TextureResourceType::MemoryUse, &textureType, header, {0, 98}},
      {"texture stream", TextureStreamResourceType::MemoryUse, &streamType, stream, {0, 4}},
      {"particle", ParticleResourceType::MemoryUse, &particleType, nullptr, {0, 124}},
  };
  for (const Case& c : cases) {
    // Starts from 99 so that a report which returns true but leaves a field unwritten is caught,
    // most of all where zero is expected.
    ResourceMemoryUse use{99, 99};
    EXPECT_TRUE(c.report(c.data, &use)) << c.name;
    EXPECT_EQ(use.gpuBytes, c.expected.gpuBytes) << c.name;
    EXPECT_EQ(use.cpuBytes, c.expected.cpuBytes) << c.name;
    // The slot writes the GPU bytes first and the CPU bytes second.
    uint32_t size[2] = {99, 99};
    EXPECT_TRUE(c.type->GetItemSize(size, c.data)) << c.name;
    EXPECT_EQ(size[0], c.expected.gpuBytes) << c.name;
    EXPECT_EQ(size[1], c.expected.cpuBytes) << c.name;
  }
  // Unchecked or missing data reports nothing.
  ResourceMemoryUse use{};
  // This kind makes the header fail its check. The stream data points at the same header, so its
  // report fails along with the texture's.
  header->kind = 2;
  EXPECT_FALSE(TextureResourceType::MemoryUse(header, &use));
  EXPECT_FALSE(TextureStreamResourceType::MemoryUse(stream, &use));
  EXPECT_FALSE(TextResourceType::MemoryUse(nullptr, &use));
  // The sevens must survive: a refused GetItemSize leaves the caller's array untouched.
  uint32_t size[2] = {7, 7};
  EXPECT_FALSE(static_cast<ResourceTypeInfo&>(textureType).GetItemSize(size, header));
  EXPECT_FALSE(static_cast<ResourceTypeInfo&>(streamType).GetItemSize(size, stream));
  EXPECT_FALSE(static_cast<ResourceTypeInfo&>(textType).GetItemSize(size, nullptr));
  EXPECT_EQ(size[0], 7u);
  EXPECT_EQ(size[1], 7u);
}

TEST_F(ResourceTypesTest, PropertiesNameTheLastLevelSet) {
  TextureResourceHeader* header = Header(3);
  oStringA values[4];
  ASSERT_TRUE(TextureResourceType::PropertyValues(header, values));
  // The last of three sets has index 2: 64 >> 2 = 16, 32 >> 2 = 8 and 6 - 2 = 4 levels.
  const char* expected[4] = {"16", "8", "BC_DXT1", "4"};
  const char* names[4] = {"Width", "Height", "Format", "Levels"};
  for (int i = 0; i < 4; ++i) {
    EXPECT_STREQ(TextureResourceType::kPropertyNames[i], names[i]);
    EXPECT_STREQ(values[i].Text(), expected[i]) << i;
  }
  // The stream form gives the live texture's size: none here.
  auto* stream = New<TextureStreamData>();
  stream->header = header;
  ASSERT_TRUE(TextureStreamResourceType::PropertyValues(stream, values));
  EXPECT_STREQ(values[0].Text(), "0");
  EXPECT_STREQ(values[2].Text(), "BC_DXT1");

  // Listings reach both through the type's property slots; the stream type
  // lists the texture's names. Other types list nothing.
  TextureResourceType textureType;
  TextureStreamResourceType streamType(&textureType);
  GenericResourceType plain("Test", "Plain", 1, "plain");
  struct Case {
    const char* name;
    ResourceTypeInfo* type;
    void* data;
    std::vector<std::string> expectedValues;
  } cases[] = {
      {"texture", &textureType, header, {"16", "8", "BC_DXT1", "4"}},
      {"texture stream", &streamType, stream, {"0", "0", "BC_DXT1", "4"}},
  };
  for (const Case& c : cases) {
    oArray<oStringA> listed;
    c.type->WritePropertyNames(listed);
    ASSERT_EQ(listed.Count(), 4u) << c.name;
    for (uint32_t i = 0; i < 4; ++i) EXPECT_STREQ(listed[i].Text(), names[i]) << c.name;
    oArray<oStringA> got;
    got.Append(oStringA("kept"));
    ASSERT_TRUE(c.type->WritePropertyValues(c.data, got)) << c.name;
    ASSERT_EQ(got.Count(), 5u) << c.name;  // appended after what the list held
    EXPECT_STREQ(got[0].Text(), "kept");
    for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(std::string(got[i + 1].Text()), c.expectedValues[i]) << c.name;
  }
  // Shared by the refusals below, so the final count of zero covers all of them: a type that
  // returns false must not have appended anything first.
  oArray<oStringA> none;
  plain.WritePropertyNames(none);
  EXPECT_FALSE(plain.WritePropertyValues(header, none));
  header->kind = 2;  // fails its check: no values
  EXPECT_FALSE(static_cast<ResourceTypeInfo&>(textureType).WritePropertyValues(header, none));
  EXPECT_FALSE(static_cast<ResourceTypeInfo&>(streamType).WritePropertyValues(stream, none));
  EXPECT_EQ(none.Count(), 0u);
}

TEST_F(ResourceTypesTest, StreamHandlerRunsTheTextureLoaderOnTheNamedHeader) {
  TextureResourceType texture;
  TextureStreamResourceType streamType(&texture);
  TextureResourceHeader* header = Header(2);
  auto* stream = New<TextureStreamData>();
  stream->header = header;
  // No texture device: the base load builds nothing but marks nothing wrong;
  // a set beyond the count fails the step.
  std::unique_ptr<ResourceHandler> handler(streamType.Create("Hull", stream));
  ASSERT_NE(handler, nullptr);
  EXPECT_TRUE(handler->AllocateStep(0, 2));
  // The header has two sets, so 2 is the highest index accepted (it stands for no set) and 3 is
  // the first one refused.
  EXPECT_FALSE(handler->AllocateStep(0, 3));
  handler->FinaliseStep(1);
  // Finalising step 1 marks set 1 as resident in the header that the stream data names, even
  // though no texture was built.
  EXPECT_EQ(header->LevelSet(1)->resident, 1);
  // Bad header: the step fails.
  header->levelSetCount = 0;
  // Without any sets the header is invalid, so even index 0, which equals the count, is refused.
  EXPECT_FALSE(handler->AllocateStep(0, 0));
}

}  // namespace
