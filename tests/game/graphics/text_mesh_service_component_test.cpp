// The text mesh service: it waits for the graphics manager, initialises
// the builder from its data, makes the node over the shared buffers and
// offers the builder; deactivation takes the node and the GPU objects.
#include "game/graphics/text_mesh_service_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/graphics/text_mesh_item.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/lighting_environment.h"
#include "src/core/file/file_system.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/platform/thread.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3d/o3d_device_fixture.h"
#include "tests/engine/graphics/null_graphics_manager.h"
#include "tests/support/arena_data_block.h"

namespace text_mesh_service_component_test {
namespace {

// Fills the host parameter of the render manager; no scene is drawn in these tests.
class NoScenes final : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

// Both pointers start as null, so a test can first offer a graphics manager that has no render
// manager yet and fill it in later.
class Graphics final : public graphics_test::NullGraphicsManager {
 public:
  oFragmentRenderManager* GetFragmentRenderManager() const override { return manager; }
  // Only environment 0 exists, so a node that asked for another would end up without lighting.
  LightingEnvironment* GetLightingEnvironment(uint32_t which) const override { return which == 0 ? lighting : nullptr; }
  oFragmentRenderManager* manager = nullptr;
  LightingEnvironment* lighting = nullptr;
};

class TextMeshServiceTest : public o3d_test::DeviceTest {
 protected:
  void SetUp() override {
    DeviceTest::SetUp();
    ASSERT_TRUE(MakeDevice());
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
    effects = o3dxEffectSystem::Create(device, 65536);
    manager = std::make_unique<oFragmentRenderManager>(&host, device, effects, "Missing\\Effects.arc", 7, 24, 0x8000);
    // The fixture holds the one reference made here. The tests count on that: 2 while a node
    // lives, 1 once it has let go.
    lighting = new LightingEnvironment(manager.get());
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    data = std::make_unique<ArenaDataBlock>();
  }
  // The data block lies in the arena and goes before the arena stops. The lighting was built on
  // the render manager and is released before it.
  void TearDown() override {
    data.reset();
    ResourceArena::Stop();
    lighting->Release();
    manager.reset();
    if (effects != nullptr) effects->Release();
    oSymbolTable::ReleaseGlobal();
    oFileSystem::ShutDown();
    DeviceTest::TearDown();
  }
  // Copies the bit pattern, because the records are written as 32-bit words and a conversion would
  // change the value.
  static uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }
  // Records refer to each other by their offset in the arena and not by a full pointer, so each
  // address is turned into such an offset first.
  uint32_t Slot(const void* p) { return ResourceArena::Get()->OffsetOf(p); }
  // The record of one font ("StandInFont" → "StandInFont", "StandInGlyphs")
  // with a glyph capacity, and a kerning description of the pair "AV"
  // (-0.25, -0.5) and the character "v" (0.125), offset 0.5; each table's
  // count and slot as given when `words` overrides them (index: word).
  const TextMeshServiceRecord* Record(uint32_t capacity, const std::vector<std::pair<size_t, uint32_t>>& kerningWords,
                                      const std::vector<std::pair<size_t, uint32_t>>& recordWords) {
    const uint32_t* font =
        data->Words({data->Text("StandInFont"), data->Text("StandInFont"), data->Text("StandInGlyphs")});
    const uint32_t* pair = data->Words({data->Text("AV"), Bits(-0.25f), Bits(-0.5f)});
    const uint32_t* character = data->Words({data->Text("v"), Bits(0.125f)});
    // The words are the offset, then the slot and count of the pair table, then the slot and count
    // of the character table. Overriding word 1 thus moves the pair table, and word 4 changes the
    // character count.
    std::vector<uint32_t> kerning = {Bits(0.5f), Slot(pair), 1, Slot(character), 1};
    for (const auto& [index, word] : kerningWords) kerning[index] = word;
    const uint32_t* description = data->Words(kerning);
    // The words are the font table's slot, the font count, the glyph capacity and the slot of the
    // kerning description.
    std::vector<uint32_t> record = {Slot(font), 1, capacity, Slot(description)};
    for (const auto& [index, word] : recordWords) record[index] = word;
    return reinterpret_cast<const TextMeshServiceRecord*>(data->Words(record));
  }
  // The size has to be set before OnAttached, which reads the tables and refuses a block smaller
  // than the record.
  std::unique_ptr<TextMeshServiceComponent> Attached(const TextMeshServiceRecord* record) {
    auto component = std::make_unique<TextMeshServiceComponent>(nullptr, record);
    component->SetDataBytes(sizeof(TextMeshServiceRecord));
    component->OnAttached();
    return component;
  }

