// The location's override environment: the two override textures its data
// names, loaded from a texture pack in the core resource node on the
// recording device, become one fixed record (texture A the first, B the
// second) that the override switch binds as the object map and takes back;
// with either texture unnamed or not loaded there is no record and the
// switch binds nothing.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/lighting_record.h"
#include "game/lighting/location_lighting_component.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_startup.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/symbol.h"
#include "src/core/texture_resources/texture_resource_types.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/support/temp_folder.h"
#include "tools/texturewriter/texture_writer.h"

namespace location_override_textures_test {
namespace {

// The fixture writes a small texture pack to a temporary folder, starts the resource system on it
// and pumps the queue until the pack is loaded. The test then takes a fresh
// LocationLightingComponent through readiness, two updates and shutdown for each pair of texture
// names. Those names live in the resource arena, and texts_ remembers them so that TearDown can
// free them while the resource system is still up. The global services must start before the
// device and pack work that uses them.
class LocationOverrideTexturesTest : public o3d_test::DeviceTest {
 protected:
  // A failed ASSERT leaves SetUp at once, and GoogleTest then skips the test body but still runs
  // TearDown.
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(temp_.Made());
    oSymbolTable::Acquire();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_TRUE(ResourceSystem::Init(64));
    ASSERT_TRUE(MakeDevice());
    // The texture types take the device, so they are registered after MakeDevice, and before the
    // pack starts loading so that its textures can be built.
    RegisterTextureResourceTypes(device);
    oStringA root;
    NormalisePath(root, oStringA((temp_.Path() + "/").c_str()));
    ResourceManager::Get()->rootFolder = root;
    // Two overrides of different sizes, so the record shows which is which.
    TextureWriterDesc first, second;
    first.name = "DuskOverrideA";
    first.format = o3dFormat_B8G8R8A8un_In32;
    first.levelSets = {{4, 4, 1}};
    second.name = "DuskOverrideB";
    second.format = o3dFormat_B8G8R8A8un_In32;
    second.levelSets = {{8, 8, 1}};
    PackWriterOutput out;
    std::string error;
    ASSERT_TRUE(WriteTexturePack({first, second}, out, &error)) << error;
    // The pack is written under the name "Textures" in the folder that became rootFolder above,
    // which is how Start finds it by that bare name.
    ASSERT_TRUE(out.WriteFiles(temp_.Path() + "/Textures"));
    ASSERT_TRUE(startup_.Start("Textures"));
    ASSERT_NE(startup_.BaseOverlay(), nullptr);
    // Loading advances only as the queue is processed. The loop runs while the state is 1 and
    // gives up after 1000 turns, so a stuck load fails the check below instead of hanging the run.
    for (int turn = 0; turn < 1000 && startup_.BaseOverlay()->GetLoadState() == 1; ++turn) {
      ResourceManager::Get()->ProcessQueue();
    }
    ASSERT_EQ(startup_.BaseOverlay()->GetLoadState(), 2);
  }
  void TearDown() override {
    // Stopping comes first and the queue is processed once more afterwards, while the resource
    // manager and the texture types still exist.
    startup_.Stop();
    ResourceManager::Get()->ProcessQueue();
    for (void* text : texts_) ResourceArena::Get()->Free(text);
    UnregisterTextureResourceTypes();
    ResourceSystem::Shutdown();
    oFileSystem::ShutDown();
    oSymbolTable::ReleaseGlobal();
    DeviceTest::TearDown();
  }
  // A text slot in the arena naming `name` (null leaves the slot empty).
  Ptr32<const char> Text(const char* name) {
    // Null and "" stay different cases: null gives a null slot, while "" gets a one-byte
    // allocation holding just the terminator.
    if (name == nullptr) return Ptr32<const char>();
    // The extra byte holds the terminator, so "DuskOverrideA" with its 13 characters takes 14
    // bytes.
    auto* text = static_cast<char*>(ResourceArena::Get()->Allocate(std::strlen(name) + 1, 1));
    std::memcpy(text, name, std::strlen(name) + 1);
    texts_.push_back(text);
    return Ptr32<const char>(text);
  }
  static uint32_t WidthOf(o3dDeviceObject* object) {
    // A missing texture reads as width 0, which fails a comparison with 4 or 8 without a null
    // access. The cast is unchecked, so callers must pass a texture.
    return object != nullptr ? static_cast<o3dTexture*>(object)->Width() : 0u;
  }

  test_support::TempFolder temp_{"location_override_"};
  ResourceStartup startup_;
  std::vector<void*> texts_;
};

TEST_F(LocationOverrideTexturesTest, BothLoadedOverridesMakeTheRecordTheSwitchBinds) {
  struct Case {
    const char* first;
    const char* second;
    bool record;
  } cases[] = {
      {"DuskOverrideA", "DuskOverrideB", true}, {"DuskOverrideA", nullptr, false}, {"DuskOverrideA", "", false},
      {"DuskOverrideA", "NotInThePack", false}, {nullptr, "DuskOverrideB", false}, {nullptr, nullptr, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.first != nullptr ? c.first : "(none)") + " / " +
                 (c.second != nullptr ? c.second : "(none)"));
    LocationLightingData data{};
    data.maxStarLights = 1;
    data.overrideTextures[0] = Text(c.first);
    data.overrideTextures[1] = Text(c.second);
    // The component is given a pointer to data, which is declared first and therefore outlives it.
    LocationLightingComponent component(nullptr, &data);
    component.SetDataBytes(sizeof(data));
    ReadinessReporter reporter;
    // Readiness must succeed in every row: an unnamed or unknown texture means no record, not an
    // endless wait.
    ASSERT_TRUE(component.ReadinessPhase1(reporter));
    LightingRecord* record = component.OverrideRecord();
    ASSERT_EQ(record != nullptr, c.record);
    EXPECT_EQ(component.BoundObjectMap(), nullptr) << "the override waits for its switch";
    if (record != nullptr) {
      EXPECT_EQ(WidthOf(record->textureA), 4u) << "texture A is the first override";
      EXPECT_EQ(WidthOf(record->textureB), 8u) << "texture B is the second";
      EXPECT_EQ(record->modeA, 1);
      EXPECT_EQ(record->modeB, 1);
    }
    float dt = 0.1f;
    // Setting the wish binds nothing yet; the next Update acts on it.
    component.SetOverrideWanted(1);
    component.Update(dt);
    // Where no record was made, record is null, so this one comparison also proves that the switch
    // leaves the object map unbound.
    EXPECT_EQ(component.BoundObjectMap(), record) << "the switch binds the record (or nothing)";
    component.SetOverrideWanted(0);
    component.Update(dt);
    EXPECT_EQ(component.BoundObjectMap(), nullptr) << "switched off, the empty object slot is bound again";
    // After this phase the record pointer taken above must not be followed, since the component
    // has let its record go.
    EXPECT_TRUE(component.ReadinessPhase3(reporter));
    EXPECT_EQ(component.OverrideRecord(), nullptr) << "shutdown lets the record go";
  }
}

}  // namespace
}  // namespace location_override_textures_test
