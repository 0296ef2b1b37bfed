// The text mesh builder's shared buffers, font map and kerning table, and
// the text-mesh node's three drawing steps: which pass draws which entries,
// how often effects are applied and prepare callbacks run, and the draws
// the recording device sees.
#include <gtest/gtest.h>

#include <cmath>
#include <list>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/graphics_log.h"
#include "engine/graphics/letter_keyed_map.h"
#include "engine/graphics/string_triple_map.h"
#include "engine/graphics/text_mesh_bounds.h"
#include "engine/graphics/text_mesh_builder.h"
#include "engine/graphics/text_mesh_item.h"
#include "engine/graphics/text_mesh_node.h"
#include "engine/graphics/text_mesh_objects.h"
#include "engine/renderer/fragment_render_host.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/pass_kind.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_item.h"
#include "engine/renderer/render_layer.h"
#include "src/core/file/file_system.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect_system.h"
#include "src/core/platform/thread.h"
#include "src/core/text/symbol.h"
#include "tests/core/o3dx/o3dx_fixture.h"

namespace text_mesh_test {
namespace {

// The fragment render manager is built with a host; this one ignores the scene callback.
class NoScenes : public FragmentRenderHost {
 public:
  void SceneCallback(FragmentScene*) override {}
};

// An item that draws nothing itself. Draw entries refer to it, and the tests use it for its
// identity, same item or another, and for its layer number.
class PlainItem final : public RenderItem {
 public:
  PlainItem() : RenderItem(nullptr) {}
  void BeginDraw(RenderContext*) override {}
  void Draw(RenderContext*) override {}
};

// The log observer is a free function, so it reaches the running test's log through this pointer.
// It is null outside a test, and the observer then drops the text.
std::vector<std::string>* g_log = nullptr;
void CollectLog(const oStringA& text, void*) {
  if (g_log != nullptr) g_log->push_back(text.Text());
}

// A device, its effect system and a fragment render manager, with a pass
// kind of eight passes (layers 0 to 7).
class TextMeshTest : public o3dx_test::EffectTest {
 protected:
  // The device and effect system come from the base class and must exist before the manager is
  // built on them. The pass kind then takes the manager, and the passes take the pass kind.
  void SetUp() override {
    EffectTest::SetUp();
    ASSERT_TRUE(oFileSystem::StartUp(true));
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_TRUE(ThreadRegistry::RegisterCurrent(-1));
    manager = std::make_unique<oFragmentRenderManager>(&host, device, effects, "Missing\\Effects.arc", 7, 24, 0x8000);
    const char* const names[] = {"T"};
    passKind = std::make_unique<PassKind>(manager.get(), "Text", 0, 8, 1, names, 1);
    // The position in the vector equals the pass number, which lets the tests write passes[5] for
    // pass 5.
    for (uint32_t i = 0; i < 8; ++i) {
      passes.push_back(std::make_unique<RenderLayer>(passKind.get(), "pass", i, i, false));
    }
    g_log = &log;
    SetGraphicsLogObserver(CollectLog, nullptr);
  }
  // Undoes SetUp from the end. The observer goes first, so nothing logged during the teardown
  // reaches the log. Passes, pass kind and manager follow in that order, because each was made
  // with a pointer to the next.
  void TearDown() override {
    SetGraphicsLogObserver(nullptr, nullptr);
    g_log = nullptr;
    passes.clear();
    passKind.reset();
    manager.reset();
    oSymbolTable::ReleaseGlobal();
    oFileSystem::ShutDown();
    EffectTest::TearDown();
  }
  // The 16-bit values of an index buffer, read back.
  static std::vector<uint16_t> Indices(o3dIndexBuffer* buffer) {
    std::vector<uint16_t> out;
    // A missing buffer or a failed lock gives an empty list, so the comparison in the test fails
    // instead of the read crashing.
    if (buffer == nullptr) return out;
    const auto* p = static_cast<const uint16_t*>(buffer->Lock(0, buffer->Count(), 0));
    if (p == nullptr) return out;
    // Copied out while the buffer is locked, since the pointer must not be used after the unlock.
    out.assign(p, p + buffer->Count());
    o3dStreamBuffer::Unlock(buffer, 0);
    return out;
  }

