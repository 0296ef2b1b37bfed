/*
 * Takes BodyTextureBuilder from its static size and flag calculations through whole texture
 * generations to the material binding and the planet and star visuals that use it. Start sets up
 * the jobs and fills the main set, the work queue advances the drawing, and Step applies finished
 * outputs, starts normal maps where wanted and binds the result, so the loops alternate
 * ProcessQueue and Step until kFinished. Texture memory is charged to two banks that swap with
 * every finished generation. Later tests replace parts of this loop with the frame hub or with a
 * visual's own update. Builders borrow the fixture's device and queue, which therefore have to
 * outlive them.
 */
#include "galaxy/bodyrender/body_texture_builder.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/modelparts/material_binding_provider.h"
#include "engine/renderer/material_param_block.h"
#include "galaxy/bodyrender/planet_visual.h"
#include "galaxy/bodyrender/star_visual.h"
#include "galaxy/bodyrender/texture_work_queue.h"
#include "galaxy/bodytextures/astro_texture_job.h"
#include "galaxy/bodytextures/body_class_generator.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"
#include "tests/core/o3d/o3d_draw_fixture.h"
#include "tests/galaxy/bodyrender/tile_generator.h"
#include "tests/galaxy/bodytextures/noise_pass_fixture.h"

namespace {

TEST(BodyTextureBuilderSizeTest, TheSizeVectorFollowsTheHorizonAndNeverDividesByZero) {
  // With altitude a in body radii and height h, x is 0.5 h (1 + a) / (2 sqrt(a (a + 2))). For a =
  // 1 and h = 256 that is about 73.9, for a = 3 and h = 512 about 132.2. The root goes to 0 at the
  // surface, hence the floor of 1e-4, where x is about 4526. The NaN row needs a test that also
  // catches unordered values, since NaN < floor is false.
  const struct {
    float altitude;
    uint32_t height;
    float x;
  } cases[] = {
      {1.0f, 256, 256.0f / (2.0f * std::sqrt(3.0f))},  // 0.5 h 2 / (2 sqrt 3)
      {3.0f, 512, 0.5f * 512.0f * 4.0f / (2.0f * std::sqrt(15.0f))},
      // At and below the floor altitude: the value at 1e-4, finite.
      {0.0f, 256, 0.5f * 256.0f * 1.0001f / (2.0f * std::sqrt(1e-4f * 2.0001f))},
      {-0.5f, 256, 0.5f * 256.0f * 1.0001f / (2.0f * std::sqrt(1e-4f * 2.0001f))},
      {NAN, 256, 0.5f * 256.0f * 1.0001f / (2.0f * std::sqrt(1e-4f * 2.0001f))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.altitude);
    const oVector4 v = BodyTextureBuilder::SizeVector(c.altitude, c.height);
    // The tolerance is relative because the expected values span from about 74 to about 4526.
    EXPECT_NEAR(v.x(), c.x, c.x * 1e-5f);
    EXPECT_EQ(v.y(), 0.5f);
    EXPECT_EQ(v.w(), 0.5f);
  }
}

TEST(BodyTextureBuilderSizeTest, StarsAskForHeightAndColourAndPlanetsForWhatTheirGeneratorHas) {
  // The generators belong to the caller, which deletes them at the end of the test.
  AstroTextureGenerator* star = AstroTextureGenerator::Create("Star_G", nullptr, 1);
  AstroTextureGenerator* rocky = AstroTextureGenerator::Create("Rocky_None_Master", nullptr, 1);
  ASSERT_NE(star, nullptr);
  ASSERT_NE(rocky, nullptr);
  auto flags = [](AstroTextureGenerator* g, uint32_t options) { return BodyTextureBuilder::OutputFlags(g, options); };
  // Each flag follows its output and its option bit.
  for (AstroTextureGenerator* g : {star, rocky}) {
    const uint32_t planet = flags(g, BodyTextureBuilder::kPlanetOptions);
    EXPECT_EQ((planet & kOutputHeight) != 0, g->HasOutput(AstroTextureGenerator::kHeight));
    EXPECT_EQ((planet & kOutputDiffuse) != 0, g->HasOutput(AstroTextureGenerator::kColour));
    EXPECT_EQ((planet & kOutputEmissive) != 0, g->HasOutput(AstroTextureGenerator::kEmissive));
    // The cloud outputs follow the option bits alone. They are wanted even though the generator at
    // hand makes the surface, because clouds have a generator of their own.
    EXPECT_EQ(planet & (kOutputCloudHeight | kOutputCloudDiffuse), kOutputCloudHeight | kOutputCloudDiffuse);
    const uint32_t asStar = flags(g, BodyTextureBuilder::kStarOptions);
    // Star options mask out emissive and both cloud outputs, whatever the generator could deliver.
    EXPECT_EQ(asStar & ~(kOutputHeight | kOutputDiffuse), 0u) << asStar;
  }
  EXPECT_EQ(flags(star, BodyTextureBuilder::kStarOptions), kOutputHeight | kOutputDiffuse);
  // A null generator has no outputs to ask about, so just the cloud bits of the options can come
  // through.
  EXPECT_EQ(flags(nullptr, 0x10), kOutputCloudHeight);
  EXPECT_EQ(flags(nullptr, 0x40), kOutputCloudDiffuse);
  delete star;
  delete rocky;
}

class BodyTextureBuilderTest : public o3d_test::DrawTest {
 protected:
  void SetUp() override {
    // The base sets up first because device_ wraps the device it provides.
    DrawTest::SetUp();
    device_.device = device;
  }
  static const char* ClassOf(AstroTextureJob* job) {
    // The cast is unchecked, so this is for jobs whose generator is a BodyClassGenerator, such as
    // those the builder makes from a class name. A null job or a job without a generator gives an
    // empty string.
    auto* generator = job != nullptr ? static_cast<BodyClassGenerator*>(job->Generator()) : nullptr;
    return generator != nullptr ? generator->Info().key : "";
  }
  PlanetSurfaceDescription Description(const char* name, const char* cloudName) {
    PlanetSurfaceDescription d;
    d.generatorName = name;
    // Clouds need both the index and the name; a null cloudName leaves the description's defaults
    // and gives a body without a cloud job.
    if (cloudName != nullptr) {
      d.cloudIndex = 1;
      d.cloudGeneratorName = cloudName;
    }
    return d;
  }
  // As fixture members the device and the queue are destroyed after the builders, which are locals
  // of the test bodies and keep using both.
  NoisePassDevice device_;
  TextureWorkQueue queue_;
};

TEST_F(BodyTextureBuilderTest, AnUnknownClassIsGeneratedAsMissedNoiseAndCloudsGetTheirOwnJob) {
  BodyTextureBuilder planet(Description("NoSuchClass", "Rocky_None_Master"), BodyTextureParams(), 7,
                            BodyTextureBuilder::kPlanetOptions, BodyTextureServices(), device_, &queue_);
  const oVector4 view(0.0f, 0.0f, 1.0f, 1.0f);
  // The material parameters do not exist before the first Start, so callers must expect null until
  // then.
  EXPECT_EQ(planet.MaterialParams(), nullptr);
  planet.Start(view, 64, 64);
  EXPECT_EQ(planet.GetState(), BodyTextureBuilder::kGenerating);
  PlanetTextureParams* params = planet.MaterialParams();
  ASSERT_NE(params, nullptr);
  EXPECT_STREQ(ClassOf(planet.SurfaceJob()), "MissedNoise");
  EXPECT_STREQ(ClassOf(planet.CloudJob()), "Rocky_None_Master");
  // The fourth component of the view is the altitude and the last argument is the height, so this
  // is SizeVector(1, 64), about 18.5.
  EXPECT_NEAR(planet.SurfaceJob()->SizeVector()[0], BodyTextureBuilder::SizeVector(1.0f, 64).x(), 1e-4f);
  EXPECT_EQ(planet.SurfaceJob()->BodyVector()[3], 1.0f);
  EXPECT_TRUE(planet.MainSet().IsBusy());
  ASSERT_NE(planet.MainSet().CloudBatch(), nullptr);
  // The cloud height is charged as soon as the generation starts, before anything has been drawn.
  EXPECT_NE(planet.CurrentBank()[kChargeCloudHeight].Amount(), 0u);

  // A later start reuses the jobs with the new vectors.
  AstroTextureJob* surface = planet.SurfaceJob();
  // Altitude 3 at height 128 gives x of about 33, so the check on the cloud job below tells the
  // new vector from the old 18.5. Both jobs have to be given the new values, not just the surface
  // job.
  planet.Start(oVector4(0.0f, 1.0f, 0.0f, 3.0f), 64, 128);
  EXPECT_EQ(planet.SurfaceJob(), surface);
  EXPECT_EQ(planet.MaterialParams(), params);  // made once
  EXPECT_EQ(planet.SurfaceJob()->BodyVector()[1], 1.0f);
  EXPECT_NEAR(planet.CloudJob()->SizeVector()[0], BodyTextureBuilder::SizeVector(3.0f, 128).x(), 1e-3f);

  // Without clouds no cloud job and no cloud batch.
  BodyTextureBuilder moon(Description("Rocky_None_Master", nullptr), BodyTextureParams(), 7,
                          BodyTextureBuilder::kPlanetOptions, BodyTextureServices(), device_, &queue_);
  moon.Start(view, 64, 64);
  EXPECT_EQ(moon.CloudJob(), nullptr);
  EXPECT_EQ(moon.MainSet().CloudBatch(), nullptr);
}

TEST_F(BodyTextureBuilderTest, UpdatesStartAgainOnlyWhenIdleAndTheSizeOrViewChanged) {
  BodyTextureBuilder star(Description("Star_G", nullptr), BodyTextureParams(), 3, BodyTextureBuilder::kStarOptions,
                          BodyTextureServices(), device_, &queue_);
  star.SetMaximumSize(1024);
  const oVector4 view(0.0f, 0.0f, 1.0f, 2.0f);
  // The first update starts at once: there are no jobs yet.
  star.Update(oVector4::Splat(100.0f), view);
  EXPECT_EQ(star.Starts(), 1u);
  // The requested 100 is rounded up to 128. The later 700 gives 768, so the step is not to the
  // next power of two, which would be 1024.
  EXPECT_EQ(star.Width(), 128u);
  // Generating and busy: nothing, whatever the view does.
  star.Update(oVector4::Splat(700.0f), oVector4(1.0f, 0.0f, 0.0f, 0.1f));
  EXPECT_EQ(star.Starts(), 1u);
  EXPECT_EQ(star.Width(), 128u);
  // Finished and bound: the first update hands the generator its
  // resolution, which it can deliver: above the best level so far, a
  // restart.
  auto finish = [&] {
    // Stands in for the drawing, which this test does not run. Both parts are needed: an update
    // starts nothing while the state is still generating or the main set is busy.
    star.SetState(BodyTextureBuilder::kFinished);
    star.MainSet().Reset();
  };
  finish();
  star.Update(oVector4::Splat(100.0f), view);
  EXPECT_EQ(star.Starts(), 2u);
  const uint32_t best = star.BestLevel();
  EXPECT_GE(best, 256u);
  // The level reached is also the generator's output size. That is why the next update with
  // unchanged input finds nothing better and keeps the textures.
  EXPECT_EQ(star.SurfaceJob()->Generator()->GetOutputSize(), best);
  // The same size, view and resolution keep it.
  finish();
  star.Update(oVector4::Splat(100.0f), view);
  EXPECT_EQ(star.Starts(), 2u);
  // A larger size or a turned view start it again.
  star.Update(oVector4::Splat(700.0f), view);
  EXPECT_EQ(star.Starts(), 3u);
  EXPECT_EQ(star.Width(), 768u);
  finish();
  // The size stays at 700 and the altitude at 2; the direction alone turns from z to x, and that
  // is enough for a restart.
  star.Update(oVector4::Splat(700.0f), oVector4(1.0f, 0.0f, 0.0f, 2.0f));
  EXPECT_EQ(star.Starts(), 4u);
  EXPECT_EQ(star.ViewValue().x(), 1.0f);
  EXPECT_EQ(star.SurfaceJob()->BodyVector()[0], 1.0f);
}

// --- Completion --------------------------------------------------------------------------------

TEST(BodyTextureBuilderStrengthTest, ReliefBlendsTheNormalStrengthFromAToAB) {
  // The relief is turned into a fraction t = (relief - 0.1) / 2, held to 0..1, and the strength is
  // A (1 + t (B - 1)). With A = 2 and B = 3, relief 1.1 gives t = 0.5 and 2 x 2 = 4. Reliefs of -1
  // and 9 stop at the ends, 2 and 6.
  const struct {
    float relief, strength;
  } cases[] = {{0.1f, 2.0f}, {2.1f, 6.0f}, {-1.0f, 2.0f}, {9.0f, 6.0f}, {1.1f, 4.0f}};
  for (const auto& c : cases) {
    EXPECT_FLOAT_EQ(BodyTextureBuilder::NormalStrength(c.relief, 2.0f, 3.0f), c.strength) << c.relief;
  }
}

class BodyTextureCompletionTest : public BodyTextureBuilderTest {
 protected:
  void SetUp() override {
    BodyTextureBuilderTest::SetUp();
    flat_ = device->CreateTexture(o3dFormat_B8G8R8A8un_In32, 1, 1, 1, 0, "");
    ASSERT_NE(flat_, nullptr);
    // The same small texture serves as the device's default and as the flat normal, so tests
    // recognise a body without its own normal map by comparing pointers.
    device_.defaultTexture = flat_;
  }
  // Jobs over generators whose tiles always draw.
  void Adopt(BodyTextureBuilder& builder, bool clouds) {
    // Jobs adopted before Start are used as they are, in place of jobs made from the description's
    // class names. The generators stay members of the fixture and are passed by address, so they
    // must outlive the builder.
    builder.AdoptJobs(
        new AstroTextureJob(&surface_, BodyTextureParams(), nullptr, nullptr, nullptr, false),
        clouds ? new AstroTextureJob(&clouds_, BodyTextureParams(), nullptr, nullptr, nullptr, false) : nullptr);
  }
  void TearDown() override {
    // Released before the base teardown, while the device that created it still exists. Builders
    // holding it are locals of the test and are gone by now.
    flat_->Release();
    BodyTextureBuilderTest::TearDown();
  }
  // Frames of the queue and the owner's pass until the builder is finished.
  int RunUntilFinished(BodyTextureBuilder& builder) {
    // The queue runs before Step in each frame so that Step sees the work just done. The limit
    // keeps a stuck builder from hanging the test: the result is then 2000, which is why callers
    // demand a value below it.
    int frames = 0;
    while (builder.GetState() != BodyTextureBuilder::kFinished && frames < 2000) {
      queue_.ProcessQueue(nullptr);
      builder.Step();
      ++frames;
    }
    return frames;
  }
  static uint64_t BankTotal(BodyTextureBuilder& builder, uint32_t bank) {
    // Summed in 64 bits so that adding the slots cannot wrap around.
    uint64_t total = 0;
    for (uint32_t i = 0; i < kChargeSlots; ++i) total += builder.Bank(bank)[i].Amount();
    return total;
  }
  o3dTexture* flat_ = nullptr;
  body_render_test::TileGenerator surface_, clouds_;
};

TEST_F(BodyTextureCompletionTest, AStarNeverMakesNormalsAndGetsTheFlatNormalTexture) {
  BodyTextureBuilder star(Description("Star_G", nullptr), BodyTextureParams(), 3, BodyTextureBuilder::kStarOptions,
                          BodyTextureServices(), device_, &queue_);
  star.SetFlatNormalTexture(flat_);
  Adopt(star, false);
  star.Start(oVector4(0.0f, 0.0f, 1.0f, 2.0f), 64, 32);
  // Polls the main set directly instead of calling Step, which would go on to apply the outputs as
  // soon as they were ready. This way the effect of each of the next two steps can be checked by
  // itself.
  for (int frame = 0; frame < 1000 && !star.MainSet().IsReady(); ++frame) {
    queue_.ProcessQueue(nullptr);
    star.MainSet().Poll();
  }
  ASSERT_TRUE(star.MainSet().IsReady());
  star.Step();  // the surface outputs are applied
  EXPECT_TRUE(star.ReadyWithoutNormals());
  EXPECT_FALSE(star.NormalSet().IsBusy());
  // Applying the outputs empties the main set, so it is free again before the build is complete.
  EXPECT_FALSE(star.MainSet().IsBusy());
  ASSERT_NE(star.KeptHeight(), nullptr);
  PlanetTextureParams* params = star.MaterialParams();
  // The parameters and the builder share one height texture; it is kept because a body with normal
  // maps derives them from it.
  EXPECT_EQ(params->Held(PlanetTextureParams::kHeight), star.KeptHeight());
  EXPECT_NE(params->Held(PlanetTextureParams::kDiffuse), nullptr);
  star.Step();  // built with the flat normal
  EXPECT_FALSE(star.ReadyWithoutNormals());
  EXPECT_EQ(star.GetState(), BodyTextureBuilder::kFinished);
  EXPECT_EQ(params->Held(PlanetTextureParams::kNormal), flat_);
  // Finishing moves the current bank on to 1 and leaves the charges of bank 0, whose textures are
  // now in use. The next generation is charged to the empty bank.
  EXPECT_EQ(star.BankIndex(), 1u);
  EXPECT_NE(BankTotal(star, 0), 0u) << "the finished textures stay charged in their bank";
  EXPECT_EQ(BankTotal(star, 1), 0u);
}

TEST_F(BodyTextureCompletionTest, GenerationsAlternateBanksAndTheTeardownZeroesBoth) {
  BodyTextureBuilder planet(Description("Rocky_None_Master", "Rocky_None_Master"), BodyTextureParams(), 7,
                            BodyTextureBuilder::kPlanetOptions, BodyTextureServices(), device_, &queue_);
  planet.SetFlatNormalTexture(flat_);
  planet.SetAxis(oVector4(0.0f, 1.0f, 0.0f, 2.1f));
  planet.SetNormalStrengths(2.0f, 3.0f, 0.5f);
  Adopt(planet, true);
  planet.Start(oVector4(0.0f, 0.0f, 1.0f, 2.0f), 64, 32);
  // As in the star test, the main set alone is polled so that the first Step after it is the one
  // that starts the normal maps.
  for (int frame = 0; frame < 1000 && !planet.MainSet().IsReady(); ++frame) {
    queue_.ProcessQueue(nullptr);
    planet.MainSet().Poll();
  }
  ASSERT_TRUE(planet.MainSet().IsReady());
  planet.Step();
  EXPECT_TRUE(planet.NormalSet().IsBusy()) << "the normal maps are started from the kept height";
  EXPECT_FALSE(planet.ReadyWithoutNormals());
  // The cloud textures wait here while the normals are drawn, since everything is bound together
  // at the end.
  EXPECT_NE(planet.KeptCloudDiffuse(), nullptr);
  EXPECT_LT(RunUntilFinished(planet), 2000);
  PlanetTextureParams* params = planet.MaterialParams();
  ASSERT_NE(params->Held(PlanetTextureParams::kNormal), nullptr);
  EXPECT_NE(params->Held(PlanetTextureParams::kNormal), flat_) << "its own normal map";
  EXPECT_EQ(planet.KeptCloudDiffuse(), nullptr) << "the cloud textures are let go once bound";
  EXPECT_FALSE(planet.NormalSet().IsBusy());
  EXPECT_EQ(planet.BankIndex(), 1u);
  // Remembered so that the second generation can be shown to leave this bank alone until it is
  // bound.
  const uint64_t first = BankTotal(planet, 0);
  EXPECT_NE(first, 0u);
  EXPECT_NE(planet.Bank(0)[kChargeNormal].Amount(), 0u) << "the normals are charged to the generation's bank";

  // The second generation charges bank 1 and, once built, makes bank 0
  // current again, zeroed.
  planet.Start(oVector4(1.0f, 0.0f, 0.0f, 2.0f), 64, 32);
  // Both banks hold charges for now, because the old textures stay bound while their replacements
  // are drawn.
  EXPECT_NE(BankTotal(planet, 1), 0u);
  EXPECT_EQ(BankTotal(planet, 0), first) << "the previous textures stay charged meanwhile";
  EXPECT_LT(RunUntilFinished(planet), 2000);
  EXPECT_EQ(planet.BankIndex(), 0u);
  // Bank 0 can be zeroed at this point and not earlier: its textures were in use until the second
  // generation was bound.
  EXPECT_EQ(BankTotal(planet, 0), 0u);
  EXPECT_NE(BankTotal(planet, 1), 0u);

  planet.Teardown();
  EXPECT_EQ(BankTotal(planet, 0), 0u);
  EXPECT_EQ(BankTotal(planet, 1), 0u);
  EXPECT_EQ(planet.MaterialParams(), nullptr);
  EXPECT_EQ(planet.KeptHeight(), nullptr);
}

// The builder on a device that runs the noise kernels: its normal maps are
// drawn from the heights its generator's tiles write.
class BodyNormalMapTest : public noise_test::NoisePassTest {
 protected:
  // The normal map's texel (x, y) as (R, G, B).
  static std::array<int, 3> Texel(const std::vector<uint8_t>& bgra, uint32_t width, uint32_t x, uint32_t y) {
    // Rows follow each other without padding at 4 bytes a texel, stored as blue, green, red,
    // alpha. The returned array is turned round to red, green, blue, so index 0 is the x component
    // of the normal.
    const uint8_t* p = &bgra[4 * (size_t(y) * width + x)];
    return {p[2], p[1], p[0]};
  }
  // Maps a component from -1..1 to 0..255: -1 gives 0, 0 gives 128 after rounding, 1 gives 255.
  static int Encoded(float n) { return int(std::lround((0.5f + 0.5f * n) * 255.0f)); }
  TextureWorkQueue queue_;
  body_render_test::TileGenerator surface_;
};

TEST_F(BodyNormalMapTest, AKnownSlopeGivesItsObjectSpaceNormalTurnedWithTheCameraOfItsHeights) {
  // Heights rise 0.125 a texel: central differences two texels apart, times
  // the strength 2, give a tangent slope of 0.5 along the ramp.
  const float slope = 0.5f, length = std::sqrt(1.0f + slope * slope);
  // The normal of slope 0.5 has the components 0.447 and 0.894, encoded as 185 and 242, with 70
  // for -0.447. The first row therefore expects (185, 128, 242), the second (128, 70, 242) and the
  // third (242, 128, 70). Turning the view moves the same tangent slope to other channels and
  // signs.
  const struct {
    const char* what;
    oVector4 view;  // no axis is set: the builder's own stays (0, 1, 0, 0)
    bool rampAlongRows;
    std::array<int, 3> centre;
  } cases[] = {
      // Seen along +z, right is -x and up is -y on the sphere.
      {"a ramp in x seen along z",
       oVector4(0.0f, 0.0f, 1.0f, 2.0f),
       false,
       {Encoded(slope / length), Encoded(0.0f), Encoded(1.0f / length)}},
      {"a ramp down the rows seen along z",
       oVector4(0.0f, 0.0f, 1.0f, 2.0f),
       true,
       {Encoded(0.0f), Encoded(-slope / length), Encoded(1.0f / length)}},
      // Seen along +x, right is +z.
      {"a ramp in x seen along x",
       oVector4(1.0f, 0.0f, 0.0f, 2.0f),
       false,
       {Encoded(1.0f / length), Encoded(0.0f), Encoded(-slope / length)}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const bool rows = c.rampAlongRows;
    // The flag is captured by value because the function is stored in surface_, which outlives
    // this pass of the loop.
    surface_.height = [rows](int32_t x, int32_t y) { return 0.125f * float(rows ? y : x); };
    PlanetSurfaceDescription description;
    description.generatorName = "Rocky_None_Master";
    BodyTextureBuilder planet(description, BodyTextureParams(), 7, BodyTextureBuilder::kPlanetOptions,
                              BodyTextureServices(), pass, &queue_);
    planet.SetFlatNormalTexture(defaultTexture_);
    planet.SetNormalStrengths(2.0f, 1.0f, 1.0f);
    planet.AdoptJobs(new AstroTextureJob(&surface_, BodyTextureParams(), nullptr, nullptr, nullptr, false), nullptr);
    planet.Start(c.view, 16, 16);
    for (int frame = 0; frame < 2000 && planet.GetState() != BodyTextureBuilder::kFinished; ++frame) {
      queue_.ProcessQueue(nullptr);
      planet.Step();
    }
    ASSERT_EQ(planet.GetState(), BodyTextureBuilder::kFinished);
    o3dTexture* normal = planet.MaterialParams()->Held(PlanetTextureParams::kNormal);
    ASSERT_NE(normal, nullptr);
    // The fallback texture would also be non-null, so it is ruled out before its texels could be
    // mistaken for a drawn map.
    ASSERT_NE(normal, defaultTexture_);
    const std::vector<uint8_t> bgra = ReadColour(normal);
    ASSERT_EQ(bgra.size(), size_t(4 * 16 * 16));
    // Next to the centre the sphere point is within a few degrees of the
    // view direction.
    const std::array<int, 3> texel = Texel(bgra, 16, 8, 8);
    // The tolerance of 8 absorbs that offset and the rounding, yet a wrong sign still shows: 70
    // and 185 are 115 apart.
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(texel[i], c.centre[i], 8) << "channel " << i;
    planet.Teardown();
  }
}

}  // namespace

namespace {

// The factory the bodies' render objects are given, over a binding pool.
struct ProviderNodeFactory final : IRenderNodeFactory {
  MaterialBinding* CreateMaterialBinding() override { return provider.CreateBinding(false, 0, 0); }
  void ReleaseMaterialBinding(MaterialBinding** binding) override { provider.ReleaseBinding(binding); }
  uint32_t LiveBindings() const { return provider.LiveBindings(); }
  // Counts the bindings still alive, which lets a test tell after the builder's end whether each
  // was given back. It must therefore outlive the builder.
  MaterialBindingProvider provider;
};

// The visual's side of the hand-over: every render state it was given.
struct RecordingMaterialOwner final : IBodyMaterialOwner {
  // A null state is recorded as well, since that is how a teardown tells the owner to drop the one
  // it has.
  void TakeRenderItem(const MaterialRenderState* state) override { taken.push_back(state); }
  std::vector<const MaterialRenderState*> taken;
};

struct CountingSource final : MaterialParameterSource {
  // One attachment per binding is expected; a count of 2 after a second generation would mean the
  // source had been attached again.
  void OnAttached(MaterialBinding*) override { ++attached; }
  int attached = 0;
};

TEST_F(BodyTextureCompletionTest, TheFirstBuildMakesOneBindingWhoseStateTheOwnerHoldsUntilTheTeardown) {
  struct Case {
    const char* name;
    const char* materialName;
  };
  for (const Case& c : {Case{"named", "StandInRockSurface"}, Case{"no material name", ""}}) {
    SCOPED_TRACE(c.name);
    ProviderNodeFactory provider;
    RecordingMaterialOwner owner;
    CountingSource source;
    BodyMaterialServices services;
    services.factory = &provider;
    services.parameterSource = &source;
    services.owner = &owner;
    {
      // The inner scope ends the builder while the factory, the source and the owner are still
      // alive, so its destructor is covered by the final checks.
      BodyTextureBuilder planet(Description("Rocky_None_Master", nullptr), BodyTextureParams(), 7,
                                BodyTextureBuilder::kPlanetOptions, BodyTextureServices(), device_, &queue_);
      planet.SetFlatNormalTexture(flat_);
      planet.SetMaterialServices(services, c.materialName);
      Adopt(planet, false);
      planet.UpdateMaterial();
      EXPECT_TRUE(owner.taken.empty()) << "nothing is handed over before the materials are bound";

      planet.Start(oVector4(0.0f, 0.0f, 1.0f, 2.0f), 64, 32);
      ASSERT_LT(RunUntilFinished(planet), 2000);
      MaterialBinding* binding = planet.Binding();
      ASSERT_NE(binding, nullptr);
      EXPECT_EQ(provider.LiveBindings(), 1u);
      EXPECT_EQ(binding->MaterialCount(), 1u);
      // Text() may give null, which EXPECT_STREQ does not treat as equal to an empty string, so
      // both are brought to one form.
      const char* name = binding->MaterialName(0).Text();
      EXPECT_STREQ(name != nullptr ? name : "", c.materialName);
      EXPECT_EQ(source.attached, 1);
      EXPECT_FALSE(binding->IsQueued()) << "rebuilt at once, off the rebuild list";
      // The first build hands the state over by itself, without a call to UpdateMaterial.
      ASSERT_EQ(owner.taken.size(), 1u);
      ASSERT_NE(owner.taken[0], nullptr);
      EXPECT_EQ(owner.taken[0], binding->RenderState());

      // A second generation keeps the binding; each frame hands it over.
      planet.Start(oVector4(1.0f, 0.0f, 0.0f, 2.0f), 64, 32);
      ASSERT_LT(RunUntilFinished(planet), 2000);
      EXPECT_EQ(planet.Binding(), binding);
      EXPECT_EQ(provider.LiveBindings(), 1u);
      EXPECT_EQ(source.attached, 1);
      planet.UpdateMaterial();
      // The finished second generation added no hand-over of its own: the count goes from 1 to 2
      // through UpdateMaterial alone.
      ASSERT_EQ(owner.taken.size(), 2u);
      EXPECT_EQ(owner.taken[1], binding->RenderState());

      planet.Teardown();
      EXPECT_EQ(planet.Binding(), nullptr);
      EXPECT_EQ(provider.LiveBindings(), 0u);
      ASSERT_EQ(owner.taken.size(), 3u);
      EXPECT_EQ(owner.taken.back(), nullptr) << "the owner must not draw with a freed state";
      // With the binding gone there is no state to pass on, so the call must leave the owner with
      // the null it was just given.
      planet.UpdateMaterial();
      EXPECT_EQ(owner.taken.size(), 3u);
    }
    EXPECT_EQ(owner.taken.size(), 3u) << "the destructor's second teardown releases nothing twice";
  }
}

TEST_F(BodyTextureCompletionTest, WithoutAFactoryNoBindingIsMade) {
  RecordingMaterialOwner owner;
  BodyMaterialServices services;
  // An owner is set but no factory. Textures are still finished, and as no state was ever handed
  // over, the teardown has no null to send either.
  services.owner = &owner;
  BodyTextureBuilder star(Description("Star_G", nullptr), BodyTextureParams(), 3, BodyTextureBuilder::kStarOptions,
                          BodyTextureServices(), device_, &queue_);
  star.SetFlatNormalTexture(flat_);
  star.SetMaterialServices(services, "StandInStar");
  Adopt(star, false);
  star.Start(oVector4(0.0f, 0.0f, 1.0f, 2.0f), 64, 32);
  ASSERT_LT(RunUntilFinished(star), 2000);
  star.UpdateMaterial();
  star.Teardown();
  EXPECT_EQ(star.Binding(), nullptr);
  EXPECT_TRUE(owner.taken.empty());
}

// Makes records as the renderer's CPU half does; notes the surface material
// each record still had when it was taken out.
class SurfaceRecordingRenderer final : public IBodyRenderer {
 public:
  AtmosphereInstance* CreateAtmosphereInstance(const AtmosphereDescription& d) override {
    return MakeAtmosphereInstance(d);
  }
  void RegisterBodyItem(AtmosphereInstance*) override {}
  // The material is copied out at the moment of removal, as the record itself may not be there
  // when the test looks.
  void RemoveBodyItem(AtmosphereInstance* record) override { materialsAtRemoval.push_back(record->surfaceMaterial); }
  void SubmitToView(const BodyRenderView&, AtmosphereInstance*) override {}
  o3dTexture* DefaultTexture() const override { return nullptr; }
  std::vector<const MaterialRenderState*> materialsAtRemoval;
};

TEST_F(BodyTextureCompletionTest, APlanetsSurfaceMaterialReachesItsRecordAndLeavesItBeforeTheBindingGoes) {
  struct Case {
    const char* name;
    bool recordFirst;  // the record is made before the textures are done
  };
  // The state can reach the record by two routes: pushed into a record that already exists, or
  // picked up when the record is made later. Each case takes one of them.
  for (const Case& c : {Case{"record first", true}, Case{"textures first", false}}) {
    SCOPED_TRACE(c.name);
    ProviderNodeFactory provider;
    SurfaceRecordingRenderer renderer;
    {
      PlanetVisualSetup setup;
      setup.radius[0] = 6371000.0;
      setup.description = Description("Rocky_None_Master", nullptr);
      PlanetVisual visual(setup, nullptr, &renderer);
      auto builder = std::make_unique<BodyTextureBuilder>(setup.description, BodyTextureParams(), 7,
                                                          BodyTextureBuilder::kPlanetOptions, BodyTextureServices(),
                                                          device_, &queue_);
      builder->SetFlatNormalTexture(flat_);
      BodyMaterialServices services;
      // No owner is named here. The state gets to the visual because it adopts the builder, which
      // the SurfaceMaterial check further down relies on.
      services.factory = &provider;
      builder->SetMaterialServices(services, "StandInRockSurface");
      Adopt(*builder, false);
      visual.AdoptTextureBuilder(std::move(builder));
      // The local pointer is empty after the move, so the builder is reached through the visual
      // from here on.
      BodyTextureBuilder* adopted = visual.TextureBuilder();
      ASSERT_NE(adopted, nullptr);
      if (c.recordFirst) visual.SetUpAtmosphereRecord();
      adopted->Start(oVector4(0.0f, 0.0f, 1.0f, 2.0f), 64, 32);
      for (int frame = 0; frame < 2000 && adopted->GetState() != BodyTextureBuilder::kFinished; ++frame) {
        queue_.ProcessQueue(nullptr);
        // The builder is stepped through its visual, not directly, as it would be in a frame.
        visual.StepTextures();
      }
      ASSERT_EQ(adopted->GetState(), BodyTextureBuilder::kFinished);
      if (!c.recordFirst) visual.SetUpAtmosphereRecord();
      ASSERT_NE(adopted->Binding(), nullptr);
      const MaterialRenderState* state = adopted->Binding()->RenderState();
      ASSERT_NE(state, nullptr);
      EXPECT_EQ(visual.SurfaceMaterial(), state);
      ASSERT_NE(visual.AtmosphereRecord(), nullptr);
      EXPECT_EQ(visual.AtmosphereRecord()->surfaceMaterial, state);
    }
    EXPECT_EQ(provider.LiveBindings(), 0u);
    // One removal, and with the material already null: the visual has to clear the record before
    // the builder releases its binding, or the record would point at a freed state.
    ASSERT_EQ(renderer.materialsAtRemoval.size(), 1u);
    EXPECT_EQ(renderer.materialsAtRemoval[0], nullptr) << "the record outlived its surface material";
  }
}

}  // namespace

namespace {

// What a binding's default set last pushed: texture i and vector i of its
// overrides (null / zeros without overrides).
o3dTexture* PushedTexture(MaterialBinding& binding, uint32_t i) {
  // Overrides can be missing, for example before a first push, so null here means that nothing was
  // pushed or that the pushed texture is null.
  const MaterialParamOverrides* o = binding.Parameters().Default().Overrides();
  return o != nullptr ? o->Block().GetTexture(i) : nullptr;
}
std::vector<float> PushedVector(MaterialBinding& binding, uint32_t i) {
  std::vector<float> v(4, 0.0f);
  const MaterialParamOverrides* o = binding.Parameters().Default().Overrides();
  if (o == nullptr) return v;
  const MaterialParamBlock& b = o->Block();
  const uint16_t kind = static_cast<uint16_t>(MaterialParamKind::kVectorA);
  // i counts within the vector records, which begin at FirstRecordOf inside a list shared with
  // other kinds. It is not checked, so it must stay below the number of vectors.
  const MaterialParamBlock::Record r = b.GetRecord(b.FirstRecordOf(kind) + i);
  // The record's offset is in bytes from the start of the block's data; copying the bytes avoids
  // reading floats through a cast pointer.
  std::memcpy(v.data(), b.Data() + r.offset, 4 * sizeof(float));
  return v;
}

// The planet's four generated textures and its view reach the binding's
// parameter sets: every generation's textures are pushed by the next
// hand-over, the view direction with its basis, and nothing the texture
// parameters did not change is written again.
TEST_F(BodyTextureCompletionTest, EachGenerationsTexturesAndViewArePushedIntoTheBindingsParameters) {
  ProviderNodeFactory provider;
  RecordingMaterialOwner owner;
  BodyMaterialServices services;
  services.factory = &provider;
  services.owner = &owner;
  BodyTextureBuilder planet(Description("Rocky_None_Master", nullptr), BodyTextureParams(), 7,
                            BodyTextureBuilder::kPlanetOptions, BodyTextureServices(), device_, &queue_);
  planet.SetFlatNormalTexture(flat_);
  // An axis other than the builder's own (0, 1, 0, 0), so that finding it in the pushed vector
  // proves it was passed on.
  planet.SetAxis(oVector4(1.0f, 0.0f, 0.0f, 0.5f));
  planet.SetMaterialServices(services, "StandInRockSurface");
  Adopt(planet, false);
  planet.Start(oVector4(0.0f, 0.0f, 1.0f, 2.0f), 64, 32);
  ASSERT_LT(RunUntilFinished(planet), 2000);
  MaterialBinding* binding = planet.Binding();
  ASSERT_NE(binding, nullptr);
  PlanetTextureParams* params = planet.MaterialParams();
  ASSERT_NE(planet.MaterialSource(), nullptr);
  EXPECT_EQ(planet.MaterialSource()->Params(), params);
  // The binding's texture index order, which differs from a plain walk over the slots: 0 is
  // diffuse, 1 height, 2 normal and 3 emissive.
  const PlanetTextureParams::Slot order[4] = {PlanetTextureParams::kDiffuse, PlanetTextureParams::kHeight,
                                              PlanetTextureParams::kNormal, PlanetTextureParams::kEmissive};
  auto expectPushed = [&](const char* when) {
    SCOPED_TRACE(when);
    for (uint32_t i = 0; i < 4; ++i) {
      SCOPED_TRACE(i);
      // A fatal check inside a lambda leaves just the lambda, so the test itself goes on after a
      // failure here. Without it two nulls would pass as equal.
      ASSERT_NE(params->Held(order[i]), nullptr);
      EXPECT_EQ(PushedTexture(*binding, i), params->Held(order[i]));
    }
    // "pCam" is the axis; the basis rows follow it ("pCamMatrix2" is it).
    EXPECT_EQ(PushedVector(*binding, 0), (std::vector<float>{1.0f, 0.0f, 0.0f, 0.5f}));
    EXPECT_EQ(PushedVector(*binding, 3)[0], 1.0f);
    EXPECT_EQ(PushedVector(*binding, 4), (std::vector<float>{1.0f, 1.0f, 1.0f, 1.0f})) << "pSphereScale";
  };
  expectPushed("first generation");
  EXPECT_NE(params->Held(PlanetTextureParams::kNormal), flat_) << "the planet's own normal map";

  // A second generation makes new textures; the hand-over pushes them.
  const o3dTexture* firstHeight = params->Held(PlanetTextureParams::kHeight);
  planet.Start(oVector4(1.0f, 0.0f, 0.0f, 2.0f), 64, 32);
  ASSERT_LT(RunUntilFinished(planet), 2000);
  EXPECT_NE(params->Held(PlanetTextureParams::kHeight), firstHeight);
  // A later generation pushes nothing when it finishes, so the binding would keep the first
  // textures without this call.
  planet.UpdateMaterial();
  expectPushed("second generation");
  // Nothing moved: a further hand-over writes nothing.
  EXPECT_EQ(planet.MaterialSource()->Refresh(), 0u);
  // Both results count writes, the first from the texture parameters to the source and the second
  // from the source into the binding's sets. Zero in both shows that the comparison with the last
  // values works at each stage.
  EXPECT_EQ(binding->Parameters().SyncAll(), 0u);
  planet.Teardown();
  EXPECT_EQ(planet.MaterialSource(), nullptr);
  EXPECT_EQ(provider.LiveBindings(), 0u);
}

// From its first start the global frame hub drives the builder to its
// bound textures; after the teardown the hub no longer reaches it.
TEST_F(BodyTextureCompletionTest, TheFrameHubPollsAStartedBuilderUntilItsTeardown) {
  // Held by pointer so that the builder can be destroyed before the hub's last run.
  auto planet =
      std::make_unique<BodyTextureBuilder>(Description("Rocky_None_Master", nullptr), BodyTextureParams(), 7,
                                           BodyTextureBuilder::kPlanetOptions, BodyTextureServices(), device_, &queue_);
  planet->SetFlatNormalTexture(flat_);
  Adopt(*planet, false);
  EXPECT_FALSE(planet->InFrameHub());
  planet->Start(oVector4(0.0f, 0.0f, 1.0f, 2.0f), 64, 32);
  // Start is what subscribes the builder; one that was made but not started gets no calls from the
  // hub.
  EXPECT_TRUE(planet->InFrameHub());
  const float frameTime = 1.0f / 60.0f;
  for (int frame = 0; frame < 2000 && planet->GetState() != BodyTextureBuilder::kFinished; ++frame) {
    queue_.ProcessQueue(nullptr);
    // There is no Step call in this loop: the hub's run has to do that work, or the state would
    // not reach kFinished.
    gFrameUpdateHub.Run(&frameTime);
  }
  ASSERT_EQ(planet->GetState(), BodyTextureBuilder::kFinished);
  EXPECT_NE(planet->MaterialParams()->Held(PlanetTextureParams::kNormal), nullptr);
  // The teardown takes the builder out of the hub. It has to come before the object is freed,
  // since the hub would otherwise still call through the old slot.
  planet->Teardown();
  EXPECT_FALSE(planet->InFrameHub());
  planet.reset();
  gFrameUpdateHub.Run(&frameTime);  // reaches no freed builder
  // The hub is global and shared with other tests, so the lists made here are given back.
  gFrameUpdateHub.ReleaseLists();
}

}  // namespace

namespace {

// Named views of fixed cameras.
class FixedViews final : public IViewService {
 public:
  // The name is compared by characters, as one side is a std::string, and the first match wins.
  // Without a match out is left untouched, so the caller has to look at the result.
  bool GetViewTransform(const char* viewName, oMatrix44* out) const override {
    for (const auto& [name, camera] : views) {
      if (name == viewName) {
        *out = camera;
        return true;
      }
    }
    return false;
  }
  std::vector<std::pair<std::string, oMatrix44>> views;
};

oMatrix44 CameraAt(float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

// The view step sizes the textures for the camera of the visual's own view:
// its distance to the planet's centre over the field of view in radians
// times the view's height, and the viewpoint in the body frame through the
// squash scale; without a camera or a view height nothing starts.
TEST_F(BodyTextureCompletionTest, APlanetVisualSizesItsTexturesForTheCameraOfItsView) {
  // 1000 m planet at z = 10 km; fov 1 rad, 720 pixels high: at 3 km from
  // the centre 720 x 2 asin(1/3) = 489.4, so 490 pixels.
  const float pixels = std::ceil(720.0f * 2.0f * std::asin(1.0f / 3.0f));
  // In the row inside the planet the camera is 500 m from the centre of a 1000 m body, where
  // asin(1000 / 500) has no value. The angle is then taken as pi, giving 720 x 3.14159 = 2261.9
  // and so 2262 pixels, and the altitude is 0 instead of -0.5. In the squashed row 3000 m over a
  // scale of 0.5 is 6 radii, altitude 5, while the pixel size still uses the real 3000 m.
  struct Case {
    const char* name;
    const char* viewName;  // the visual's (null: "MainView")
    oMatrix44 camera;
    float viewHeight;
    bool sized;
    float pixelSize;
    oVector4 view;  // direction, altitude
  } cases[] = {
      {"above the pole", nullptr, CameraAt(0.0f, 0.0f, 13000.0f), 720.0f, true, pixels, oVector4(0, 0, 1, 2)},
      // The squash halves y: the viewpoint is twice as far in body units.
      {"over the squashed axis", nullptr, CameraAt(0.0f, 3000.0f, 10000.0f), 720.0f, true, pixels,
       oVector4(0, 1, 0, 5)},
      {"the layer's own view", "SystemMapView", CameraAt(-3000.0f, 0.0f, 10000.0f), 720.0f, true, pixels,
       oVector4(-1, 0, 0, 2)},
      {"inside the planet", nullptr, CameraAt(0.0f, 0.0f, 10500.0f), 720.0f, true, std::ceil(720.0f * 3.14159265f),
       oVector4(0, 0, 1, 0)},
      {"no view height", nullptr, CameraAt(0.0f, 0.0f, 13000.0f), 0.0f, false, 0.0f, oVector4(0, 0, 1, 2)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FixedViews views;
    views.views.push_back({c.viewName != nullptr ? c.viewName : "MainView", c.camera});
    // A second camera very far away: taking the wrong view would give a tiny size and an enormous
    // altitude.
    views.views.push_back({"Elsewhere", CameraAt(0.0f, 0.0f, 1e9f)});
    PlanetVisualSetup setup;
    setup.radius[0] = 1000.0;
    setup.squashScale = oVector4(1.0f, 0.5f, 1.0f, 1.0f);
    setup.description = Description("Rocky_None_Master", nullptr);
    PlanetVisual visual(setup, nullptr, nullptr);
    visual.frame.translation = oVector4(0.0f, 0.0f, 10000.0f, 0.0f);
    if (c.viewName != nullptr) visual.SetViewName(oStringA(c.viewName));
    PlanetViewInputs inputs;
    inputs.views = &views;
    inputs.fieldOfView = 1.0f;
    inputs.viewHeight = c.viewHeight;
    inputs.textureLimit = 256;
    visual.SetViewInputs(inputs);

    oVector4 size, view;
    // This succeeds without a view height too. The size is then 0 pixels, and it is that 0 which
    // keeps UpdateView from starting anything.
    ASSERT_TRUE(visual.TextureView(&size, &view));
    EXPECT_NEAR(size.x(), c.pixelSize, 0.5f);
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(view.Lane(i), c.view.Lane(i), 1e-4f) << i;

    auto builder = std::make_unique<BodyTextureBuilder>(setup.description, BodyTextureParams(), 7,
                                                        BodyTextureBuilder::kPlanetOptions, BodyTextureServices(),
                                                        device_, &queue_);
    Adopt(*builder, false);
    visual.AdoptTextureBuilder(std::move(builder));
    // The builder must have been adopted by now, because UpdateView passes the size and view on to
    // it.
    visual.UpdateView(1.0f / 60.0f);
    BodyTextureBuilder* adopted = visual.TextureBuilder();
    EXPECT_EQ(adopted->Starts(), c.sized ? 1u : 0u);
    // Without a start the builder has neither taken the view nor chosen a width, so there is
    // nothing further to compare.
    if (!c.sized) continue;
    // 490 pixels, or 2262 from inside, are both above the limit of 256.
    EXPECT_EQ(adopted->Width(), 256u) << "capped at the pipeline's texture limit";
    for (int i = 0; i < 4; ++i) EXPECT_NEAR(adopted->ViewValue().Lane(i), c.view.Lane(i), 1e-4f) << i;
  }

  // Without the named views, or without a camera of the visual's view,
  // there is nothing to size for.
  PlanetVisualSetup setup;
  setup.radius[0] = 1000.0;
  PlanetVisual visual(setup, nullptr, nullptr);
  oVector4 size, view;
  // No view inputs have been set yet, so there is no view service to ask; the second check below
  // has a service that does not know the visual's view.
  EXPECT_FALSE(visual.TextureView(&size, &view));
  FixedViews other;
  other.views.push_back({"Elsewhere", CameraAt(0.0f, 0.0f, 1e9f)});
  PlanetViewInputs inputs;
  inputs.views = &other;
  inputs.viewHeight = 720.0f;
  visual.SetViewInputs(inputs);
  EXPECT_FALSE(visual.TextureView(&size, &view));
}

// A star's frame update sizes its textures for the camera of its view as a
// planet's does, without a squash: 2 asin(1/3) of a 1 rad view 720 pixels
// high is 490 pixels, capped at the limit; the builder's mesh becomes the
// star's sphere. No view height gives no pixels and nothing starts.
TEST_F(BodyTextureCompletionTest, AStarVisualSizesItsTexturesForTheCameraOfItsView) {
  // The second pass has a camera and a field of view but no height, which isolates the missing
  // pixels as the reason for not starting.
  for (const float height : {720.0f, 0.0f}) {
    SCOPED_TRACE(height);
    FixedViews views;
    views.views.push_back({"MainView", CameraAt(0.0f, 3000.0f, 10000.0f)});
    StarVisualSetup setup;
    setup.radius[0] = 1000.0;
    StarVisual star(StarAppearanceRecord(), setup, MakeBodyContainer(1000.0));
    star.frame.translation = oVector4(0.0f, 0.0f, 10000.0f, 0.0f);
    PlanetViewInputs inputs;
    inputs.views = &views;
    inputs.fieldOfView = 1.0f;
    inputs.viewHeight = height;
    inputs.textureLimit = 256;
    star.SetViewInputs(inputs);
    auto builder =
        std::make_unique<BodyTextureBuilder>(Description("Star_G", nullptr), BodyTextureParams(), 3,
                                             BodyTextureBuilder::kStarOptions, BodyTextureServices(), device_, &queue_);
    Adopt(*builder, false);
    star.AdoptTextureBuilder(std::move(builder));
    BodyTextureBuilder* adopted = star.TextureBuilder();
    ASSERT_NE(adopted, nullptr);
    // Adoption alone connects the mesh; no update or finished texture is needed for it.
    EXPECT_EQ(star.Container()->MeshBuffer(), adopted->Mesh());
    star.Update(1.0f / 60.0f);
    if (height == 0.0f) {
      EXPECT_EQ(adopted->Starts(), 0u);
      continue;
    }
    EXPECT_EQ(adopted->Starts(), 1u);
    EXPECT_EQ(adopted->Width(), 256u);
    // Seen from 3000 m up y: direction (0, 1, 0), altitude 2.
    const oVector4 view = adopted->ViewValue();
    // The viewpoint relative to the centre is (0, 3000, 0), which is 3 radii of 1000 m. Less the
    // body's own radius that leaves the altitude of 2 checked next.
    EXPECT_NEAR(view.y(), 1.0f, 1e-5f);
    EXPECT_NEAR(view.w(), 2.0f, 1e-5f);
  }
}

}  // namespace
