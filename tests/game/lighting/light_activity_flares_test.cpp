// The lens flares and light cones of the point and spot light activities:
// one flare per light made hidden with the definition's copied parameters
// (the default effect name, the angle in radians), shown and written while
// the light is on and marked for discard at teardown; one cone per spot
// light with the definition's cone values, switched with the light and
// following its position, direction and normalised colour.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/generic_param_table.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/lighting/light_cones.h"
#include "game/lighting/location_lighting_component.h"
#include "game/lighting/point_light_activity.h"
#include "game/lighting/spot_light_activity.h"
#include "src/core/text/symbol.h"
#include "tests/support/arena_data_block.h"

namespace light_activity_flares_test {
namespace {

// One node "lamp" at (1, 2, 3) turned a quarter about Z under a part at
// (10, 0, 0): its X axis is the world's +Y, its Z axis the world's +Z.
class LampRig final : public IKinematicRig {
 public:
  // Rows 0 to 2 hold the node's axes and row 3 its place. Row 2 is not written here, so the Z axis
  // rests on the default of KinematicOutput. Part and node add up to the world position (10 + 1,
  // 2, 3) = (11, 2, 3) that the tests expect.
  LampRig() {
    lamp.local.Row(0) = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
    lamp.local.Row(1) = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
    lamp.local.Row(3) = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
    // This points into the same object, so a copied or moved rig would still refer to the first
    // one's matrix. Keep the rig in place for as long as it is used.
    lamp.partWorld = &world;
    world.Row(3) = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
  }
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char* name) const override {
    // The name must not be null, because a std::string is built from it. A name other than "lamp"
    // yields null.
    return std::string(name) == "lamp" ? &lamp : nullptr;
  }
  KinematicOutput lamp;
  oMatrix44 world = oMatrix44::Identity();
};

// Every name resolves (and is kept); nothing loads.
class NameLog final : public ILensFlareEffectSource {
 public:
  uint32_t Resolve(const char* name) override {
    names.emplace_back(name != nullptr ? name : "");
    // The id is the count after the push, so the first name gets 1 and 0 is never handed out. A
    // null name is still logged, as an empty entry, which keeps ids and entries in step.
    return static_cast<uint32_t>(names.size());
  }
  const LensFlareEffect* Loaded(uint32_t) const override { return nullptr; }
  void Release(uint32_t) override {}
  std::vector<std::string> names;
};

// Stands in for the activity's owner. The pointers are borrowed and start out null; a test can
// clear one before it makes the light to play a game without that service.
class LampOwner final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // The result is a void pointer, so the type is lost on the way out. The fields are therefore
  // declared as the interfaces themselves: a derived object is converted when it is assigned to
  // the field, and the address returned here is that of the interface asked for.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<ILocationLighting>()) return lighting;
    if (id == InterfaceIdFor<IKinematicRig>()) return rig;
    if (id == InterfaceIdFor<GenericParamTable>()) return params;
    if (id == InterfaceIdFor<ILensFlareRenderer>()) return flares;
    if (id == InterfaceIdFor<ILightCones>()) return cones;
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span; }
  ILocationLighting* lighting = nullptr;
  IKinematicRig* rig = nullptr;
  GenericParamTable* params = nullptr;
  ILensFlareRenderer* flares = nullptr;
  ILightCones* cones = nullptr;
  ActivityDataSpan span;
};

// The hub is global and receives the frame time by address. The tests need this call after making,
// starting or stopping a light, because the activity carries out its set-up, switching and
// teardown in the frame and not in the call that asks for it.
void RunLampFrame(float dt) { gFrameUpdateHub.Run(&dt); }