  // Declared before the manager, which gets its address, so that it is destroyed after it.
  NoScenes host;
  std::unique_ptr<oFragmentRenderManager> manager;
  std::unique_ptr<PassKind> passKind;
  std::vector<std::unique_ptr<RenderLayer>> passes;
  std::vector<std::string> log;
};

TEST_F(TextMeshTest, InitMakesTheLayoutsTheGlyphQuadIndicesAndTheCube) {
  TextMeshBuilder builder;
  const StringTriple fonts[] = {{"StandInFont", "StandInFont", "StandInGlyphs"}};
  TextMeshBuilderDescription description;
  description.renderer = manager.get();
  description.fonts = fonts;
  description.fontCount = 1;
  // Two glyphs are enough to show both the index pattern and its step from one glyph to the next.
  description.glyphCapacity = 2;
  builder.Init(description);

  // Each glyph has four vertices and two triangles, 0 1 3 and 3 1 2, and the next glyph adds 4 to
  // every index. A capacity of 2 thus gives 12 indices that end at vertex 7.
  EXPECT_EQ(Indices(builder.GlyphIndexBuffer()), (std::vector<uint16_t>{0, 1, 3, 3, 1, 2, 4, 5, 7, 7, 5, 6}));
  EXPECT_EQ(Indices(builder.CubeIndexBuffer()),
            std::vector<uint16_t>(std::begin(TextMeshBuilder::kCubeIndices), std::end(TextMeshBuilder::kCubeIndices)));
  EXPECT_EQ(TextMeshBuilder::kCubeIndices[0], 0);
  EXPECT_EQ(TextMeshBuilder::kCubeIndices[35], 7);
  ASSERT_NE(builder.CubeVertexBuffer(), nullptr);
  {
    const auto* v = static_cast<const float*>(builder.CubeVertexBuffer()->Lock(0, 8, 0));
    ASSERT_NE(v, nullptr);
    // The corners of a cube from -1 to 1 on each axis, first the four with y = -1 and then the
    // four with y = 1. The cube's index table refers to them by these positions, so their order
    // matters.
    const float expected[8][3] = {{-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1},
                                  {-1, 1, -1},  {-1, 1, 1},  {1, 1, 1},  {1, 1, -1}};
    for (int i = 0; i < 8; ++i) {
      // A vertex is three tightly packed floats, matching the stride of 12 expected of the cube
      // layout, so corner i starts at float i * 3.
      for (int k = 0; k < 3; ++k) EXPECT_EQ(v[i * 3 + k], expected[i][k]) << i << "," << k;
    }
    o3dStreamBuffer::Unlock(builder.CubeVertexBuffer(), 0);
  }
  struct Layout {
    const char* what;
    o3dVertexDeclaration* layout;
    uint32_t stride, stream, elements;
    const char* firstSemantic;
  };
  // The per-glyph records have stream 2 and the three vertex layouts stream 1, so cube corners and
  // glyph records do not share a stream in an instanced draw.
  const Layout layouts[] = {
      {"single-mesh glyphs", builder.SingleLayout(), 20, 1, 2, "POSITION"},
      {"batched glyphs", builder.BatchedLayout(), 24, 1, 2, "POSITION"},
      {"instanced glyph records", builder.InstancedLayout(), 40, 2, 3, "CUBESCALETRINDEX"},
      {"cube", builder.CubeLayout(), 12, 1, 1, "POSITION"},
  };
  for (const Layout& l : layouts) {
    SCOPED_TRACE(l.what);
    ASSERT_NE(l.layout, nullptr);
    EXPECT_EQ(l.layout->Stride(), l.stride);
    EXPECT_EQ(l.layout->Stream(), l.stream);
    ASSERT_EQ(l.layout->ElementCount(), l.elements);
    EXPECT_STRCASEEQ(l.layout->GetElement(0).semantic, l.firstSemantic);
  }
  EXPECT_GT(builder.ChargedBytes(), 0u);
  EXPECT_EQ(device->ResourceCreationLevel(), 0) << "raised only while the buffers are made";
  ASSERT_NE(builder.Fonts().Find("standinfont"), nullptr) << "font names without regard to case";
  EXPECT_STREQ(builder.Fonts().Find("StandInFont")->second.Text(), "StandInGlyphs");
  // An ordinary initialisation reports nothing, so a line in the log means something was refused
  // or adjusted.
  EXPECT_TRUE(log.empty());

  // ReleaseBuffers clears the seven objects; the charges stay.
  const uint64_t charged = builder.ChargedBytes();
  // The builder is still alive here: its buffers can be released by themselves, after which the
  // accessors give null.
  builder.ReleaseBuffers();
  EXPECT_EQ(builder.GlyphIndexBuffer(), nullptr);
  EXPECT_EQ(builder.CubeVertexBuffer(), nullptr);
  EXPECT_EQ(builder.CubeIndexBuffer(), nullptr);
  EXPECT_EQ(builder.SingleLayout(), nullptr);
  EXPECT_EQ(builder.CubeLayout(), nullptr);
  EXPECT_EQ(builder.ChargedBytes(), charged);
}

TEST_F(TextMeshTest, AnInitAgainReplacesTheBuffersAndACapacityAbove16384IsClamped) {
  TextMeshBuilder builder;
  TextMeshBuilderDescription description;
  description.renderer = manager.get();
  description.glyphCapacity = 4;
  builder.Init(description);
  // The device's object count after one initialisation. An equal count after the second shows that
  // the old set was not kept next to the new one.
  const uint32_t live = recorder.LiveObjects();
  builder.Init(description);
  EXPECT_EQ(recorder.LiveObjects(), live) << "the first initialisation's objects were released";

  description.glyphCapacity = 20000;
  builder.Init(description);
  // The limit follows from the 16-bit indices: 16384 glyphs of four vertices are 65536 vertices,
  // numbered 0 to 65535.
  EXPECT_EQ(builder.GlyphCapacity(), TextMeshBuilder::kMaxGlyphCapacity);
  // Exactly one line, so the two initialisations with a capacity of 4 logged nothing and the third
  // reported the number it was given.
  ASSERT_EQ(log.size(), 1u);
  EXPECT_NE(log[0].find("20000"), std::string::npos) << log[0];
  const std::vector<uint16_t> indices = Indices(builder.GlyphIndexBuffer());
  ASSERT_EQ(indices.size(), 16384u * 6);
  // The last glyph's four vertices end at index 65535: no wrap-around.
  EXPECT_EQ(std::vector<uint16_t>(indices.end() - 6, indices.end()),
            (std::vector<uint16_t>{65532, 65533, 65535, 65535, 65533, 65534}));
}

TEST(LetterKeyedMapTest, PairsFoldCaseOneCharacterTextsAreDefaultsAndBadTextsAreSkipped) {
  // The two numbers of a pair are its values for flag 0 and flag 1. The one-character "v" is a
  // default for any first character followed by v. "tO" names the same pair as "To" and comes
  // later, so its values win.
  const KerningPair pairs[] = {{"AV", -0.25f, -0.5f}, {"v", -0.125f, 0.0f}, {"ABC", 9.0f, 9.0f},   {"", 9.0f, 9.0f},
                               {nullptr, 9.0f, 9.0f}, {"To", 0.5f, 0.75f},  {"tO", 0.375f, 0.625f}};
  // Only "Q" is exactly one character long; the other three entries are skipped and not cut down
  // to fit.
  const KerningCharacter characters[] = {{"Q", 2.0f}, {"xy", 9.0f}, {nullptr, 9.0f}, {"", 9.0f}};
  KerningDescription description;
  // Added to every lookup, also where no pair is found: A followed by B gives just 0.0625.
  description.offset = 0.0625f;
  description.pairs = pairs;
  description.pairCount = 7;
  description.characters = characters;
  description.characterCount = 4;
  LetterKeyedMap map;
  map.Fill(description);
  EXPECT_EQ(map.PairCount(), 6u) << "AV, the default of v and To (replaced by tO), each twice";
  struct Case {
    char first, second;
    uint32_t flag;
    float value;
  };
  // A pair of its own goes before the default: A and V give -0.25 + 0.0625 = -0.1875, while x and
  // v fall back to the default, -0.125 + 0.0625 = -0.0625. Letter case in the lookup makes no
  // difference, only the flag selects the value.
  const Case cases[] = {
      {'A', 'V', 0, -0.25f + 0.0625f},  {'a', 'v', 0, -0.25f + 0.0625f}, {'a', 'V', 1, -0.5f + 0.0625f},
      {'x', 'v', 0, -0.125f + 0.0625f}, {'x', 'V', 1, 0.0f + 0.0625f},   {'t', 'o', 0, 0.375f + 0.0625f},
      {'T', 'O', 1, 0.625f + 0.0625f},  {'A', 'B', 0, 0.0625f},          {'A', 'b', 1, 0.0625f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE((std::string(1, c.first) + c.second) + (c.flag != 0 ? " flag" : ""));
    EXPECT_FLOAT_EQ(map.Kerning(static_cast<uint8_t>(c.first), static_cast<uint8_t>(c.second), c.flag), c.value);
  }
  ASSERT_NE(map.CharacterValue('q'), nullptr);
  EXPECT_EQ(*map.CharacterValue('q'), 2.0f);
  EXPECT_EQ(map.CharacterCount(), 1u);

  // A second fill replaces both maps.
  map.Fill(KerningDescription{});
  EXPECT_EQ(map.PairCount(), 0u);
  EXPECT_EQ(map.CharacterCount(), 0u);
  // Zero and not 0.0625: the offset is replaced along with the pairs.
  EXPECT_EQ(map.Kerning('A', 'V', 0), 0.0f);
}

TEST(StringTripleMapTest, KeysAreFoundWithoutRegardToCaseAndALaterTripleReplaces) {
  // Two spellings of one key and one null key, so the three triples make two entries. The null
  // third text in the middle is stored as an empty string.
  const StringTriple table[] = {{"Font", "a", "b"}, {nullptr, "c", nullptr}, {"FONT", "d", "e"}};
  StringTripleMap map;
  map.Fill(table, 3);
  EXPECT_EQ(map.Size(), 2u);
  ASSERT_NE(map.Find("font"), nullptr);
  EXPECT_STREQ(map.Find("font")->first.Text(), "d");
  ASSERT_NE(map.Find(""), nullptr) << "a null key is the empty string";
  EXPECT_STREQ(map.Find(nullptr)->first.Text(), "c");
  EXPECT_STREQ(map.Find("")->second.Text(), "");
  EXPECT_EQ(map.Find("other"), nullptr);
  // A null table is ignored whatever count comes with it, and the entries already there stay.
  map.Fill(nullptr, 5);
  EXPECT_EQ(map.Size(), 2u);
}

// A node that counts its effect applies and can be told to fail the first
// few.
class CountingNode final : public TextMeshNode {
 public:
  using TextMeshNode::TextMeshNode;
  // Counts attempts, failed ones included, before it decides the outcome. A forced failure returns
  // without reaching the real apply; afterwards calls go through to the base class so that drawing
  // works as usual.
  bool ApplyEffect(const TextMeshMaterialEntry& material) override {
    ++applies;
    if (failures > 0) {
      --failures;
      return false;
    }
    return TextMeshNode::ApplyEffect(material);
  }
  int applies = 0;
  int failures = 0;
};

struct PrepareCounter {
  int calls = 0;
  void* second = nullptr;
  // The callback has no object of its own: the first argument carries the counter, and the second
  // is only kept for the test to compare.
  static void Prepare(void* self, void* second) {
    auto* counter = static_cast<PrepareCounter*>(self);
    ++counter->calls;
    counter->second = second;
  }
};

// The builder's shared buffers, a node over them with an effect that has
// room for two item transforms, the render-thread context with its record,
// and makers of drawables and draw entries.
class TextMeshDrawTest : public TextMeshTest {
 protected:
  void SetUp() override {
    TextMeshTest::SetUp();
    o3dx_test::EffectDescription description = o3dx_test::SimpleEffect("TextMeshStandIn");
    // The node finds its transform array by this parameter name, so it must be in the description
    // before the effect is loaded. The last number is the array's length, two matrices.
    description.params.push_back(o3dx_test::Param(TextMeshNode::kTransformsParameter, 8, 4, 4, 2));
    effect = LoadOne(description);
    ASSERT_NE(effect, nullptr);
    TextMeshBuilderDescription init;
    init.renderer = manager.get();
    init.glyphCapacity = 64;
    builder.Init(init);
    // The node draws from the builder's own index and cube buffers, so the builder has to be
    // initialised first.
    node = std::make_unique<CountingNode>(nullptr, builder.GlyphIndexBuffer(), builder.CubeVertexBuffer(),
                                          builder.CubeIndexBuffer(), effect);
    renderContext = std::make_unique<RenderContext>(manager.get(), device, true, 0);
    // The cursors and submissions of a context live in this record, so it is made before any test
    // sets cursors or renders.
    ASSERT_NE(node->CreateContextRecord(renderContext.get()), nullptr);
  }
  // The node and the context go before the drawables and shared buffers they work with. Releasing
  // a drawable gives up the fixture's reference; one that a test still held elsewhere would keep
  // it alive.
  void TearDown() override {
    node.reset();
    renderContext.reset();
    for (TextMeshDrawable* d : drawables) d->Release();
    drawables.clear();
    builder.ReleaseBuffers();
    TextMeshTest::TearDown();
  }
  // Four vertices and two triangles a glyph. A draw takes three indices a triangle, so the glyph
  // count can be read from the recorded call: Single(3) draws 18 indices.
  SingleTextMesh* Single(uint32_t glyphs) {
    o3dVertexBuffer* buffer = device->CreateVertexBuffer(builder.SingleLayout(), 4 * glyphs, 0);
    auto* mesh = new SingleTextMesh(TextBounds{0, 0, 1, 1}, buffer, 2 * glyphs, nullptr);
    // A new mesh starts with a transform that is not a number, so it gets a usable one here.
    mesh->transform = oMatrix44::Identity();
    drawables.push_back(mesh);
    return mesh;
  }
  // The fourth constructor argument depends on the kind: an instanced batch has one record a glyph
  // and passes the glyph count, a quad batch has four vertices a glyph and passes the triangle
  // count. For 5 glyphs that is 5 or 10.
  TextMeshBatch* Batch(bool instanced, uint32_t glyphs, uint32_t labels = 1) {
    o3dVertexBuffer* buffer = instanced ? device->CreateVertexBuffer(builder.InstancedLayout(), glyphs, 0)
                                        : device->CreateVertexBuffer(builder.BatchedLayout(), 4 * glyphs, 0);
    oArray<TextBounds> bounds;
    auto* batch = new TextMeshBatch(instanced, std::move(bounds), buffer, instanced ? glyphs : 2 * glyphs, nullptr);
    // One transform a label. Tests with several labels must stay within the two matrices the
    // effect has room for.
    for (uint32_t i = 0; i < labels; ++i) batch->transforms.Append(oMatrix44::Identity());
    drawables.push_back(batch);
    return batch;
  }
  TextMeshMaterialEntry* Material(uint32_t pass, PrepareCounter* counter = nullptr) {
    auto entry = std::make_unique<TextMeshMaterialEntry>();
    entry->effect = effect;
    entry->pass = passes[pass].get();
    if (counter != nullptr) {
      entry->prepare = PrepareCounter::Prepare;
      entry->prepareArguments[0] = counter;
      // The address of the vector serves as a recognisable second argument; the callback does not
      // read through it.
      entry->prepareArguments[1] = &materials;
    }
    // Entries are held by pointer, so the address handed out stays valid when the vector grows.
    materials.push_back(std::move(entry));
    return materials.back().get();
  }
  // A list of entries, linked in the order given.
  TextMeshDrawEntry* List(std::vector<TextMeshDrawEntry> given) {
    // The entries are moved to their final place before they are linked. The outer container is a
    // std::list, whose elements do not move when another is added, so the next pointers of earlier
    // lists stay valid.
    lists.emplace_back(std::move(given));
    std::vector<TextMeshDrawEntry>& list = lists.back();
    for (size_t i = 0; i + 1 < list.size(); ++i) list[i].next = &list[i + 1];
    return list.empty() ? nullptr : &list[0];
  }
  // Renders one pass and returns only the draw calls recorded since the mark. Rendering moves the
  // cursors, so asking twice for the same pass is not the same as asking once.
  std::vector<std::string> DrawsOfPass(uint32_t pass) {
    const uint64_t mark = recorder.Mark();
    node->Render(renderContext.get(), *passes[pass]);
    return recorder.Texts(mark, {sd3d::Call::DrawIndexed, sd3d::Call::DrawIndexedInstanced});
  }

  o3dxEffect* effect = nullptr;
  TextMeshBuilder builder;
  std::unique_ptr<CountingNode> node;
  std::unique_ptr<RenderContext> renderContext;
  std::vector<TextMeshDrawable*> drawables;
  std::vector<std::unique_ptr<TextMeshMaterialEntry>> materials;
  std::list<std::vector<TextMeshDrawEntry>> lists;
  PlainItem item;
  PlainItem otherItem;
};

TEST_F(TextMeshDrawTest, EachPassDrawsTheRunOfItsEntriesAndPassesOverEarlierOnes) {
  struct Case {
    const char* what;
    std::vector<uint32_t> drawn;
    std::vector<std::vector<std::string>> draws;  // per drawn pass
  };
  // The four entries have 1, 2, 3 and 4 glyphs at six indices each, so the index count alone tells
  // which entry was drawn.
  const std::string p2 = "DrawIndexed(6, 0, 0)", p5a = "DrawIndexed(12, 0, 0)", p5b = "DrawIndexed(18, 0, 0)",
                    p7 = "DrawIndexed(24, 0, 0)";
  // The list is in ascending pass order and each pass goes on from where the cursor stands. Pass 5
  // without a pass 2 before it steps over the entry of pass 2. After pass 7 the cursor is at the
  // end, so pass 5 then draws nothing.
  const Case cases[] = {
      {"passes 0 to 7", {0, 1, 2, 3, 4, 5, 6, 7}, {{}, {}, {p2}, {}, {}, {p5a, p5b}, {}, {p7}}},
      {"only passes 5 and 7", {5, 7}, {{p5a, p5b}, {p7}}},
      {"pass 7 first: the later passes find the cursor past them", {7, 5}, {{p7}, {}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TextMeshMaterialEntry* m5 = Material(5);
    TextMeshDrawEntry* singles = List({{Single(1), Material(2), &item},
                                       {Single(2), m5, &item},
                                       {Single(3), m5, &item},
                                       {Single(4), Material(7), &item}});
    // Sets the cursors to the head of the new list, so a case does not start where the one before
    // it stopped.
    node->SetCursors(renderContext.get(), singles, nullptr, nullptr);
    for (size_t i = 0; i < c.drawn.size(); ++i) {
      SCOPED_TRACE(c.drawn[i]);
      EXPECT_EQ(DrawsOfPass(c.drawn[i]), c.draws[i]);
    }
  }
}

TEST_F(TextMeshDrawTest, EffectsAreAppliedAgainOnlyWhereTheStepSaysAndPrepareRunsOncePerMaterial) {
  enum Kind { kSingles, kQuads, kInstanced };
  struct Case {
    const char* what;
    Kind kind;
    bool sameMaterial;
    bool sameItem;
    int failures;
    int applies, prepares, draws;
  };
  // Singles are applied again when the material or the item changes, or when the last apply
  // failed; batches are applied for each entry. A failed apply loses that entry's draw but does
  // not stop the run: with one forced failure there are two attempts and one draw. Prepare still
  // runs once for the shared material.
  const Case cases[] = {
      {"singles, one material, one item", kSingles, true, true, 0, 1, 1, 2},
      {"singles, one material, two items", kSingles, true, false, 0, 2, 1, 2},
      {"singles, two materials", kSingles, false, true, 0, 2, 2, 2},
      {"singles, the first apply fails", kSingles, true, true, 1, 2, 1, 1},
      {"quad batches, one material, one item", kQuads, true, true, 0, 2, 1, 2},
      {"quad batches, the first apply fails", kQuads, true, true, 1, 2, 1, 1},
      {"instanced batches, one material, one item", kInstanced, true, true, 0, 2, 1, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PrepareCounter counter;
    TextMeshMaterialEntry* first = Material(3, &counter);
    TextMeshMaterialEntry* second = c.sameMaterial ? first : Material(3, &counter);
    // Gives the common base type for all three kinds, so the rest of the case is the same
    // whichever step is tested.
    auto drawable = [&](uint32_t glyphs) -> TextMeshDrawable* {
      return c.kind == kSingles ? static_cast<TextMeshDrawable*>(Single(glyphs)) : Batch(c.kind == kInstanced, glyphs);
    };
    TextMeshDrawEntry* list =
        List({{drawable(1), first, &item}, {drawable(2), second, c.sameItem ? &item : &otherItem}});
    // The list goes to the one step under test and the other two get null, so every apply and draw
    // counted belongs to that step.
    node->SetCursors(renderContext.get(), c.kind == kSingles ? list : nullptr, c.kind == kQuads ? list : nullptr,
                     c.kind == kInstanced ? list : nullptr);
    // The node is shared by all the cases, so its counter starts again here.
    node->applies = 0;
    node->failures = c.failures;
    // This call does the rendering; the counters checked below are read after it.
    EXPECT_EQ(DrawsOfPass(3).size(), static_cast<size_t>(c.draws));
    EXPECT_EQ(node->applies, c.applies);
    EXPECT_EQ(counter.calls, c.prepares);
    EXPECT_EQ(counter.second, &materials) << "the entry's second argument";
  }
}

TEST_F(TextMeshDrawTest, BatchesDrawTheirTrianglesOrInstancedCubesWithTheirItemTransforms) {
  TextMeshBatch* quads = Batch(false, 5, 2);
  // Only the second transform is changed, so the check also shows that each label's matrix lands
  // in its own place in the array.
  quads->transforms[1].translation = oVector4(7.0f, 8.0f, 9.0f, 1.0f);
  // The 99 must not reach the effect: the fourth value of a row is replaced on the way.
  quads->transforms[1].rows[0] = oVector4(1.0f, 2.0f, 3.0f, 99.0f);
  TextMeshBatch* cubes = Batch(true, 9);
  // A number other than the pass, so the layer found in the context afterwards can only come from
  // the item.
  item.layerOrdinal = 6;
  node->SetCursors(renderContext.get(), nullptr, List({{quads, Material(4), &item}}),
                   List({{cubes, Material(4), &item}}));
  const uint64_t mark = recorder.Mark();
  node->Render(renderContext.get(), *passes[4]);
  EXPECT_EQ(recorder.Texts(mark, {sd3d::Call::DrawIndexed, sd3d::Call::DrawIndexedInstanced}),
            (std::vector<std::string>{"DrawIndexed(30, 0, 0)", "DrawIndexedInstanced(36, 9, 0, 0, 0)"}))
      << "10 triangles of five glyphs; 12 cube triangles, one instance a glyph";

  // The second transform of the quad batch, transposed, with the fourth
  // column (0, 0, 0, 1) whatever the rows' fourth values.
  const o3dxEffectParam* param = effect->FindParameter(TextMeshNode::kTransformsParameter);
  ASSERT_NE(param, nullptr);
  // Reads the parameter back from the effect's own memory: the handle holds both the bank and the
  // offset within it.
  const auto* m = reinterpret_cast<const float*>(effect->Bank(HandleBank(param->handle)) + HandleOffset(param->handle));
  // Each line holds one component of the three rows and the translation. The first is the x values
  // 1, 0, 0 and 7, the second the y values 2, 1, 0 and 8; the last is fixed.
  const float second[16] = {1, 0, 0, 7, 2, 1, 0, 8, 3, 0, 1, 9, 0, 0, 0, 1};
  // A matrix is 16 floats, so the second one starts at m[16].
  for (int i = 0; i < 16; ++i) EXPECT_EQ(m[16 + i], second[i]) << i;

  float values[4];
  renderContext->quadDrawValues[1].Store(values);
  EXPECT_EQ(std::vector<float>(values, values + 4), (std::vector<float>{1, 1, 0, 0}));
  EXPECT_EQ(renderContext->quadDrawFlag, 1);
  EXPECT_EQ(renderContext->renderLayer, 6u) << "the item's layer";
}

TEST_F(TextMeshDrawTest, EachRenderContextKeepsItsOwnCursors) {
  RenderContext other(manager.get(), device, true, 0);
  ASSERT_NE(node->CreateContextRecord(&other), nullptr);
  // Asking again for a context that has a record returns the same one, so its cursors are not
  // lost.
  EXPECT_EQ(node->CreateContextRecord(&other), node->RecordOf(&other)) << "one record a context";
  TextMeshDrawEntry* mine = List({{Single(1), Material(2), &item}, {Single(2), Material(5), &item}});
  TextMeshDrawEntry* theirs = List({{Single(3), Material(2), &item}});
  node->SetCursors(renderContext.get(), mine, nullptr, nullptr);
  node->SetCursors(&other, theirs, nullptr, nullptr);
  // Moves this context's cursor past its pass 2 entry. If the cursors were shared, the other
  // context would find nothing for pass 2 below.
  EXPECT_EQ(DrawsOfPass(5), (std::vector<std::string>{"DrawIndexed(12, 0, 0)"}));
  const uint64_t mark = recorder.Mark();
  node->Render(&other, *passes[2]);
  EXPECT_EQ(recorder.Texts(mark, {sd3d::Call::DrawIndexed}), (std::vector<std::string>{"DrawIndexed(18, 0, 0)"}))
      << "the other context's pass 2 still finds its entry";
  // The record belongs to a context that ends with this test while the node lives on in the
  // fixture, so it is removed here.
  node->DestroyContextRecord(&other);
  EXPECT_EQ(node->RecordOf(&other), nullptr);
}

TEST_F(TextMeshDrawTest, SubmissionsAreCountedAndAFrameResetReleasesThem) {
  SingleTextMesh* mesh = Single(1);
  TextMeshBatch* batch = Batch(true, 2);
  node->Submit(renderContext.get(), mesh);
  node->Submit(renderContext.get(), batch);
  TextMeshNode::ContextRecord* record = node->RecordOf(renderContext.get());
  // Submit puts a drawable in the list of its own kind; the caller does not name one.
  EXPECT_EQ(record->submitted[TextMeshNode::kSingles].Count(), 1u);
  EXPECT_EQ(record->submitted[TextMeshNode::kInstancedBatches].Count(), 1u);
  // One reference is the fixture's and one the submission's, so a submitted mesh stays alive until
  // the frame is reset.
  EXPECT_EQ(mesh->RefCount(), 2);
  node->ResetFrame();
  EXPECT_EQ(mesh->RefCount(), 1);
  EXPECT_EQ(batch->RefCount(), 1);
  EXPECT_TRUE(record->submitted[TextMeshNode::kInstancedBatches].IsEmpty());
}

TEST_F(TextMeshDrawTest, ASetsEntriesGoToTheViewsTheirMaskSharesABitWith) {
  RenderContext other(manager.get(), device, true, 0);
  node->CreateContextRecord(&other);
  oArray<TextMeshDrawable*> singles, cubes;
  SingleTextMesh* mesh = Single(1);
  TextMeshBatch* batch = Batch(true, 2);
  // The result takes over one reference for each drawable in its lists. The fixture gives up its
  // own in TearDown, so a second one is added for the result.
  mesh->AddRef();
  batch->AddRef();
  singles.Append(mesh);
  cubes.Append(batch);
  TextMeshSetEntry entries[3];
  entries[0].result = new TextMeshResult(&singles, nullptr, &cubes);
  entries[0].viewMask = 0x1;
  entries[1].result = entries[0].result;
  // Two entries point at the same result, so it is given a second reference.
  entries[1].result->AddRef();
  entries[1].viewMask = 0;    // as a rebuild leaves it: no view
  entries[2].viewMask = 0x3;  // no result
  // The first view shares bit 0x1 with entry 0 and receives its drawables. For the second, 0x2 &
  // 0x1 is 0. Entry 1 has the same result under mask 0, so a count of 2 in the first view would
  // mean that its mask was ignored.
  const TextMeshView views[] = {{0x3, renderContext.get()}, {0x2, &other}};
  TextMeshSetList::SubmitToViews(entries, 3, node.get(), views, 2);
  TextMeshNode::ContextRecord* first = node->RecordOf(renderContext.get());
  TextMeshNode::ContextRecord* second = node->RecordOf(&other);
  EXPECT_EQ(first->submitted[TextMeshNode::kSingles].Count(), 1u);
  EXPECT_EQ(first->submitted[TextMeshNode::kInstancedBatches].Count(), 1u);
  EXPECT_EQ(first->submitted[TextMeshNode::kQuadBatches].Count(), 0u);
  EXPECT_EQ(second->submitted[TextMeshNode::kSingles].Count(), 0u) << "mask 0x2 shares no bit with 0x1";
  EXPECT_EQ(mesh->RefCount(), 3) << "the fixture's, the result's and the submission's";
  node->ResetFrame();
  // The submission's reference is gone; the fixture's and the result's remain.
  EXPECT_EQ(mesh->RefCount(), 2);
  node->DestroyContextRecord(&other);
}

TEST(SingleTextMeshTest, TheWorldMatrixTakesTheTransformWithFixedFourthComponents) {
  // Made with new because it is reference counted; the Release at the end destroys it.
  SingleTextMesh& mesh = *new SingleTextMesh(TextBounds{0, 0, 1, 1}, nullptr, 2, nullptr);
  EXPECT_TRUE(std::isnan(mesh.transform.translation.x())) << "not a number until the owner sets it";
  mesh.transform.rows[0] = oVector4(1, 2, 3, 5);
  mesh.transform.rows[1] = oVector4(4, 5, 6, 5);
  mesh.transform.rows[2] = oVector4(7, 8, 9, 5);
  mesh.transform.translation = oVector4(10, 11, 12, 5);
  const oMatrix44 world = mesh.WorldMatrix();
  // All four rows were given a fourth value of 5. The world matrix has 0, 0, 0 and 1 there
  // instead, while the other components, such as the z of 12, are kept.
  for (int r = 0; r < 4; ++r) EXPECT_EQ(world.Row(r).w(), r == 3 ? 1.0f : 0.0f) << r;
  EXPECT_EQ(world.translation.z(), 12.0f);
  mesh.Release();
}

}  // namespace
}  // namespace text_mesh_test

namespace text_mesh_build_test {
namespace {

using text_mesh_test::TextMeshTest;

// A label of size 1 with everything else at its default unless named. The alignment goes into the
// layout value, which the builder checks: 3 is refused below.
TextMeshItem Item(const char* font, const char* text, uint8_t flags = 0, uint8_t kind = TextMeshItem::kStraight,
                  float alignment = 0) {
  TextMeshItem item;
  item.font = font;
  item.text = text;
  item.size = 1.0f;
  item.flags = flags;
  item.kind = kind;
  item.layoutValue = alignment;
  return item;
}

// A builder with one known font and a capacity of 32 glyphs. Fonts outside its table are allowed:
// their labels become single meshes and not part of a batch.
class TextMeshBuildTest : public TextMeshTest {
 protected:
  void SetUp() override {
    TextMeshTest::SetUp();
    static const StringTriple fonts[] = {{"StandInFont", "StandInFont", "StandInGlyphs"}};
    TextMeshBuilderDescription description;
    description.renderer = manager.get();
    description.fonts = fonts;
    description.fontCount = 1;
    description.glyphCapacity = 32;
    builder.Init(description);
  }
  void TearDown() override {
    builder.ReleaseBuffers();
    TextMeshTest::TearDown();
  }
  TextMeshBuilder builder;
};

TEST_F(TextMeshBuildTest, ASingleLabelGetsFourVerticesAndTwoTrianglesAGlyph) {
  SingleTextMesh* mesh = builder.BuildSingle(Item("StandInFont", "STAND-IN"));
  ASSERT_NE(mesh, nullptr);
  // The hyphen counts as a glyph like the letters, so eight characters give 8 * 2 triangles and 8
  // * 4 = 32 vertices.
  EXPECT_EQ(mesh->triangleCount, 16u) << "eight glyphs";
  ASSERT_NE(mesh->Buffer(), nullptr);
  EXPECT_EQ(mesh->Buffer()->Count(), 32u);
  // The same 20 bytes as the stride of the single-mesh layout.
  EXPECT_EQ(mesh->Buffer()->ElementSize(), 20u);
  EXPECT_GT(mesh->ChargedBytes(), 0u);
  EXPECT_LT(mesh->bounds.minX, mesh->bounds.maxX);
  mesh->Release();

  struct Refused {
    const char* what;
    TextMeshItem item;
  };
  // Each of these returns null and not an empty mesh, so callers have to check the result. The arc
  // case fails because its radius is still the default.
  const Refused refused[] = {
      {"a kind that is neither straight nor arc", Item("StandInFont", "AB", 0, 2)},
      {"no glyphs", Item("StandInFont", "%%")},
      {"alignment 3", Item("StandInFont", "AB", 0, TextMeshItem::kStraight, 3)},
      {"an arc of radius 0", Item("StandInFont", "AB", 0, TextMeshItem::kArc)},
  };
  for (const Refused& r : refused) {
    SCOPED_TRACE(r.what);
    EXPECT_EQ(builder.BuildSingle(r.item), nullptr);
  }
  // An arc label: its glyphs stand on the circle.
  TextMeshItem arc = Item("StandInFont", "ARC", 0, TextMeshItem::kArc);
  // The radius, without which the arc would be refused as in the table above.
  arc.arc[0] = 20.0f;
  SingleTextMesh* curved = builder.BuildSingle(arc);
  ASSERT_NE(curved, nullptr);
  EXPECT_EQ(curved->triangleCount, 6u);
  // The glyphs stand at the circle of radius 20, so the upper bound allows 2 more for their height
  // at size 1.
  EXPECT_LE(curved->bounds.maxY, 20.0f + 2.0f);
  curved->Release();
}

TEST_F(TextMeshBuildTest, RebuildBatchesFontsThatDifferOnlyInCaseAndGivesEachLabelItsSlot) {
  // Covers the three ways a label can go: a mapped font is batched, the instanced flag puts it in
  // the instanced batch, and an unmapped font gives a single mesh. The kinds are mixed to show
  // that slots follow the input order while label numbers count within each batch.
  const TextMeshItem items[] = {
      Item("StandInFont", "AB"),                                     // quad batch, label 0
      Item("Other", "SOLO"),                                         // single
      Item("standinfont", "CDE"),                                    // quad batch, label 1
      Item("StandInFont", "XY", TextMeshItem::kInstancedFlag),       // instanced
      Item("STANDINFONT", "Z", TextMeshItem::kInstancedFlag, 0, 3),  // instanced, invalid
      Item("StandInFont", "IJK", TextMeshItem::kInstancedFlag),      // instanced, label 1
  };
  uint32_t slots[6];
  TextMeshResult* result = builder.Rebuild(items, 6, slots);
  ASSERT_NE(result, nullptr);
  ASSERT_EQ(result->List(TextMeshDrawable::kSingle).Count(), 1u);
  ASSERT_EQ(result->List(TextMeshDrawable::kQuadBatch).Count(), 1u) << "one batch for both spellings";
  ASSERT_EQ(result->List(TextMeshDrawable::kInstancedBatch).Count(), 1u);
  // A slot names the list (0 singles, 1 quad batches, 2 instanced batches), the mesh in that list
  // and the label in that mesh.
  EXPECT_EQ(slots[0], TextMeshSlot::Make(1, 0, 0));
  EXPECT_EQ(slots[1], TextMeshSlot::Make(0, 0, 0));
  EXPECT_EQ(slots[2], TextMeshSlot::Make(1, 0, 1));
  EXPECT_EQ(slots[3], TextMeshSlot::Make(2, 0, 0));
  EXPECT_EQ(slots[4], TextMeshSlot::kNoMesh) << "an invalid layout has no mesh";
  // Label 1 and not 2: the invalid label before it takes no number in the batch.
  EXPECT_EQ(slots[5], TextMeshSlot::Make(2, 0, 1));
  const auto* quads = static_cast<const TextMeshBatch*>(result->List(TextMeshDrawable::kQuadBatch)[0]);
  // AB and CDE are five glyphs of two triangles each.
  EXPECT_EQ(quads->TriangleCount(), 10u);
  EXPECT_EQ(quads->bounds.Count(), 2u);
  EXPECT_EQ(quads->transforms.Count(), 2u);
  const auto* cubes = static_cast<const TextMeshBatch*>(result->List(TextMeshDrawable::kInstancedBatch)[0]);
  EXPECT_EQ(cubes->GlyphCount(), 5u) << "XY and IJK; Z was laid out as nothing";
  TextBounds b;
  // The bounds are looked up by slot, here for the second label of the quad batch.
  EXPECT_TRUE(result->LabelBounds(slots[2], &b));
  result->Release();

  uint32_t none[1];
  // Without items there is no result at all, the same null that a caller gets when nothing could
  // be built.
  EXPECT_EQ(builder.Rebuild(nullptr, 0, none), nullptr);
}

// The meshes are rebuilt often: each mesh's vertices go straight into its
// own buffer (one buffer made, mapped with a discard, nothing copied), for
// single meshes, quad batches and instanced batches alike.
TEST_F(TextMeshBuildTest, EachMeshIsWrittenStraightIntoOneBufferWithoutACopy) {
  const TextMeshItem items[] = {Item("StandInFont", "AB"), Item("StandInFont", "CD"), Item("Other", "SOLO"),
                                Item("StandInFont", "XY", TextMeshItem::kInstancedFlag)};
  uint32_t slots[4];
  // Taken after the fixture has made the shared buffers, so only the calls of this rebuild are
  // counted.
  const uint64_t mark = recorder.Mark();
  TextMeshResult* result = builder.Rebuild(items, 4, slots);
  ASSERT_NE(result, nullptr);
  const std::vector<std::string> calls =
      recorder.Texts(mark, {sd3d::Call::CreateBuffer, sd3d::Call::Map, sd3d::Call::CopyResource});
  // Four labels make three meshes: AB and CD share a quad batch, SOLO is a single and XY an
  // instanced batch. Each costs one creation and one map. A copy or a second map would raise the
  // count above six.
  ASSERT_EQ(calls.size(), 6u) << testing::PrintToString(calls);
  // The calls come in pairs, so a buffer is mapped before the next one is created.
  for (size_t i = 0; i < calls.size(); i += 2) {
    EXPECT_EQ(calls[i].rfind("CreateBuffer", 0), 0u) << calls[i];
    EXPECT_EQ(calls[i + 1].rfind("Map", 0), 0u) << calls[i + 1];
  }
  result->Release();
}

TEST_F(TextMeshBuildTest, ABatchAboveTheGlyphCapacityGivesNoMesh) {
  // 20 + 20 glyphs in one font against a capacity of 32.
  const TextMeshItem items[] = {Item("StandInFont", "ABCDEFGHIJKLMNOPQRST"),
                                Item("StandInFont", "ABCDEFGHIJKLMNOPQRST")};
  // Left unset on purpose of the check: both slots must be written even though Rebuild returns
  // null.
  uint32_t slots[2];
  // Either label would fit alone, but the limit is on the batch: 40 glyphs against 32. The whole
  // batch is left out and not cut off after the first label, and as there is nothing else to
  // build, no result comes back.
  EXPECT_EQ(builder.Rebuild(items, 2, slots), nullptr);
  EXPECT_EQ(slots[0], TextMeshSlot::kNoMesh);
  EXPECT_EQ(slots[1], TextMeshSlot::kNoMesh);
}

}  // namespace
}  // namespace text_mesh_build_test