  NoScenes host;
  std::unique_ptr<ArenaDataBlock> data;
  o3dxEffectSystem* effects = nullptr;
  std::unique_ptr<oFragmentRenderManager> manager;
  LightingEnvironment* lighting = nullptr;
};

// Walks the whole life of the service: waiting, a failed Initialise that leaves no node, a
// successful one with the same component, use through its interface, and release.
TEST_F(TextMeshServiceTest, ItBuildsFromItsDataOnceTheRenderManagerIsThereAndReleasesOnDeactivation) {
  std::unique_ptr<TextMeshServiceComponent> made = Attached(Record(1024, {}, {}));
  TextMeshServiceComponent& component = *made;
  Graphics graphics;

  ReadinessReporter reporter(true);
  EXPECT_FALSE(component.ReadinessPhase1(reporter)) << "no graphics manager on the object";
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for interface IGraphicsManager that isn't bound");
  EXPECT_FALSE(component.Initialise(&graphics)) << "no fragment render manager yet";
  EXPECT_EQ(component.Node(), nullptr);

  graphics.manager = manager.get();
  graphics.lighting = lighting;
  ASSERT_TRUE(component.Initialise(&graphics));
  ASSERT_NE(component.Node(), nullptr);
  EXPECT_EQ(component.Builder().GlyphCapacity(), 1024u);
  // Each glyph takes six indices, two triangles of three, so a capacity of 1024 gives 6144.
  EXPECT_EQ(component.Builder().GlyphIndexBuffer()->Count(), 1024u * 6);
  EXPECT_EQ(component.Node()->GlyphIndices(), component.Builder().GlyphIndexBuffer()) << "the shared buffer";
  EXPECT_EQ(component.Node()->Lighting(), lighting);
  EXPECT_EQ(lighting->refCount, 2) << "the node holds lighting environment 0";
  // The pair is stored as "AV" and found with small letters, so case does not count. The plain
  // value is -0.25 + 0.5 = 0.25, and the flagged one in the next check is -0.5 + 0.5 = 0.
  EXPECT_FLOAT_EQ(component.Builder().KerningTable().Kerning('a', 'v', 0), 0.25f) << "the pair plus the offset";
  EXPECT_FLOAT_EQ(component.Builder().KerningTable().Kerning('A', 'V', 1), 0.0f) << "the flagged value";
  ASSERT_NE(component.Builder().KerningTable().CharacterValue('V'), nullptr);
  // The character's value is returned as stored, without the offset of 0.5 that is added to pairs.
  // It was entered as "v" and is found as 'V'.
  EXPECT_FLOAT_EQ(*component.Builder().KerningTable().CharacterValue('V'), 0.125f);
  // The font key is also found without regard to case.
  const StringTripleMap::Texts* font = component.Builder().Fonts().Find("standinfont");
  ASSERT_NE(font, nullptr);
  EXPECT_STREQ(font->second.Text(), "StandInGlyphs");

  // The builder as a service.
  ITextMeshBuilder& service = component;
  TextMeshItem item;
  item.font = "StandInFont";
  item.text = "STAND-IN";
  item.size = 1.0f;
  uint32_t slot = 0;
  TextMeshResult* result = service.Rebuild(&item, 1, &slot);
  ASSERT_NE(result, nullptr);
  EXPECT_EQ(slot, TextMeshSlot::Make(TextMeshDrawable::kSingle, 0, 0));
  // Eight characters with two triangles each make 16.
  EXPECT_EQ(static_cast<const SingleTextMesh*>(result->List(0)[0])->triangleCount, 16u);
  // The caller owns the result and has to release it, here before the service drops its buffers.
  result->Release();

  component.OnDeactivated();
  EXPECT_EQ(component.Node(), nullptr);
  EXPECT_EQ(component.Builder().GlyphIndexBuffer(), nullptr);
  EXPECT_EQ(lighting->refCount, 1);
}

// When the device closes the service lets every device object go while the
// device is still there, and builds nothing afterwards.
TEST_F(TextMeshServiceTest, TheDeviceClosingTakesTheNodeAndTheBuffersAndLeavesTheBuilderInert) {
  std::unique_ptr<TextMeshServiceComponent> component = Attached(Record(64, {}, {}));
  Graphics graphics;
  graphics.manager = manager.get();
  graphics.lighting = lighting;
  ASSERT_TRUE(component->Initialise(&graphics));
  // Counted while the node and the buffers exist, so that a lower number afterwards shows that
  // device objects were really released.
  const uint32_t live = recorder.LiveObjects();

  component->ReleaseDeviceObjects();
  EXPECT_EQ(component->Node(), nullptr);
  EXPECT_EQ(component->Builder().GlyphIndexBuffer(), nullptr);
  EXPECT_EQ(lighting->refCount, 1) << "the node let lighting environment 0 go";
  EXPECT_LT(recorder.LiveObjects(), live) << "the shared buffers were released";
  TextMeshItem item;
  item.font = "StandInFont";
  item.text = "STAND-IN";
  item.size = 1.0f;
  uint32_t slot = 0;
  EXPECT_EQ(component->Rebuild(&item, 1, &slot), nullptr) << "no renderer any more";
  // Deactivation may follow the release of the device objects and must cope with both node and
  // buffers being gone.
  component->OnDeactivated();  // nothing left to release
  EXPECT_EQ(component->Node(), nullptr);
}

// Tables from item data are read only when their records lie in the arena;
// texts only when they end within 256 bytes.
TEST_F(TextMeshServiceTest, ItsItemDataTablesAreReadOnlyInsideTheArena) {
  const std::string longName(300, 'x');
  // The first 256 bytes of this text hold no terminator, so a reader that stops at the limit never
  // finds its end.
  const uint32_t unterminated = data->Text(longName.c_str());
  const uint32_t far = 0x7FFFFF00u;
  struct Case {
    const char* what;
    std::vector<std::pair<size_t, uint32_t>> kerningWords;
    std::vector<std::pair<size_t, uint32_t>> recordWords;
    size_t fonts, pairs, characters;
    bool kerning;
  };
  // A bad table costs only itself: with the pair table outside, the font and the character still
  // load. A missing or misplaced kerning description takes both kerning tables with it. A
  // character record is two words, so 0x20000000 of them are exactly 2^32 bytes, which is zero in
  // 32-bit arithmetic; the range check must not wrap there.
  const Case cases[] = {
      {"whole", {}, {}, 1, 1, 1, true},
      {"no kerning description", {}, {{3, 0}}, 1, 0, 0, false},
      {"kerning description outside", {}, {{3, far}}, 1, 0, 0, false},
      {"font table outside", {}, {{0, far}}, 0, 1, 1, true},
      {"font count past the arena", {}, {{1, 0x10000000u}}, 0, 1, 1, true},
      {"pair table outside", {{1, far}}, {}, 1, 0, 1, true},
      {"character count past the arena", {{4, 0x20000000u}}, {}, 1, 1, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<TextMeshServiceComponent> component = Attached(Record(64, c.kerningWords, c.recordWords));
    const TextMeshServiceData& tables = component->Tables();
    EXPECT_EQ(tables.glyphCapacity, 64u);
    EXPECT_EQ(tables.fonts.size(), c.fonts);
    EXPECT_EQ(tables.hasKerning, c.kerning);
    EXPECT_EQ(tables.pairs.size(), c.pairs);
    EXPECT_EQ(tables.characters.size(), c.characters);
    if (c.kerning) {
      EXPECT_FLOAT_EQ(tables.kerning.offset, 0.5f);
      // The count follows what was really read: with the pair table outside it is 0, although the
      // record says 1.
      EXPECT_EQ(tables.kerning.pairCount, c.pairs);
    }
  }

  // A name without its end within 256 bytes is absent.
  const TextMeshServiceRecord* record = Record(64, {}, {});
  // The record is changed in place before a component attaches to it, since the tables are read at
  // that moment.
  auto* font = const_cast<TextMeshFontRecord*>(record->fonts.Get());
  font->name = Ptr32<const char>::FromOffset(unterminated);
  const std::unique_ptr<TextMeshServiceComponent> component = Attached(record);
  ASSERT_EQ(component->Tables().fonts.size(), 1u);
  // Only the bad text becomes null. The font entry stays in the list with its other names, so
  // users of the table must expect a null key.
  EXPECT_EQ(component->Tables().fonts[0].key, nullptr);
  EXPECT_STREQ(component->Tables().fonts[0].first, "StandInFont");

  // A data block shorter than the record gives nothing.
  TextMeshServiceComponent shorter(nullptr, record);
  // One byte too few is enough to refuse the whole record: even the capacity, which lies well
  // inside the block, stays 0.
  shorter.SetDataBytes(sizeof(TextMeshServiceRecord) - 1);
  shorter.OnAttached();
  EXPECT_TRUE(shorter.Tables().fonts.empty());
  EXPECT_EQ(shorter.Tables().glyphCapacity, 0u);
}

}  // namespace
}  // namespace text_mesh_service_component_test