class LightActivityFlaresTest : public ArenaDataTest {
 protected:
  void SetUp() override {
    ArenaDataTest::SetUp();
    // Taken before any activity exists and paired with ReleaseGlobal in TearDown. A failed
    // assertion ends SetUp here, before the owner is filled in.
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ReadinessReporter reporter;
    ASSERT_TRUE(lighting_.ReadinessPhase1(reporter));
    owner_.lighting = &lighting_;
    owner_.rig = &rig_;
    owner_.params = params_.get();
    owner_.flares = &flares_;
    owner_.cones = &cones_;
    owner_.span = Span();
  }
  void TearDown() override {
    // The activities go first, while the owner and the services it lends are still whole. Leaving
    // this to the members' own destruction would be too late: that runs after TearDown has
    // returned, when the symbol table and the arena data have already been let go.
    point_.reset();
    spot_.reset();
    params_.reset();
    oSymbolTable::ReleaseGlobal();
    ArenaDataTest::TearDown();
  }
  // A flare block naming `effect` (none: a null slot) with its angle word.
  uint32_t FlareBlock(const char* effect, float angleDegrees) {
    LensFlareParameterBlock block{};
    // The slot stays null when no effect is given, which is a different input from a block that
    // points to a text. The table in the first test has rows for both.
    if (effect != nullptr) block.effect = Ptr32<const char>::FromOffset(Text(effect));
    block.angle = angleDegrees;
    std::vector<uint32_t> words(sizeof block / 4);
    std::memcpy(words.data(), &block, sizeof block);
    return ResourceArena::Get()->OffsetOf(Place(words));
  }
  // Copies a record into the arena as 32-bit words. The record's size has to be a multiple of 4:
  // the division rounds down, and the memcpy would otherwise write past the end of the vector.
  template <class Record>
  const uint32_t* Placed(const Record& record) {
    std::vector<uint32_t> words(sizeof record / 4);
    std::memcpy(words.data(), &record, sizeof record);
    return Place(words);
  }
  // A point light on "lamp": colour (1, 0.5, 0.25), intensity 2, flares of
  // scale 3 and intensity factor 5.
  PointLightActivity* MakePoint(uint32_t flareBlock) {
    PointLightDefinition record{};
    record.classKey = PointLightActivity::kClassKey;
    // A table of one word, which is the arena offset of the text. Records refer to their data by
    // 32-bit offset, so whatever they refer to is placed before the record is filled in.
    record.names = LightNameTable::FromOffset(ResourceArena::Get()->OffsetOf(Place({Text("lamp")})));
    record.nameCount = 1;
    record.colour[0] = 1.0f;
    record.colour[1] = 0.5f;
    record.colour[2] = 0.25f;
    record.intensity = 2.0f;
    record.range = 40.0f;
    // The zeroed record would leave the exponent at 0. With 1 the animator's level passes through
    // unchanged.
    record.animator.exponent = 1.0f;
    record.lensFlares = 1;
    record.flareScale = 3.0f;
    record.flareIntensityFactor = 5.0f;
    record.flareBlock = Ptr32<LensFlareParameterBlock>::FromOffset(flareBlock);
    const uint32_t* placed = Placed(record);
    // The length is handed over in words, not bytes. The fixture owns the activity and the caller
    // gets a borrowed pointer, which is good until the next reset or the next call of this method.
    point_ = std::make_unique<PointLightActivity>(&owner_, placed, uint32_t(sizeof record / 4));
    return point_.get();
  }
  // A spot light on "lamp": cone 60/30 degrees, cone length 2, beam +X,
  // colour (1, 0.5, 0.25), intensity 2, range 200, falloff 0.6, a volume
  // cone of the second material with values 7, 8 and 9, flares as above.
  SpotLightActivity* MakeSpot(uint32_t flareBlock) {
    SpotLightDefinition record{};
    record.classKey = SpotLightActivity::kClassKey;
    record.names = LightNameTable::FromOffset(ResourceArena::Get()->OffsetOf(Place({Text("lamp")})));
    record.nameCount = 1;
    record.colour[0] = 1.0f;
    record.colour[1] = 0.5f;
    record.colour[2] = 0.25f;
    record.intensity = 2.0f;
    record.range = 200.0f;
    record.falloff = 0.6f;
    record.outerAngle = 60.0f;
    record.innerAngle = 30.0f;
    record.coneLength = 2.0f;
    // Axis code 1 is +X, which this rig turns to the world's +Y, so the tests look for the beam in
    // direction[1]. The rotation speed stays 0 and the beam does not turn.
    record.beamAxis = 1;
    record.rotationAxis = 2;
    record.animator.exponent = 1.0f;
    record.lensFlares = 1;
    record.flareScale = 3.0f;
    record.flareIntensityFactor = 5.0f;
    record.cone = 1;
    record.volumeCone = 1;
    record.coneSecondMaterial = 1;
    record.coneValues[0] = 7.0f;
    record.coneValues[1] = 8.0f;
    record.coneValues[2] = 9.0f;
    record.flareBlock = Ptr32<LensFlareParameterBlock>::FromOffset(flareBlock);
    const uint32_t* placed = Placed(record);
    spot_ = std::make_unique<SpotLightActivity>(&owner_, placed, uint32_t(sizeof record / 4));
    return spot_.get();
  }

  LocationLightingComponent lighting_{nullptr, nullptr};
  LampRig rig_;
  // Held by pointer so that TearDown can destroy it before the symbol table is released.
  std::unique_ptr<GenericParamTable> params_ = std::make_unique<GenericParamTable>();
  NameLog effects_;
  // Keeps the address of effects_, which is why that member is declared first: it is built earlier
  // and destroyed later.
  LensFlareRendererState flares_{&effects_};
  LightConeSet cones_;
  LampOwner owner_;
  std::unique_ptr<PointLightActivity> point_;
  std::unique_ptr<SpotLightActivity> spot_;
};

