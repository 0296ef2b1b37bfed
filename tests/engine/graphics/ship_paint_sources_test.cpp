// The livery's parameter sources: their names and defaults, the lists each
// adds its values to (as a compiled set counts them), the blend switches of
// the two decal sets and of the second paint layer, and the write rules of
// a paint job and a decal.
#include "engine/graphics/ship_paint_sources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/core/text/symbol.h"

namespace ship_paint_sources_test {
namespace {

// Keeps the global symbol table alive around a test. The sources and parameter sets are locals of
// the test body, so they are made after SetUp and are gone before TearDown gives the table back.
class ShipPaintSourcesTest : public ::testing::Test {
 protected:
  void SetUp() override { oSymbolTable::Acquire(); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
};

// Names a few distinct texture addresses; nothing dereferences them.
o3dTexture* FakeTexture(int i) {
  // Elements of a static array have distinct addresses that last for the whole run. The index must
  // stay within 0 to 3.
  static int cells[4];
  return reinterpret_cast<o3dTexture*>(&cells[i]);
}

// Knows a single texture, "Loaded", and answers null for other names. Each request is logged,
// misses included, so a test can prove that a lookup took place or that none did.
class NamedTextures final : public PaintTextureLookup {
 public:
  o3dTexture* LoadedTexture(const oStringA& name) override {
    asked.push_back(name.Text());
    return std::strcmp(name.Text(), "Loaded") == 0 ? FakeTexture(0) : nullptr;
  }
  std::vector<std::string> asked;
};

MaterialParamVector V(float x, float y, float z, float w) { return MaterialParamVector{{x, y, z, w}}; }

// Compares with a few units of rounding tolerance, which computed inputs such as 0.6f + 0.1f * 3
// against 0.9f need.
void ExpectVector(const MaterialParamVector& got, const MaterialParamVector& want) {
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got.v[i], want.v[i]) << "component " << i;
}

// A template because vector, texture, float and bool values are different types that share only
// the header. Version 1 marks a value that has not been written since it was made.
template <typename Value>
void ExpectStart(Value& value, const char* name) {
  EXPECT_STREQ(value.header.name.Text(), name);
  EXPECT_EQ(value.header.version, 1u) << name;
}

TEST_F(ShipPaintSourcesTest, ANewLiveryShowsMidGreyKeysNoTexturesAndInvisibleDecals) {
  PaintKeyParams paint;
  PaintKeyBlendParams blend;
  // Index 3 is the background, which has a name of its own instead of a colour key, hence the
  // empty entry. The first layer's key 0 gives "pPaintRedKey_BaseColour", and the second layer's
  // key 3 gives "pPaintBackground_BaseColour2".
  const char* keys[4] = {"Red", "Green", "Blue", ""};
  for (uint32_t k = 0; k < 4; ++k) {
    const std::string paintKey = k < 3 ? std::string("pPaint") + keys[k] + "Key" : "pPaintBackground";
    const std::string decalKey = k < 3 ? std::string("pDecal") + keys[k] + "Key" : "pDecalBackground";
    struct Layer {
      PaintKeyParams* params;
      const char* suffix;
    };
    for (const Layer& layer : {Layer{&paint, ""}, Layer{&blend, "2"}}) {
      PaintKeyParams& p = *layer.params;
      // The flag picks one of a key's two paint vectors: false for the base colour, true for the
      // specular scales.
      ExpectStart(p.PaintValue(k, false), (paintKey + "_BaseColour" + layer.suffix).c_str());
      ExpectVector(p.PaintValue(k, false).value, V(0.5f, 0.5f, 0.5f, 0.5f));
      ExpectStart(p.PaintValue(k, true), (paintKey + "_SpecularScales" + layer.suffix).c_str());
      ExpectVector(p.PaintValue(k, true).value, V(0, 0, 0, 0));
      ExpectStart(p.DecalBaseColour(k), (decalKey + "_BaseColour" + layer.suffix).c_str());
      ExpectVector(p.DecalBaseColour(k).value, V(0.5f, 0.5f, 0.5f, 0.5f));
      ExpectStart(p.DecalSpecularScales(k), (decalKey + "_SpecularScales" + layer.suffix).c_str());
      ExpectVector(p.DecalSpecularScales(k).value, V(0, 0, 0, 0));
    }
  }
  ExpectStart(paint.UseDistanceField(), "pPaintUseDistanceField");
  ExpectStart(blend.UseSharpening(), "pPaintUseSharpening2");
  ExpectStart(paint.ColourTexture(), "pPaintColourTexture");
  // In texture names the layer digit stands before "Texture", not at the end as in the vector
  // names.
  ExpectStart(blend.ColourTexture(), "pPaintColour2Texture");
  EXPECT_EQ(paint.ColourTexture().value, nullptr);
  ExpectStart(blend.BlendPlane(), "pPaintBlendPlaneWS");
  ExpectVector(blend.BlendPlane().value, V(1, 0, 0, 0));

  DecalSlotParams set0;
  DecalBlendParams set1;
  // The casts give both list entries one type, so the shared slot checks run on the plain set and
  // on the derived one. The set index ends up late in the name: slot 2 of set 1 has
  // "pDecal2Colour1Texture".
  for (DecalSlotParams* set : {static_cast<DecalSlotParams*>(&set0), static_cast<DecalSlotParams*>(&set1)}) {
    for (uint32_t i = 0; i < DecalSlotParams::kSlots; ++i) {
      const std::string slot = std::to_string(i), s = std::to_string(set->SetIndex());
      ExpectStart(set->ColourTexture(i), ("pDecal" + slot + "Colour" + s + "Texture").c_str());
      EXPECT_EQ(set->ColourTexture(i).value, nullptr);
      ExpectStart(set->UseDistanceField(i), ("pDecal" + slot + "UseDistanceField" + s).c_str());
      ExpectVector(set->UseDistanceField(i).value, V(1, 1, 1, 1));
      ExpectStart(set->UseSharpen(i), ("pDecal" + slot + "UseSharpen" + s).c_str());
      ExpectVector(set->UseSharpen(i).value, V(0, 0, 0, 0));
      ExpectStart(set->Alpha(i), ("pDecal" + slot + "Alpha" + s).c_str());
      // With no texture to show yet, a zero alpha is what keeps a new decal invisible.
      EXPECT_EQ(set->Alpha(i).value, 0.0f);
    }
  }
  ExpectStart(set1.BlendFactor(), "pDecalBlendFactor");
  ExpectStart(set1.BlendDistanceFields(), "pDecalBlendDistanceFields");
  EXPECT_EQ(set1.BlendDistanceFields().value, 0u);
}

TEST_F(ShipPaintSourcesTest, EachSourceAddsItsValuesToTheListsTheShaderReads) {
  PaintKeyParams paint;
  PaintKeyBlendParams blend;
  DecalSlotParams set0;
  DecalBlendParams set1;
  struct Case {
    const char* what;
    MaterialParameterSource* source;
    uint32_t vectorsA, vectorsB, textures, floats, bools;
  };
  // The first paint layer has 18 vectors: two paint and two decal vectors for each of four keys,
  // plus the distance field and sharpening switches, split 5 + 13. The second layer adds its
  // plane, giving 6 + 13. A decal set has two vectors, a texture and an alpha for each of three
  // slots, and set 1 adds one float and one bool. The blend switches are static values and are not
  // counted here.
  const Case cases[] = {
      {"first paint layer", &paint, 5, 13, 1, 0, 0},
      {"second paint layer and its plane", &blend, 6, 13, 1, 0, 0},
      {"decal set 0", &set0, 3, 3, 3, 3, 0},
      {"decal set 1, its factor and flag", &set1, 3, 3, 3, 4, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MaterialParamBindings sets;
    // Made before Contribute, because the values must reach this named set as well as the default
    // one.
    sets.FindOrInsert(oSymbol(oStringA("Hull")));
    c.source->Contribute(sets);
    for (MaterialParamSet* set : {&sets.Default(), sets.Find(oSymbol(oStringA("Hull")))}) {
      ASSERT_NE(set, nullptr);
      EXPECT_EQ(set->ReferenceCount(), c.vectorsA + c.vectorsB + c.textures + c.floats + c.bools);
      // The reference count is read from the raw lists; the overrides and their counts per kind
      // are read only after Compile has built them.
      set->Compile();
      ASSERT_NE(set->Overrides(), nullptr);
      const MaterialParamOverrides& o = *set->Overrides();
      EXPECT_EQ(o.ParameterCount(MaterialParamKind::kVectorA), c.vectorsA);
      EXPECT_EQ(o.ParameterCount(MaterialParamKind::kVectorB), c.vectorsB);
      EXPECT_EQ(o.ParameterCount(MaterialParamKind::kReference), c.textures);
      EXPECT_EQ(o.ParameterCount(MaterialParamKind::kFloat), c.floats);
      EXPECT_EQ(o.ParameterCount(MaterialParamKind::kBool), c.bools);
    }
    // Both sets hold uses of the source's values. They are given back here, while the sources
    // still exist, and the use count after the loop confirms it.
    sets.ClearAll();
  }
  EXPECT_EQ(paint.UseDistanceField().header.useCount, 0u) << "every use is given back";
}

// Flattens the static bool list in list order and keeps repeated names, so a switch that was added
// twice shows up as two entries.
std::vector<std::pair<std::string, uint32_t>> Switches(const MaterialParamSet& set) {
  std::vector<std::pair<std::string, uint32_t>> out;
  const auto& list = set.StaticValues().List<MaterialParamKind::kBool>();
  for (uint32_t i = 0; i < list.Count(); ++i) out.emplace_back(list[i].name.Text(), list[i].value);
  return out;
}

TEST_F(ShipPaintSourcesTest, TheBlendSwitchesComeFromTheSourcesInTheOrderTheyAreAttached) {
  PaintKeyParams paint;
  PaintKeyBlendParams blend;
  DecalSlotParams set0;
  DecalBlendParams set1;
  using Switch = std::pair<std::string, uint32_t>;
  struct Case {
    const char* what;
    std::vector<MaterialParameterSource*> sources;
    std::vector<Switch> switches;
  };
  // Each source appends its switch without replacing an earlier one of the same name, so attaching
  // set 0 and then set 1 leaves 0 followed by 1, and the reverse order leaves 1 followed by 0.
  // PaintKeyParams adds no switch at all.
  const Case cases[] = {
      {"both decal sets: false from set 0, then true from set 1",
       {&paint, &set0, &set1},
       {{"pDecalBlendActive", 0}, {"pDecalBlendActive", 1}}},
      {"set 1 attached first", {&set1, &set0}, {{"pDecalBlendActive", 1}, {"pDecalBlendActive", 0}}},
      {"without the second layer the paint blend is never switched on", {&paint, &set0}, {{"pDecalBlendActive", 0}}},
      {"the second layer switches it on", {&paint, &blend}, {{"pPaintBlendActive", 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    MaterialParamBindings sets;
    sets.FindOrInsert(oSymbol(oStringA("Hull")));
    // The order of this loop is what the test is about: it decides the order of the entries in
    // both sets.
    for (MaterialParameterSource* s : c.sources) s->Contribute(sets);
    EXPECT_EQ(Switches(sets.Default()), c.switches);
    EXPECT_EQ(Switches(*sets.Find(oSymbol(oStringA("Hull")))), c.switches);
    sets.ClearAll();
  }
}

// Builds a job in which the keys differ, so that values written to the wrong key are noticed. The
// base colour's x is 0.1, 0.2 and 0.3 for red, green and blue, only green has the specular flag,
// and the decal colours' fourth component climbs from 0.6 to 0.9 at the background.
PaintJobDefinition SampleJob(const char* texture) {
  PaintJobDefinition job;
  job.textureName = oStringA(texture);
  for (uint32_t k = 0; k < 3; ++k) {
    job.keys[k] = {{0.1f * (k + 1), 0.2f, 0.3f}, {0.4f, 0.5f}, static_cast<uint8_t>(k == 1), 0, 0};
  }
  job.keys[0].distanceField = 1;  // red distance field
  job.keys[1].sharpen = 1;        // green sharpened
  job.background = {{0.7f, 0.8f, 0.9f}, {0.25f, 0.75f}, 1};
  for (uint32_t k = 0; k < 4; ++k) job.decalKeys[k] = {{0.1f, 0.2f, 0.3f, 0.6f + 0.1f * k}, {0.9f, 0.8f}, 0};
  return job;
}

TEST_F(ShipPaintSourcesTest, APaintJobWritesItsKeysAndSwitchesAndFallsBackToTheDefaultTexture) {
  PaintKeyParams paint;
  NamedTextures textures;
  // The lookup finds the name, so the default texture passed here, FakeTexture(1), must not
  // appear.
  paint.Apply(SampleJob("Loaded"), &textures, FakeTexture(1));
  EXPECT_EQ(textures.asked, std::vector<std::string>{"Loaded"});
  EXPECT_EQ(paint.ColourTexture().value, FakeTexture(0));
  // The fourth component started at 0.5; writing a paint colour sets it to 0.
  ExpectVector(paint.PaintValue(0, false).value, V(0.1f, 0.2f, 0.3f, 0));
  ExpectVector(paint.PaintValue(1, true).value, V(0.4f, 0.5f, 1, 0));  // green's specular flag
  ExpectVector(paint.PaintValue(3, false).value, V(0.7f, 0.8f, 0.9f, 0));
  ExpectVector(paint.PaintValue(3, true).value, V(0.25f, 0.75f, 1, 0));
  // (df red, df green or sharpen red, df blue or sharpen green, sharpen blue)
  ExpectVector(paint.UseDistanceField().value, V(1, 0, 1, 0));
  // Green's sharpening is y here and also raises z of the distance field vector above. That vector
  // comes out as red's distance field 1, then 0 or 0, then 0 or 1, then blue's sharpening 0.
  ExpectVector(paint.UseSharpening().value, V(0, 1, 0, 0));
  ExpectVector(paint.DecalBaseColour(3).value, V(0.1f, 0.2f, 0.3f, 0.9f));
  ExpectVector(paint.DecalSpecularScales(2).value, V(0.9f, 0.8f, 0, 0));

  struct Case {
    const char* what;
    const char* name;
    o3dTexture* fallback;
    o3dTexture* shown;
  };
  // The cases share one paint object and depend on their order: the second expects the texture the
  // first one left behind.
  const Case cases[] = {
      {"a name that is not loaded shows the default texture", "Missing", FakeTexture(2), FakeTexture(2)},
      {"without a default texture the value stays", "Missing", nullptr, FakeTexture(2)},
      {"a loaded name again", "Loaded", nullptr, FakeTexture(0)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    paint.Apply(SampleJob(c.name), &textures, c.fallback);
    EXPECT_EQ(paint.ColourTexture().value, c.shown);
  }

  // The same job again moves no version; a change of a fourth component
  // alone is written only where the whole vector is compared.
  const uint32_t base = paint.PaintValue(0, false).header.version;
  // Read after the loop, whose last case applied the "Loaded" job, so the next Apply brings
  // nothing new.
  const uint32_t decal = paint.DecalBaseColour(0).header.version;
  const uint32_t texture = paint.ColourTexture().header.version;
  paint.Apply(SampleJob("Loaded"), &textures, nullptr);
  EXPECT_EQ(paint.PaintValue(0, false).header.version, base);
  EXPECT_EQ(paint.ColourTexture().header.version, texture);
  // Set directly, which moves no version. The job would write 0 here, but x, y and z still match,
  // so Apply sees no change.
  paint.PaintValue(0, false).value.v[3] = 5.0f;
  PaintJobDefinition changed = SampleJob("Loaded");
  // Only the fourth component changes, from 0.6 to 0, and that alone has to move the version by
  // exactly one.
  changed.decalKeys[0].baseColour[3] = 0.0f;
  paint.Apply(changed, &textures, nullptr);
  EXPECT_EQ(paint.PaintValue(0, false).header.version, base) << "paint colours are compared on x, y, z";
  EXPECT_EQ(paint.DecalBaseColour(0).header.version, decal + 1) << "decal colours are compared whole";
}

TEST_F(ShipPaintSourcesTest, ADecalShowsOnlyWithALoadedTextureAndSlotsPastTheThirdAreIgnored) {
  DecalBlendParams set;
  NamedTextures textures;
  DecalDefinition decal;
  decal.textureName = oStringA("Loaded");
  decal.distanceField[0] = 1.0f;
  decal.distanceField[2] = 0.0f;
  // A sharpen amount becomes a switch, 1 when greater than 0 and otherwise 0: 0.5 gives 1 and -1
  // gives 0. Component 1 is left at the decal's own starting value in both arrays, which yields 1
  // for the distance field and 0 for sharpening.
  decal.sharpen[0] = 0.5f;
  decal.sharpen[2] = -1.0f;  // not greater than 0
  decal.alpha = 0.8f;
  set.Apply(1, decal, &textures, FakeTexture(1));
  EXPECT_EQ(set.ColourTexture(1).value, FakeTexture(0));
  EXPECT_FLOAT_EQ(set.Alpha(1).value, 0.8f);
  ExpectVector(set.UseDistanceField(1).value, V(1, 1, 0, 0));
  ExpectVector(set.UseSharpen(1).value, V(1, 0, 0, 0));
  EXPECT_EQ(set.Alpha(0).header.version, 1u) << "other slots keep their values";

  decal.textureName = oStringA("Missing");
  set.Apply(1, decal, &textures, FakeTexture(1));
  EXPECT_EQ(set.ColourTexture(1).value, FakeTexture(1));
  EXPECT_EQ(set.Alpha(1).value, 0.0f) << "a decal without its texture stays invisible";

  const size_t asked = textures.asked.size();
  // Slot 3 is the first one out of range. The largest uint32_t is included because a bounds check
  // that added 1 to it would wrap to 0 and let it through.
  for (uint32_t slot : {3u, 7u, 0xFFFFFFFFu}) {
    set.Apply(slot, decal, &textures, FakeTexture(1));
    set.Clear(slot, FakeTexture(1));
  }
  EXPECT_EQ(textures.asked.size(), asked) << "nothing is looked up for a slot past the third";

  // Clear puts the slot back to its starting switches and alpha, but with the texture it is given
  // where a new set has null.
  set.Clear(1, FakeTexture(2));
  EXPECT_EQ(set.ColourTexture(1).value, FakeTexture(2));
  ExpectVector(set.UseDistanceField(1).value, V(1, 1, 1, 1));
  ExpectVector(set.UseSharpen(1).value, V(0, 0, 0, 0));
  EXPECT_EQ(set.Alpha(1).value, 0.0f);
}

}  // namespace
}  // namespace ship_paint_sources_test
