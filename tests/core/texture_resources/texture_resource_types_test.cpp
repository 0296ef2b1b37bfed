// The device layer's resource types: registration, memory and property
// reports, and the stream type's handler over the header its data names.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "src/core/o3d/o3d_format.h"
#include "src/core/resource/resource_handler.h"
#include "src/core/resource/resource_system.h"
#include "src/core/texture_resources/texture_resource_header.h"
#include "src/core/texture_resources/texture_resource_types.h"

namespace {

class ResourceTypesTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(ResourceSystem::Init(64)); }
  void TearDown() override { ResourceSystem::Shutdown(); }
  template <class T>
  T* New(size_t count = 1) {
    void* p = ResourceArena::Get()->Allocate(sizeof(T) * count);
    std::memset(p, 0, sizeof(T) * count);
    return static_cast<T*>(p);
  }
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
  static uint32_t Key(const char* type, const char* tag, uint32_t version) {
    return ResourceTypeInfo::TypeKey("OMNIX", type, tag, version);
  }
};

TEST_F(ResourceTypesTest, RegistrationsEnterAndLeaveTheTypeMap) {
  RegisterTextureResourceTypes(nullptr);
  RegisterParticleResourceType();
  RegisterTextResourceType();
  struct Case {
    const char* type;
    const char* tag;
    uint32_t version;
  } cases[] = {{"Texture", "tex", 5}, {"TextureStream", "texturestream", 5}, {"Text", "txt", 1},
               {"Particle", "particleeffect", 30}};
  for (const Case& c : cases) EXPECT_NE(ResourceTypeInfo::FindByKey(Key(c.type, c.tag, c.version)), nullptr) << c.type;
  UnregisterTextureResourceTypes();
  UnregisterParticleResourceType();
  UnregisterTextResourceType();
  for (const Case& c : cases) EXPECT_EQ(ResourceTypeInfo::FindByKey(Key(c.type, c.tag, c.version)), nullptr) << c.type;
}

TEST_F(ResourceTypesTest, TextIsCreatedOnlyWhenNoneExists) {
  auto existing = std::make_unique<GenericResourceType>("OMNIX", "Text", 1, "txt");
  RegisterTextResourceType();
  UnregisterTextResourceType();  // had nothing of its own to destroy
  EXPECT_EQ(ResourceTypeInfo::FindByKey(Key("Text", "txt", 1)), existing.get());
}

TEST_F(ResourceTypesTest, MemoryReports) {
  auto text = [&](uint16_t length) {
    auto* t = New<uint16_t>(40);
    t[0] = length;
    return t;
  };
  TextureResourceHeader* header = Header(3);
  auto* stream = New<TextureStreamData>();
  stream->header = header;
  struct Case {
    const char* name;
    bool (*report)(const void*, ResourceMemoryUse*);
    const void* data;
    ResourceMemoryUse expected;
  } cases[] = {
      {"wide text of 5", TextResourceType::MemoryUse, text(0x8005), {0, 12}},
      {"narrow text of 5", TextResourceType::MemoryUse, text(5), {0, 7}},
      {"texture of 3 sets", TextureResourceType::MemoryUse, header, {0, 98}},
      {"texture stream", TextureStreamResourceType::MemoryUse, stream, {0, 4}},
      {"particle", ParticleResourceType::MemoryUse, nullptr, {0, 124}},
  };
  for (const Case& c : cases) {
    ResourceMemoryUse use{99, 99};
    EXPECT_TRUE(c.report(c.data, &use)) << c.name;
    EXPECT_EQ(use.gpuBytes, c.expected.gpuBytes) << c.name;
    EXPECT_EQ(use.cpuBytes, c.expected.cpuBytes) << c.name;
  }
  // Unchecked or missing data reports nothing.
  ResourceMemoryUse use{};
  header->kind = 2;
  EXPECT_FALSE(TextureResourceType::MemoryUse(header, &use));
  EXPECT_FALSE(TextureStreamResourceType::MemoryUse(stream, &use));
  EXPECT_FALSE(TextResourceType::MemoryUse(nullptr, &use));
}

TEST_F(ResourceTypesTest, PropertiesNameTheLastLevelSet) {
  TextureResourceHeader* header = Header(3);
  oStringA values[4];
  ASSERT_TRUE(TextureResourceType::PropertyValues(header, values));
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
  EXPECT_FALSE(handler->AllocateStep(0, 3));
  handler->FinaliseStep(1);
  EXPECT_EQ(header->LevelSet(1)->resident, 1);
  // Bad header: the step fails.
  header->levelSetCount = 0;
  EXPECT_FALSE(handler->AllocateStep(0, 0));
}

}  // namespace