// The rows run through one fixture and cover both fallbacks, the name and the angle. In the fourth
// row the block's angle is 0, so the spot light takes its outer angle: 60 degrees is 60 * pi / 180
// = 1.0471976. A point light has no outer angle and keeps 0.
TEST_F(LightActivityFlaresTest, TheFlareParametersAreCopiedWithTheDefaultNameAndTheAngleInRadians) {
  struct Case {
    const char* what;
    bool spot;
    bool withBlock;
    const char* effect;
    float angle;  // degrees in the block
    const char* expectedName;
    float expectedAngle;  // radians
  };
  const Case cases[] = {
      {"point light without a block", false, false, nullptr, 0.0f, "PointOrSpotLight", 0.0f},
      {"point light, empty name", false, true, "", 90.0f, "PointOrSpotLight", 1.5707964f},
      {"point light, named", false, true, "StandInFlare", 0.0f, "StandInFlare", 0.0f},
      {"spot light, angle 0 takes the outer angle", true, true, "StandInFlare", 0.0f, "StandInFlare", 1.0471976f},
      {"spot light, its own angle", true, true, nullptr, 45.0f, "PointOrSpotLight", 0.7853982f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The log is shared by the rows, so without this the check for exactly one resolved name would
    // fail from the second row on.
    effects_.names.clear();
    const uint32_t block = c.withBlock ? FlareBlock(c.effect, c.angle) : 0;
    if (c.spot) {
      MakeSpot(block);
    } else {
      MakePoint(block);
    }
    // A frame of zero length is enough for the set-up that creates the flare. The light has not
    // been started, so the flare must still be hidden.
    RunLampFrame(0.0f);
    const LensFlareSettings& settings = c.spot ? spot_->FlareSettings() : point_->FlareSettings();
    LensFlareRecord* flare = c.spot ? spot_->Flare(0) : point_->Flare(0);
    ASSERT_NE(flare, nullptr);
    ASSERT_EQ(effects_.names.size(), 1u);
    EXPECT_EQ(effects_.names[0], c.expectedName);
    EXPECT_FLOAT_EQ(settings.coneAngle, c.expectedAngle);
    EXPECT_FLOAT_EQ(flare->coneAngle, c.expectedAngle);
    EXPECT_NE(flare->flags & kLensFlareHidden, 0u) << "made hidden";
    EXPECT_EQ(flare->useCount, 1u);
    EXPECT_EQ(flare->minimumDistance, 1.0f);
    point_.reset();
    spot_.reset();
    // Destroying the activity marks its flare, and this pass removes it. The order matters: run
    // before the resets, it would find nothing to discard and the flare would remain for the next
    // row.
    flares_.Frame(nullptr);
  }
}

TEST_F(LightActivityFlaresTest, APointLightsFlareIsShownAndWrittenWhileOnAndDiscardedAfterTeardown) {
  PointLightActivity* point = MakePoint(FlareBlock("StandInFlare", 0.0f));
  RunLampFrame(0.0f);
  // Starting takes effect in the frame that follows. The first frame did the set-up, the second
  // switches the light on and writes the flare.
  point->StartAll();
  RunLampFrame(0.0f);
  ASSERT_TRUE(point->LightsOn());
  // Read back from the light, so the reference intensity below is checked against what the light
  // really puts out and not against a number assumed here.
  const float output = point->Light(0)->colour[3];
  ASSERT_GT(output, 0.0f);
  LensFlareRecord* flare = point->Flare(0);
  EXPECT_EQ(flare->flags & kLensFlareHidden, 0u);
  const float position[3] = {11.0f, 2.0f, 3.0f};
  const float colour[3] = {1.0f, 0.5f, 0.25f};
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(flare->position[i], position[i]) << i;
    EXPECT_FLOAT_EQ(flare->colour[i], colour[i]) << "the definition's colour, not normalised: " << i;
  }
  EXPECT_FLOAT_EQ(flare->direction[2], 1.0f) << "the node's forward axis";
  EXPECT_EQ(flare->colour[3], 1.0f);
  EXPECT_EQ(flare->intensity, 1.0f);
  // The definition's flare intensity factor, 5, times the light's output. The flare's own
  // intensity and the fourth colour value stay at 1, so the output shows up in this field.
  EXPECT_FLOAT_EQ(flare->referenceIntensity, 5.0f * output);
  EXPECT_EQ(flare->scale, 3.0f);

  point->StopAll();
  RunLampFrame(0.0f);
  ASSERT_EQ(point->GetState(), PointLightActivity::kTornDown);
  EXPECT_EQ(flares_.Records().Flares().size(), 1u) << "kept until the renderer's next pass";
  // Removal takes two steps: teardown leaves the record in the list with its mark, and this pass
  // frees it. The flare pointer above must not be used after this.
  flares_.Frame(nullptr);
  EXPECT_TRUE(flares_.Records().Flares().empty()) << "released with the mark";
}

