/*
 * Exercises the body-class generators from creation to pixels: lookup by hashed name, effect
 * binding shared per class, shader constants, colour-curve textures, tiled draws and bodies that
 * depend on an item texture. The plain tests need no device, while the fixture-based ones use a
 * recorder that can make chosen Direct3D calls fail and a cache that loads effects. A generator
 * becomes ready in steps: Prepare bakes the curves and queues the effect, the cache's Step loads
 * it, and a further Prepare binds it. Instances of a class share one effect record and one set of
 * constants, so several tests pair two instances or destroy cache and generators in a chosen
 * order.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <thread>
#include <vector>

#include "galaxy/bodytextures/astro_texture_job.h"
#include "galaxy/bodytextures/body_class_generator.h"
#include "galaxy/bodytextures/body_texture_services.h"
#include "galaxy/bodytextures/colour_curve_sets.h"
#include "galaxy/bodytextures/noise_report.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_device_object.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "tests/galaxy/bodytextures/body_class_fixture.h"

namespace noise_test {
namespace {

namespace bc = body_class_constant;

// --- Classes and factory ------------------------------------------------------------------------

TEST(BodyClassFactoryTest, NamesSelectTheirClassOrNothingAndTheFallbackIsMissedNoise) {
  // The lookup is case-sensitive and takes whole names: "star_G" and the prefix "Rocky_None" find
  // nothing, and neither do the empty and the null name.
  const struct {
    const char* name;
    const char* key;  // null: Create gives nothing
  } cases[] = {{"Star_G", "Star_G"},       {"star_G", nullptr},
               {"Rocky_None", nullptr},    {"", nullptr},
               {nullptr, nullptr},         {"Rocky_None_Master", "Rocky_None_Master"},
               {"BlackHole", "BlackHole"}, {"Planet", nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name != nullptr ? c.name : "(null)");
    std::unique_ptr<AstroTextureGenerator> created(AstroTextureGenerator::Create(c.name, nullptr, 1));
    std::unique_ptr<AstroTextureGenerator> fallback(AstroTextureGenerator::GetOrFallback(c.name, nullptr, 1));
    ASSERT_NE(fallback, nullptr);
    if (c.key == nullptr) {
      EXPECT_EQ(created, nullptr);
      // The fallback is itself a body-class generator, which is what makes this downcast valid.
      EXPECT_STREQ(static_cast<BodyClassGenerator*>(fallback.get())->Info().key, "MissedNoise");
    } else {
      ASSERT_NE(created, nullptr);
      EXPECT_STREQ(static_cast<BodyClassGenerator*>(created.get())->Info().key, c.key);
    }
  }
}

TEST(BodyClassFactoryTest, TheHashAloneSelectsTheClass) {
  // "Star_G" with its last two bytes changed so that h·33 + c stays the same.
  std::string name = "Star_G";
  // '_' (95) becomes 96 and 'G' (71) becomes 38. The earlier byte is multiplied by 33 once more
  // than the last, so 95·33 + 71 = 96·33 + 38 = 3206 and the hash is unchanged.
  name[4] = static_cast<char>(name[4] + 1);
  name[5] = static_cast<char>(name[5] - 33);
  ASSERT_EQ(BodyClassHash(name.c_str()), BodyClassHash("Star_G"));
  std::unique_ptr<AstroTextureGenerator> g(AstroTextureGenerator::Create(name.c_str(), nullptr, 1));
  ASSERT_NE(g, nullptr);
  // The key comes from the class table, not from the name passed in, so it reads "Star_G" although
  // the caller asked with other bytes.
  EXPECT_STREQ(static_cast<BodyClassGenerator*>(g.get())->Info().key, "Star_G");
}

TEST(BodyClassFactoryTest, OutputsSizeKindAndParametersOfEveryClass) {
  // These six classes have outputs 0 and 1 only; the other classes add output 2. A class that
  // gains or loses its third output must be moved in or out of this list.
  const char* const twoOutputs[] = {"Clouds_Normal_Master", "Clouds_Thick_Master", "Clouds_Thin_Master",
                                    "MissedNoise",          "Moon_Master",         "Rocky_VolcanicNoAtmosphere_Master"};
  BodyTextureParams params;
  // A marker value: reading it back from each generator shows that the parameters given to Create
  // reached it.
  params.entries[45][0] = 0.25f;
  for (uint32_t i = 0; i < kBodyClassCount; ++i) {
    const char* key = BodyClassTable()[i].key;
    SCOPED_TRACE(key);
    std::unique_ptr<AstroTextureGenerator> g(AstroTextureGenerator::Create(key, &params, 3));
    ASSERT_NE(g, nullptr);
    bool two = false;
    for (const char* k : twoOutputs) two = two || std::strcmp(k, key) == 0;
    EXPECT_TRUE(g->HasOutput(0));
    EXPECT_TRUE(g->HasOutput(1));
    EXPECT_EQ(g->HasOutput(2), !two);
    EXPECT_FALSE(g->HasOutput(3));
    EXPECT_FALSE(g->HasOutput(4));
    EXPECT_FALSE(g->HasOutput(99));
    EXPECT_EQ(g->GetKind(), 0);
    EXPECT_EQ(g->GetHeightTarget(), nullptr);
    EXPECT_FALSE(g->IsReady());
    auto* body = static_cast<BodyClassGenerator*>(g.get());
    EXPECT_EQ(body->Params().entries[45][0], 0.25f);
    EXPECT_EQ(body->Seed(), 3u);
    // Reference-layout classes take their size from an item texture, so the fixed 1024 does not
    // apply to them.
    if (BodyClassTable()[i].layout != BodyClassLayout::kReference) {
      EXPECT_EQ(g->GetOutputSize(), 1024u);
    }
  }
}

// --- Class effect binding --------------------------------------------------------------------------

TEST_F(BodyClassTest, TheFirstInstanceToPrepareBindsAndLaterOnesOnlyAddAReference) {
  // Both are made before the effect is loaded, so neither constructor finds anything to bind. The
  // third instance below is made afterwards and is bound at once.
  auto a = Make("Star_K", 1), b = Make("Star_K", 2);
  EXPECT_FALSE(a->IsBound());
  EXPECT_FALSE(b->IsBound());
  a->Prepare();  // colour curves made; the effect is queued
  EXPECT_FALSE(a->IsReady());
  ASSERT_EQ(cache->Pending().size(), 1u);
  EXPECT_EQ(cache->Pending()[0], "Star_K");
  b->Prepare();
  EXPECT_EQ(cache->Pending().size(), 1u) << "queued once";
  // Loads the queued effect. Loading alone does not make the generator ready: it still needs its
  // next Prepare to bind.
  cache->Step(pass);
  a->Prepare();
  ASSERT_TRUE(a->IsReady());
  const GeneratorClassEffect& record = ClassEffectRecord(IndexOf("Star_K"));
  ASSERT_NE(record.effect, nullptr);
  for (const o3dxEffectParam* h : record.handles) EXPECT_NE(h, nullptr);
  // Each bound instance holds one reference of its own, so the count is one for the cache plus the
  // number of bound instances: 2 with a, 3 with b, 4 with c.
  EXPECT_EQ(record.effect->RefCount(), 2);  // the cache and a
  b->Prepare();
  EXPECT_TRUE(b->IsReady());
  EXPECT_EQ(record.effect->RefCount(), 3);
  auto c = Make("Star_K", 3);
  EXPECT_TRUE(c->IsBound()) << "bound by its constructor";
  EXPECT_EQ(record.effect->RefCount(), 4);
  // A generator that never bound must not release anything when it is destroyed, so the count
  // stays at 4.
  auto unbound = Make("Star_M", 4);
  unbound.reset();
  EXPECT_EQ(record.effect->RefCount(), 4);
  a.reset();
  b.reset();
  c.reset();
  EXPECT_EQ(record.effect, cache->GetEffect("Star_K")) << "the record keeps the effect the cache holds";
  // Only the cache's reference is left, which shows that the record itself holds an uncounted
  // pointer. That is why the record has to be cleared when the effect goes away.
  EXPECT_EQ(record.effect->RefCount(), 1);
}

TEST_F(BodyClassTest, TheLastInstanceClearsTheRecordOnceTheCacheLetTheEffectGo) {
  auto a = Make("Star_A");
  ASSERT_TRUE(PrepareFully(*a));
  const GeneratorClassEffect& record = ClassEffectRecord(IndexOf("Star_A"));
  // First order of destruction: the cache goes while an instance still holds the effect, so the
  // instance's release is the last one and has to clear the record.
  cache.reset();
  ASSERT_NE(record.effect, nullptr) << "held by the instance";
  a.reset();
  EXPECT_EQ(record.effect, nullptr);
  EXPECT_EQ(record.handles[bc::kSeed], nullptr);
  // And an effect the cache lets go while no instance holds it leaves no
  // record behind.
  cache = std::make_unique<AstroEffectCache>();
  auto b = Make("Star_A");
  ASSERT_TRUE(PrepareFully(*b));
  b.reset();
  ASSERT_NE(record.effect, nullptr);
  // Second order: no instance is left, so the cache drops the last reference. The record's pointer
  // is not counted and would dangle if it were not cleared here too.
  cache.reset();
  EXPECT_EQ(record.effect, nullptr);
}

TEST(BodyClassCollisionTest, IndicesDependOnTheSeedAloneAndTheRestReadAsNone) {
  for (uint32_t seed : {0u, 7u, 123456u, 0xFFFFFFF0u}) {
    SCOPED_TRACE(seed);
    std::unique_ptr<BodyClassGenerator> a(
        static_cast<BodyClassGenerator*>(AstroTextureGenerator::Create("Rocky_None_Master", nullptr, seed)));
    std::unique_ptr<BodyClassGenerator> b(
        static_cast<BodyClassGenerator*>(AstroTextureGenerator::Create("Star_G", nullptr, seed)));
    a->ComputeCollisionIndices();
    b->ComputeCollisionIndices();
    // Two different classes with equal seeds must agree on all 64 four-byte entries, including the
    // unused ones at the end.
    EXPECT_EQ(std::memcmp(a->CollisionIndices(), b->CollisionIndices(), 64 * 4), 0);
    uint32_t expected[64];
    // The first n entries are filled in strictly ascending order with values from 1 to 99. The
    // slots after them hold 0xFFFFFFFF, so a reader can tell an unused slot from an index.
    const uint32_t n = NoisePass::FindCraterCollisions(seed, 64, expected);
    EXPECT_LE(n, 64u);
    for (uint32_t i = 0; i < 64; ++i) {
      if (i < n) {
        EXPECT_EQ(a->CollisionIndices()[i], expected[i]);
        EXPECT_NE(a->CollisionIndices()[i], 0u);
        EXPECT_LT(a->CollisionIndices()[i], 100u);
        if (i > 0) {
          EXPECT_GT(a->CollisionIndices()[i], a->CollisionIndices()[i - 1]);
        }
      } else {
        EXPECT_EQ(a->CollisionIndices()[i], 0xFFFFFFFFu) << i;
      }
    }
  }
}

// --- Constants ----------------------------------------------------------------------------------

TEST_F(BodyClassTest, AWholeMapWritesDefaultVectorsAndTheWidthAsFrequencyLimit) {
  BodyTextureParams params;
  params.entries[35][0] = 6.0f;  // c_bandFreq
  params.entries[44][0] = 0.1f;  // c_avgColour
  params.entries[44][3] = 0.4f;
  params.entries[45][0] = 0.3f;   // c_liquidCoverage
  params.entries[47][0] = -1.0f;  // no group-3 values
  params.entries[48][0] = -1.0f;
  params.entries[51][0] = -1.0f;
  // A NaN parameter has to reach the shader unchanged. It is checked apart from the table below
  // because NaN compares unequal even to itself.
  params.entries[46][0] = std::nanf("");
  auto g = Make("Jovian_Master", 99, &params);
  ASSERT_TRUE(PrepareFully(*g));
  const uint32_t c = IndexOf("Jovian_Master");
  // With no camera given, the frequency limit falls back to the target's width, here 16.
  ASSERT_TRUE(g->RenderTexture(Colour(16), 1));
  const struct {
    uint32_t constant;
    uint32_t lane;
    float value;
  } cases[] = {{bc::kCam, 0, 0.0f},
               {bc::kCam, 3, 0.0f},
               {bc::kSphereScale, 0, 1.0f},
               {bc::kSphereScale, 2, 1.0f},
               {bc::kFreqLimit, 0, 16.0f},
               {bc::kBandFreq, 0, 6.0f},
               {bc::kAvgColour, 0, 0.1f},
               {bc::kAvgColour, 3, 0.4f},
               {bc::kLiquidCoverage, 0, 0.3f},
               {bc::kCloudCoverage, 0, -1.0f},
               {bc::kLiquidMaterial, 0, -1.0f},
               {bc::kAtmosphereThickness, 0, -1.0f}};
  for (const auto& k : cases) {
    SCOPED_TRACE(bc::kNames[k.constant]);
    EXPECT_EQ(ConstantFloat(c, k.constant, k.lane), k.value);
  }
  EXPECT_TRUE(std::isnan(ConstantFloat(c, bc::kIceCoverage)));
  EXPECT_EQ(ConstantInt(c, bc::kSeed), 99);
  for (uint32_t i = 0; i < 64; ++i) {
    // Array elements in a constant buffer each start a new four-lane register, so element i sits
    // at lane 4·i: element 5 is read at lane 20. The cast brings the 0xFFFFFFFF filler back from a
    // signed -1.
    EXPECT_EQ(static_cast<uint32_t>(ConstantInt(c, bc::kCollisionIndices, 4 * i)), g->CollisionIndices()[i]);
  }
  const float camera[4] = {0.6f, 0.0f, 0.8f, 1.0f}, scale[4] = {1.0f, 0.9f, 1.0f, 0.0f};
  o3dTexture* view = Colour(16);
  // The target is again 16 wide, so reading 512 afterwards shows that the explicit limit replaces
  // the width.
  ASSERT_TRUE(g->RenderTextureWithCamera(camera, scale, nullptr, view, 1, 512.0f));
  EXPECT_EQ(ConstantFloat(c, bc::kCam, 0), 0.6f);
  EXPECT_EQ(ConstantFloat(c, bc::kSphereScale, 1), 0.9f);
  EXPECT_EQ(ConstantFloat(c, bc::kFreqLimit), 512.0f);
}

TEST_F(BodyClassTest, EveryDrawRewritesTheSharedConstantsAndANotReadyOneWritesNone) {
  // Both instances write to the same effect's constants, so a draw that relied on values left by
  // an earlier one would render with the other instance's seed.
  auto a = Make("Star_B", 11), b = Make("Star_B", 22);
  ASSERT_TRUE(PrepareFully(*a));
  ASSERT_TRUE(PrepareFully(*b));
  const uint32_t c = IndexOf("Star_B");
  ASSERT_TRUE(a->RenderTexture(Colour(8), 1));
  EXPECT_EQ(ConstantInt(c, bc::kSeed), 11);
  ASSERT_TRUE(b->RenderTexture(Colour(8), 1));
  EXPECT_EQ(ConstantInt(c, bc::kSeed), 22);
  // A third instance is bound at construction but has not made its curves.
  auto late = Make("Star_B", 33);
  // A draw call advances preparation by itself, so the third instance could become ready inside
  // it. Failing the Map calls keeps its curve texture unfilled, and the seed left by the second
  // instance must survive.
  recorder.FailNext(sd3d::Call::Map, 1000, sd3d::kFail);
  EXPECT_FALSE(late->RenderTexture(Colour(8), 1));
  EXPECT_EQ(ConstantInt(c, bc::kSeed), 22);
}

TEST_F(BodyClassTest, AnEffectLackingConstantsIsReportedOnceAndItsMissingHandlesSkipped) {
  // A class record bound by hand to an effect without the 24 constants.
  o3dxEffect* bare = LoadOne(o3dx_test::SimpleEffect("Bare"));
  ASSERT_NE(bare, nullptr);
  // Answers with the same effect for whatever name is asked and adds no reference. The preload
  // request does nothing because the effect is already loaded.
  class OneEffect : public IGeneratorEffectCache {
   public:
    explicit OneEffect(o3dxEffect* e) : effect(e) {}
    virtual ~OneEffect() = default;
    o3dxEffect* GetEffect(const char*) override { return effect; }
    void RequestPreloadStep() override {}
    o3dxEffect* effect;
  } provider(bare);
  ReportLines lines;
  ScopedNoiseReportSink sink(&lines);
  {
    auto a = Make("Star_L");
    auto b = Make("Star_L");
    a->SetEffectCache(&provider);
    b->SetEffectCache(&provider);
    ASSERT_TRUE(PrepareFully(*a));
    ASSERT_TRUE(PrepareFully(*b));
    EXPECT_TRUE(a->RenderTexture(Colour(8), 1));
  }
  ForgetUnheldClassEffect(bare);  // the test's own reference is the last
  EXPECT_EQ(ClassEffectRecord(IndexOf("Star_L")).effect, nullptr);
  // Two instances bound the same incomplete effect, yet there is one line: the report belongs to
  // the class binding, not to the instance.
  ASSERT_EQ(lines.lines.size(), 1u);
  EXPECT_NE(lines.lines[0].find("Star_L"), std::string::npos);
  EXPECT_NE(lines.lines[0].find("c_collisionIndices"), std::string::npos);
}

// --- Colour curves ----------------------------------------------------------------------------------

TEST(ColourCurveRowTest, RowsFollowTheirKeys) {
  const float one[1] = {-1.0f};
  const float oneColour[4] = {0.2f, 0.4f, 0.6f, 1.0f};
  std::vector<uint8_t> row(256 * 4);
  // The third and fourth arguments are the first and last key of the curve, both inclusive: 0 and
  // 0 for this single key, 0 and 2 for the three-key curve below.
  SampleColourCurveRow(one, oneColour, 0, 0, 256, row.data());
  for (uint32_t j = 0; j < 256; ++j) {
    // Channels are truncated, not rounded: 0.5 gives 127.5 and is stored as 127, as the middle key
    // below shows.
    EXPECT_EQ(row[4 * j + 0], static_cast<uint8_t>(0.2f * 255.0f));
    EXPECT_EQ(row[4 * j + 2], static_cast<uint8_t>(0.6f * 255.0f));
  }
  // A curve ending at 0.974: the last texels extrapolate its last segment,
  // clamped.
  const float positions[3] = {-1.0f, 0.0f, 0.974f};
  const float colours[12] = {0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f};
  SampleColourCurveRow(positions, colours, 0, 2, 256, row.data());
  EXPECT_EQ(row[0], 0u) << "texel 0 is the first key";
  EXPECT_EQ(row[4 * 128], 127u) << "x = 0 is the middle key";
  // Texel j samples x = j/128 - 1. Texel 253 lies at about 0.977, past the last key at 0.974, and
  // saturates, while texel 252 lies at 0.96875, still inside the segment and below full white.
  for (uint32_t j = 253; j < 256; ++j) EXPECT_EQ(row[4 * j], 255u) << j;
  EXPECT_LT(row[4 * 252], 255u);
}

TEST(ColourCurveSetTest, SetsHaveTheClassTableShape) {
  const struct {
    const char* key;
    uint32_t curves, keys;
  } cases[] = {{"AmmoniaWorld_Master", 24, 83},
               {"Clouds_Thin_Master", 14, 39},
               {"Earth_Master", 20, 63},
               {"Rocky_None_Master", 50, 169},
               {"Jovian_Jupiter_Master", 5, 23},
               {"Mars_Master", 20, 64},
               {"MissedNoise", 1, 6},
               {"Moon_Master", 2, 6},
               {"Rocky_VolcanicNoAtmosphere_Master", 4, 22},
               {"Star_K", 1, 9},
               {"Star_A", 1, 6},
               {"Star_B", 2, 18},
               {"Star_DA", 1, 5},
               {"Star_F", 1, 4},
               {"Star_G", 2, 18},
               {"Star_L", 1, 7},
               {"Star_M", 1, 9},
               {"Star_Y", 2, 12}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.key);
    const ColourCurveSet* set = FindColourCurveSet(c.key);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->curves, c.curves);
    EXPECT_EQ(set->keys, c.keys);
    EXPECT_EQ(set->starts[0], 0);
    // The starts table has one entry more than there are curves. Curve k owns the keys from
    // starts[k] up to but excluding starts[k + 1], and the final entry closes the last curve.
    EXPECT_EQ(set->starts[set->curves], static_cast<int32_t>(set->keys));
    for (uint32_t k = 0; k < set->curves; ++k) {
      EXPECT_EQ(set->positions[set->starts[k]], -1.0f);
      EXPECT_LE(set->positions[set->starts[k + 1] - 1], 1.0f);
      // Positions must rise strictly within a curve; two equal ones would make a segment of zero
      // length.
      for (int32_t i = set->starts[k] + 1; i < set->starts[k + 1]; ++i)
        EXPECT_LT(set->positions[i - 1], set->positions[i]);
    }
  }
  // These two classes have no stored set: one uses the default texture and the other builds its
  // row from the parameters.
  EXPECT_EQ(FindColourCurveSet("BlackHole"), nullptr);
  EXPECT_EQ(FindColourCurveSet("Jovian_Master"), nullptr);
  uint32_t count = 0;
  ColourCurveSets(&count);
  EXPECT_EQ(count, 18u);
  uint32_t keys = 0;
  for (uint32_t i = 0; i < kBodyClassCount; ++i) {
    if (const ColourCurveSet* set = FindColourCurveSet(BodyClassTable()[i].key)) keys += set->keys;
  }
  // The 18 sets listed above hold 563 keys between them. The total is larger because classes can
  // share a set, and its keys are counted once for each class that finds it.
  EXPECT_EQ(keys, 2689u) << "keys over the classes that use them";
}

TEST_F(BodyClassTest, EachInstanceBakesItsCurvesAndAFailedLockKeepsTheUnfilledTexture) {
  auto a = Make("Star_G"), b = Make("Star_G");
  ASSERT_TRUE(a->LoadColourCurves());
  ASSERT_TRUE(b->LoadColourCurves());
  // The textures are distinct objects with equal contents, so destroying one instance cannot take
  // the curves away from another.
  ASSERT_NE(a->ColourCurves(), b->ColourCurves());
  EXPECT_EQ(a->ColourCurves()->Width(), 256u);
  // One row per curve: this class has two curves in its set.
  EXPECT_EQ(a->ColourCurves()->Height(), 2u);
  EXPECT_EQ(a->ColourCurves()->Format(), static_cast<uint32_t>(o3dFormat_R8G8B8A8un_In8));
  EXPECT_GT(a->ColourCurvesCharge(), 0u);
  EXPECT_EQ(ReadColour(a->ColourCurves()), ReadColour(b->ColourCurves()));

  auto failing = Make("Star_M");
  // Fails a single Map, the one that would fill the curve texture in the first Prepare.
  recorder.FailNext(sd3d::Call::Map, 1, sd3d::kFail);
  failing->Prepare();
  o3dTexture* kept = failing->ColourCurves();
  ASSERT_NE(kept, nullptr) << "the texture stays stored";
  EXPECT_FALSE(failing->IsReady());
  // Later steps still have to load and bind the effect. The bound of four keeps the test from
  // hanging if the generator never becomes ready.
  for (int i = 0; i < 4 && !failing->IsReady(); ++i) {
    failing->Prepare();
    cache->Step(pass);
  }
  EXPECT_TRUE(failing->IsReady());
  EXPECT_EQ(failing->ColourCurves(), kept) << "not baked again";
}

TEST_F(BodyClassTest, AGeneratorDestroyedOffTheDeviceThreadDefersItsCurveTexture) {
  auto g = Make("Star_K");
  ASSERT_TRUE(g->LoadColourCurves());
  // Empties the queue first, so that the count at the end covers this generator's texture alone.
  o3dDrainDeferredReleases();
  // The generator is destroyed on the other thread. Joining before the drain makes sure its
  // release has been queued by then.
  std::thread([&g] { g.reset(); }).join();
  EXPECT_EQ(o3dDrainDeferredReleases(), 1u) << "the curve texture, released on the device thread";
}

TEST_F(BodyClassTest, TheJovianRowComesFromTheBandColoursAndBlackHoleTakesTheDefaultTexture) {
  BodyTextureParams params;
  // Entries 2 to 8 hold the seven band colours. Red climbs in steps of 1/6, so key 3 is 3/6 = 0.5,
  // and lane 3 is the alpha.
  for (uint32_t i = 0; i < 7; ++i) {
    params.entries[2 + i][0] = static_cast<float>(i) / 6.0f;
    params.entries[2 + i][3] = 1.0f;
  }
  auto jovian = Make("Jovian_Master", 1, &params);
  ASSERT_TRUE(jovian->LoadColourCurves());
  EXPECT_EQ(jovian->ColourCurves()->Height(), 1u);
  const std::vector<uint8_t> row = ReadColour(jovian->ColourCurves());
  ASSERT_EQ(row.size(), 256u * 4);
  EXPECT_EQ(row[0], 0u);
  EXPECT_EQ(row[4 * 128], 127u) << "x = 0: key 3, colour 0.5";
  EXPECT_EQ(row[3], 255u);
  auto hole = Make("BlackHole");
  ASSERT_TRUE(PrepareFully(*hole));
  EXPECT_EQ(hole->ColourCurves(), defaultTexture_);
}

// --- Draws ----------------------------------------------------------------------------------------

TEST_F(BodyClassTest, StripsDrawTheRowsTheyNameFromTheBottomAndMatchTheWholeTarget) {
  auto g = Make("Rocky_None_Master", 7);
  ASSERT_TRUE(PrepareFully(*g));
  const float camera[4] = {0.0f, 0.0f, 1.0f, 1.5f}, scale[4] = {1.0f, 1.0f, 1.0f, 0.0f};
  o3dTexture* whole = Target(o3dFormat_B8G8R8A8un_In8, 32, 32);
  o3dTexture* strips = Target(o3dFormat_B8G8R8A8un_In8, 32, 32);
  o3dSurface* ws = whole->GetSurface(0, 0);
  o3dSurface* ss = strips->GetSurface(0, 0);
  // After the surface come the tile's x, y, width and height, then the full target's size, the
  // frequency limit and the map kind. The strips below repeat the full size and the limit, which
  // is what lets their texels equal this draw's.
  ASSERT_TRUE(g->RenderTile(camera, scale, nullptr, ws, 0, 0, 32, 32, 32, 32, 1024.0f, 1, 0));
  // The tile must unbind its target when done, so that the texture can be read or used elsewhere
  // afterwards.
  EXPECT_EQ(o3dDeviceContext::Current()->GetRenderTarget(0), nullptr);
  // The first strip (y = 0) fills the bottom rows 24-31 only.
  ASSERT_TRUE(g->RenderTile(camera, scale, nullptr, ss, 0, 0, 32, 8, 32, 32, 1024.0f, 1, 0));
  std::vector<uint8_t> partial = ReadColour(strips);
  const std::vector<uint8_t> full = ReadColour(whole);
  for (uint32_t y = 0; y < 32; ++y) {
    // A nonzero alpha marks a drawn row; rows the strip did not reach still have alpha 0.
    const bool drawn = partial[4 * 32 * y + 3] != 0;
    EXPECT_EQ(drawn, y >= 24) << y;
    // Its texture coordinates run from (0, 0.25) to (1, 0): the same texels
    // as the whole target's bottom rows.
    if (drawn) {
      EXPECT_EQ(std::memcmp(&partial[4 * 32 * y], &full[4 * 32 * y], 4 * 32), 0) << y;
    }
  }
  // y counts upward from the bottom: 8 fills rows 16-23, 16 fills rows 8-15 and 24 fills rows 0-7.
  for (uint32_t y = 8; y < 32; y += 8)
    ASSERT_TRUE(g->RenderTile(camera, scale, nullptr, ss, 0, y, 32, 8, 32, 32, 1024.0f, 1, 0));
  EXPECT_EQ(ReadColour(strips), ReadColour(whole));
  EXPECT_EQ(effects->CurrentTechnique(), 0) << "a tile leaves technique 0";
  ws->Release();
  ss->Release();
}

TEST_F(BodyClassTest, MapKindsNameTheSphericalTechniquesAndOutOfRangeOnesDrawNothing) {
  auto g = Make("Star_G", 7);
  ASSERT_TRUE(PrepareFully(*g));
  const struct {
    uint32_t kind;
    bool drawn;
    int32_t technique;
  } cases[] = {{0, true, 5}, {1, true, 6}, {2, true, 7}, {3, true, 8}, {4, true, 9}, {5, false, -1}, {99, false, -1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    // Plants a value that no map selects. For a refused kind it must still be there, which shows
    // that the kind is rejected before any technique is chosen. Accepted kinds select technique
    // kind + 5.
    effects->SetCurrentTechnique(-1);
    const uint64_t draws = recorder.Count(sd3d::Call::Draw);
    EXPECT_EQ(g->RenderTexture(Colour(8), c.kind), c.drawn);
    EXPECT_EQ(recorder.Count(sd3d::Call::Draw) - draws, c.drawn ? 1u : 0u);
    EXPECT_EQ(effects->CurrentTechnique(), c.technique) << "the map's technique stays selected";
  }
  const float camera[4] = {0.0f, 0.0f, 1.0f, 1.0f}, scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // Kind 11 is refused by both camera draws, whereas kind 10 is accepted by the multi-target draws
  // in the tests below.
  EXPECT_FALSE(g->RenderTextureWithCamera(camera, scale, nullptr, Colour(8), 11, 8.0f));
  o3dSurface* s = Colour(8)->GetSurface(0, 0);
  EXPECT_FALSE(g->RenderTile(camera, scale, nullptr, s, 0, 0, 8, 8, 8, 8, 8.0f, 11, 0));
  // GetSurface hands out a reference that the caller has to release.
  s->Release();
}

TEST_F(BodyClassTest, ADrawBeforeTheEffectIsLoadedAnswersFalseAndBindsNothing) {
  auto g = Make("Star_T");
  o3dTexture* t = Colour(8);
  o3dSurface* s = t->GetSurface(0, 0);
  const float camera[4] = {0.0f, 0.0f, 1.0f, 1.0f}, scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  const uint64_t mark = recorder.Count(sd3d::Call::OMSetRenderTargets);
  // The second and third surfaces are null: a multi-target draw may fill fewer than three targets.
  EXPECT_FALSE(g->RenderTileMultiTarget(camera, scale, nullptr, s, nullptr, nullptr, 0, 0, 8, 8, 8, 8, 8.0f, 10, 0));
  EXPECT_EQ(recorder.Count(sd3d::Call::OMSetRenderTargets), mark);
  EXPECT_NE(g->ColourCurves(), nullptr) << "preparation advanced one step";
  cache->Step(pass);
  // No Prepare is called in between: the first draw made the curves and queued the effect, Step
  // loaded it, and this draw binds it and goes on to render.
  EXPECT_TRUE(g->RenderTileMultiTarget(camera, scale, nullptr, s, nullptr, nullptr, 0, 0, 8, 8, 8, 8, 8.0f, 10, 0));
  s->Release();
}

TEST_F(BodyClassTest, TheKernelsReadTheConstantsTheGeneratorWrites) {
  // Ice over every latitude ("c_iceCoverage" 2) colours the whole map ice;
  // a seed changes the height.
  BodyTextureParams params;
  params.entries[46][0] = 2.0f;
  auto iced = Make("Rocky_None_Master", 7, &params);
  ASSERT_TRUE(PrepareFully(*iced));
  o3dTexture* colour = Colour(8);
  ASSERT_TRUE(iced->RenderTexture(colour, 1));
  const std::vector<uint8_t> c = ReadColour(colour);
  for (uint32_t i = 0; i < 64; ++i) {
    // The bytes run blue, green, red, alpha, the reverse colour order of the curve textures. The
    // tolerance of 1 allows for rounding in the conversion.
    ASSERT_NEAR(c[4 * i + 0], 247, 1) << i;  // blue
    ASSERT_NEAR(c[4 * i + 2], 235, 1) << i;  // red
  }
  auto a = Make("Rocky_None_Master", 7), b = Make("Rocky_None_Master", 8);
  ASSERT_TRUE(PrepareFully(*a));
  ASSERT_TRUE(PrepareFully(*b));
  // Kind 0 is the height map, so it is drawn to a float target; kind 1 above is the colour map.
  o3dTexture* ha = Float(8);
  o3dTexture* hb = Float(8);
  ASSERT_TRUE(a->RenderTexture(ha, 0));
  ASSERT_TRUE(b->RenderTexture(hb, 0));
  EXPECT_NE(ReadFloat(ha), ReadFloat(hb));
}

TEST_F(BodyClassTest, TheBlackHoleCompositeIsFixed) {
  auto g = Make("BlackHole");
  ASSERT_TRUE(PrepareFully(*g));
  o3dTexture* height = Float(4);
  o3dTexture* colour = Colour(4);
  o3dTexture* emissive = Colour(4);
  o3dSurface* s[3] = {height->GetSurface(0, 0), colour->GetSurface(0, 0), emissive->GetSurface(0, 0)};
  const float camera[4] = {0.0f, 0.0f, 1.0f, 1.0f}, scale[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  // Kind 10 writes height, colour and emissive in one draw, in the order of the three surfaces.
  ASSERT_TRUE(g->RenderTileMultiTarget(camera, scale, nullptr, s[0], s[1], s[2], 0, 0, 4, 4, 4, 4, 4.0f, 10, 0));
  for (o3dSurface* surface : s) surface->Release();
  for (float h : ReadFloat(height)) EXPECT_EQ(h, 0.0f);
  const std::vector<uint8_t> c = ReadColour(colour), e = ReadColour(emissive);
  for (uint32_t i = 0; i < 16; ++i) {
    EXPECT_EQ(c[4 * i + 0], 0u);
    EXPECT_EQ(c[4 * i + 3], 128u);
    EXPECT_EQ(e[4 * i + 3], 0u);
  }
}

TEST_F(BodyClassTest, AJobDrawsOverTheSurfacesOwnSizeWithItsBodyAndSizeVectors) {
  BodyTextureParams params;
  // Entry 1 supplies the sphere scale when a job draws. The three values differ so that a mixed-up
  // lane would show.
  params.entries[1][0] = 0.5f;
  params.entries[1][1] = 0.75f;
  params.entries[1][2] = 1.0f;
  auto g = Make("Star_G", 7, &params);
  AstroTextureJob job(g.get(), params, nullptr, nullptr, cache.get(), false);
  g->SetPassDevice(pass);  // the job handed over no graphics manager
  ASSERT_TRUE(PrepareFully(*g));
  // The job turns the body vector into the camera constant and the first lane of the size vector
  // into the frequency limit, so 300 is expected although the target is 16 wide.
  const float body[4] = {0.6f, 0.0f, 0.8f, 1.0f}, size[4] = {300.0f, 0.0f, 0.0f, 0.0f}, extra[4] = {};
  job.SetBodyVector(body);
  job.SetSizeVector(size);
  o3dTexture* target = Colour(16);
  o3dSurface* s = target->GetSurface(0, 0);
  // No full size is passed, so the job has to take it from the surface. A 4-row strip at y = 0 of
  // a 16-row surface then lands on rows 12 to 15.
  ASSERT_TRUE(job.RenderToSurface(extra, s, nullptr, nullptr, 0, 0, 16, 4, 1, 0));
  s->Release();
  const uint32_t c = IndexOf("Star_G");
  EXPECT_EQ(ConstantFloat(c, bc::kCam, 0), 0.6f);
  EXPECT_EQ(ConstantFloat(c, bc::kSphereScale, 1), 0.75f);
  EXPECT_EQ(ConstantFloat(c, bc::kFreqLimit), 300.0f);
  const std::vector<uint8_t> bytes = ReadColour(target);
  for (uint32_t y = 0; y < 16; ++y) EXPECT_EQ(bytes[4 * 16 * y + 3] != 0, y >= 12) << "a strip of the 16-row surface";
}

// --- Reference bodies --------------------------------------------------------------------------------

class FakeItems : public IBodyTextureItems {
 public:
  virtual ~FakeItems() = default;
  o3dTexture* AcquireItemTexture(const char* name) override {
    asked.push_back(name);
    // The caller receives a reference of its own and has to release it, so the count is raised
    // here before the pointer is returned.
    if (texture != nullptr) texture->AddRef();
    return texture;
  }
  void RequestItemTextureLevels(const char*, const float w[3]) override { weights.push_back({w[0], w[1], w[2]}); }
  o3dTexture* texture = nullptr;
  std::vector<std::string> asked;
  std::vector<std::vector<float>> weights;
};

TEST_F(BodyClassTest, ReferenceBodiesWaitForTheirItemAndAskForLevelsByTheWantedSize) {
  // Declared before the generator that points to it, so it is destroyed after the generator.
  FakeItems items;
  auto g = Make("Earth_Master");
  g->SetItemDatabase(&items);
  EXPECT_EQ(g->GetOutputSize(), 0u) << "0 until the item is there";
  g->SetOutputSize(1024);
  // Only the latest wish counts: once the item arrives there is a single level request, for 2048,
  // and none for 1024.
  g->SetOutputSize(2048);  // before the data: applied once it is there
  EXPECT_TRUE(items.weights.empty());
  // Three rounds are enough for the curves and the effect, so the item is the one thing still
  // missing when readiness is checked.
  for (int i = 0; i < 3; ++i) {
    g->Prepare();
    cache->Step(pass);
  }
  EXPECT_FALSE(g->IsReady());
  items.texture = Target(o3dFormat_B8G8R8A8un_In8, 64, 32);
  ASSERT_TRUE(PrepareFully(*g));
  ASSERT_EQ(items.weights.size(), 1u);
  EXPECT_EQ(items.weights[0], (std::vector<float>{1.0f, 1.0f, 0.0f}));
  // The reported size is the width of the texture at hand, not the 2048 that was asked for.
  EXPECT_EQ(g->GetOutputSize(), 64u);
  const struct {
    uint32_t size;
    std::vector<float> weights;
  } cases[] = {{4096, {1, 1, 1}}, {512, {1, 0, 0}}, {1024, {1, 0, 0}}, {2048, {1, 1, 0}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.size);
    // A wish made after the item has arrived is passed on at once as three level weights: 512 and
    // 1024 ask for the first level, 2048 for two and 4096 for all three.
    g->SetOutputSize(c.size);
    EXPECT_EQ(items.weights.back(), c.weights);
  }
  // A larger level streamed in: the size grows with it.
  items.texture = Target(o3dFormat_B8G8R8A8un_In8, 128, 64);
  // The size follows the item's current texture without another Prepare, so callers must not keep
  // an earlier answer.
  EXPECT_EQ(g->GetOutputSize(), 128u);
  items.texture = Target(o3dFormat_B8G8R8A8un_In8, 64, 32);
  ASSERT_TRUE(g->RenderTexture(Colour(8), 1));
  // The constant has to match the texture the draw uses, here 64 by 32 again after the swap back.
  EXPECT_EQ(ConstantFloat(IndexOf("Earth_Master"), bc::kSpheTextureSize, 0), 64.0f);
  EXPECT_EQ(ConstantFloat(IndexOf("Earth_Master"), bc::kSpheTextureSize, 1), 32.0f);
  // The item is asked for as "Earth", not by the class key "Earth_Master".
  EXPECT_EQ(items.asked.back(), "Earth");
}

}  // namespace
}  // namespace noise_test