TEST_F(LightActivityFlaresTest, ASpotLightsConeCarriesItsValuesAndFollowsTheLightWhileItIsOn) {
  SpotLightActivity* spot = MakeSpot(FlareBlock("StandInFlare", 0.0f));
  RunLampFrame(0.0f);
  ASSERT_EQ(spot->GetState(), SpotLightActivity::kSetUp);
  // A plain pointer takes no handle, so the count of 1 checked below is the activity's own, and
  // the cone can disappear once the activity lets go.
  LightCone* cone = spot->Cone(0);
  ASSERT_NE(cone, nullptr);
  EXPECT_EQ(cone->enabled, 0) << "off until the light is";
  EXPECT_FLOAT_EQ(cone->outerAngle, 1.0471976f);
  EXPECT_FLOAT_EQ(cone->innerAngle, 0.5235988f);
  EXPECT_EQ(cone->value1, 7.0f);
  EXPECT_EQ(cone->value2, 8.0f);
  EXPECT_EQ(cone->value3, 9.0f);
  EXPECT_EQ(cone->value4, 2.0f);
  // With cone length 2 and an outer angle of 60 degrees this is 2 / tan(30 degrees) = 2 *
  // 1.7320508 = 3.4641016.
  EXPECT_FLOAT_EQ(cone->value5, 2.0f * std::sqrt(3.0f)) << "f / tan(outer / 2)";
  EXPECT_EQ(cone->volumetric, 1);
  EXPECT_EQ(cone->secondMaterial, 1);
  EXPECT_EQ(cone->handleCount, 1);

  spot->StartAll();
  RunLampFrame(0.0f);
  ASSERT_TRUE(spot->LightsOn());
  EXPECT_EQ(cone->enabled, 1);
  EXPECT_FLOAT_EQ(cone->position[0], 11.0f);
  EXPECT_NEAR(cone->direction[1], 1.0f, 1e-6f) << "the beam: the node's +X, the world's +Y";
  // Colour x output (2, 1, 0.5) with its brightest channel scaled to 1.
  EXPECT_FLOAT_EQ(cone->colour[0], 1.0f);
  EXPECT_FLOAT_EQ(cone->colour[1], 0.5f);
  EXPECT_FLOAT_EQ(cone->colour[2], 0.25f);
  EXPECT_EQ(cone->range, 200.0f);
  EXPECT_FLOAT_EQ(cone->falloff, 0.6f);
  EXPECT_EQ(cone->secondMaterial, 0) << "the owner is in no object set of the rendering service";
  LensFlareRecord* flare = spot->Flare(0);
  EXPECT_EQ(flare->flags & kLensFlareHidden, 0u);
  // Here the flare follows the beam, the node's +X. The point light's flare follows the node's Z
  // axis instead, so the two tests look at different components.
  EXPECT_NEAR(flare->direction[1], 1.0f, 1e-6f) << "the beam's direction";

  spot->StopAll();
  RunLampFrame(0.0f);
  ASSERT_EQ(spot->GetState(), SpotLightActivity::kTornDown);
  // Cones without a handle are dropped in this pass. The cone pointer is dangling from here on.
  cones_.Frame();
  EXPECT_TRUE(cones_.Cones().empty()) << "the cone's last handle went at teardown";
  flares_.Frame(nullptr);
  EXPECT_TRUE(flares_.Records().Flares().empty());
}

TEST_F(LightActivityFlaresTest, WithoutTheRenderersTheLightsHaveNeitherFlaresNorCones) {
  // Cleared before the light is made, so that no lookup through the owner can find them. The light
  // itself must still be counted, started and enabled.
  owner_.flares = nullptr;
  owner_.cones = nullptr;
  SpotLightActivity* spot = MakeSpot(FlareBlock("StandInFlare", 0.0f));
  RunLampFrame(0.0f);
  ASSERT_EQ(spot->LightCount(), 1u);
  EXPECT_EQ(spot->Flare(0), nullptr);
  EXPECT_EQ(spot->Cone(0), nullptr);
  spot->StartAll();
  RunLampFrame(0.0f);
  EXPECT_TRUE(spot->LightsOn());
  EXPECT_EQ(spot->Light(0)->enabled, 1);
}

}  // namespace
}  // namespace light_activity_flares_test
