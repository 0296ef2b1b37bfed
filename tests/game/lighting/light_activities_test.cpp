// The point and spot light activities over a location lighting component
// and a small rig: one light per node the rig has, set up switched off, then
// driven by the animator (position from the node, colour times the output;
// the spot's beam turning about its axis), switched off at output 0, and
// released at teardown; refused definitions make no light; the lighting
// module registers both with their pools.
#include "game/lighting/beam_light_activity.h"
#include "game/lighting/directional_light_activity.h"
#include "game/lighting/point_light_activity.h"
#include "game/lighting/spot_light_activity.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "engine/activities/activity_type.h"
#include "engine/objects/generic_param_table.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/lighting/lighting_module.h"
#include "game/lighting/location_lighting_component.h"
#include "src/core/text/symbol.h"
#include "tests/support/arena_data_block.h"

namespace {

// Stands in for a character's rig. It holds three named nodes whose outputs share one part matrix,
// a shift of +10 on X, so expected world positions are the node's own position plus (10, 0, 0).
// The outputs point at this object's own world member, so a copied rig would still refer to the
// original's matrix.
class TwoNodeRig final : public IKinematicRig {
 public:
  // Fills the node map once; nothing is added later, so the pointers FindOutput hands out stay
  // valid as long as the rig does.
  TwoNodeRig() {
    // Translation sits in row 3, as vectors are rows. With the part matrix, "left" ends up at (11,
    // 2, 3) in the world and "right" at (9, 0, 0).
    nodes_["left"].local.Row(3) = oVector4(1.0f, 2.0f, 3.0f, 1.0f);
    nodes_["right"].local.Row(3) = oVector4(-1.0f, 0.0f, 0.0f, 1.0f);
    // A node turned a quarter about Z: its X axis is the world's Y.
    nodes_["turned"].local.Row(0) = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
    // Only the X and Y axes are changed, so Z still points along the world's Z. The node gets no
    // translation either, which puts it at (10, 0, 0).
    nodes_["turned"].local.Row(1) = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
    for (auto& [name, node] : nodes_) node.partWorld = &world;
    // The nodes hold the address of world rather than its value, so the shift set here reaches
    // them although they were linked a line earlier.
    world.Row(3) = oVector4(10.0f, 0.0f, 0.0f, 1.0f);
  }
  bool ReportState() const override { return ready; }
  // An unknown name gives null. The tests rely on this with the name "missing" to show that a
  // light without a node is left out.
  const KinematicOutput* FindOutput(const char* name) const override {
    auto it = nodes_.find(name);
    return it != nodes_.end() ? &it->second : nullptr;
  }
  // Public so that a test can hold back an activity's set-up and then let it go on.
  bool ready = true;
  oMatrix44 world = oMatrix44::Identity();

 private:
  std::map<std::string, KinematicOutput> nodes_;
};

// The owner the activities see, whichever kind of light they make. It answers for three interfaces
// and keeps plain pointers without owning them, so the fixture must keep the lighting, rig and
// parameters alive for longer than the activity.
class PointLightOwner final : public IActivityOwner {
 public:
  PointLightOwner(ILocationLighting* lighting, IKinematicRig* rig, GenericParamTable* params, ActivityDataSpan span)
      : lighting_(lighting), rig_(rig), params_(params), span_(span) {}
  GameObject* GetGameObject() const override { return nullptr; }
  // The result is an untyped pointer that the caller casts back to the interface it asked for. The
  // members are therefore stored as interface pointers: returning the address of a derived object
  // could point at the wrong base.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<ILocationLighting>()) return lighting_;
    if (id == InterfaceIdFor<IKinematicRig>()) return rig_;
    if (id == InterfaceIdFor<GenericParamTable>()) return params_;
    return nullptr;
  }
  ActivityDataSpan DataSpan() const override { return span_; }

 private:
  ILocationLighting* lighting_;
  IKinematicRig* rig_;
  GenericParamTable* params_;
  ActivityDataSpan span_;
};

// Advances whatever is registered with the frame hub by dt seconds. The hub gets the address of
// the parameter, which is valid only during the call. A frame of 0 s still moves the activities
// through their states without advancing time.
void RunPointLightFrame(float dt) { gFrameUpdateHub.Run(&dt); }

// Shared base of the light fixtures. It owns the lighting component, rig, parameters and owner,
// and the derived fixtures add their own activity, which they must destroy before this class's
// TearDown removes what it points to.
class PointLightActivityTest : public ArenaDataTest {
 protected:
  // The base comes first because the records are placed in its arena. The symbol table acquired
  // here is given back by ReleaseGlobal in TearDown.
  void SetUp() override {
    ArenaDataTest::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ReadinessReporter reporter;
    ASSERT_TRUE(lighting_.ReadinessPhase1(reporter));
  }
  // A record on the nodes "left", "missing" and "right", colour (1, 0.5,
  // 0.25), intensity 2, range 40, falloff 0.8, fade times 0 and one
  // condition "lit"; change() edits it first.
  template <typename Change>
  PointLightActivity* Make(Change change) {
    // Records refer to text and tables by arena offset, not by pointer. Text gives the offset of a
    // string, Place stores the words, and Offset turns the placed address back into an offset for
    // the record. "missing" stands in the middle so that skipping it shifts the index of the node
    // after it.
    const uint32_t* names = Place({Text("left"), Text("missing"), Text("right")});
    const uint32_t* conditions = Place({Text("lit")});
    // Value-initialised, so fields that are not set below, such as the hold and fade times, are 0.
    PointLightDefinition record{};
    record.classKey = PointLightActivity::kClassKey;
    record.names = LightNameTable::FromOffset(Offset(names));
    record.nameCount = 3;
    record.colour[0] = 1.0f;
    record.colour[1] = 0.5f;
    record.colour[2] = 0.25f;
    record.intensity = 2.0f;
    record.range = 40.0f;
    record.falloff = 0.8f;
    record.animator.exponent = 1.0f;
    record.conditions = LightNameTable::FromOffset(Offset(conditions));
    record.conditionCount = 1;
    record.lightFlag = 3;
    // The edit must come before the record is copied into the arena; the activity reads the placed
    // copy, not this local one.
    change(record);
    // The record is placed as 32-bit words, so its size must be a multiple of 4: the division
    // rounds down, while the memcpy copies the full size.
    std::vector<uint32_t> block(sizeof record / 4);
    std::memcpy(block.data(), &record, sizeof record);
    const uint32_t* placed = Place(block);
    // Span() is taken after the last Place, and the owner is built before the activity that points
    // to it. Assigning owner_ destroys the previous owner, so a test that makes a second activity
    // must first reset the old one.
    owner_ = std::make_unique<PointLightOwner>(&lighting_, &rig_, params_.get(), Span());
    activity_ = std::make_unique<PointLightActivity>(owner_.get(), placed, uint32_t(block.size()));
    return activity_.get();
  }
  // Writes the parameter named by the record's condition. The activity sees the change on its next
  // frame, not at once.
  void SetLit(bool lit) { *params_->GetOrInsertBool("lit") = lit; }
  static uint32_t Offset(const void* p) { return ResourceArena::Get()->OffsetOf(p); }
  // The activity goes first because it holds a pointer to the owner, and the owner refers to the
  // parameters. The arena under the placed record goes last. The lighting component and the rig
  // are plain members and live until the fixture itself is destroyed.
  void TearDown() override {
    activity_.reset();
    owner_.reset();
    params_.reset();
    oSymbolTable::ReleaseGlobal();
    ArenaDataTest::TearDown();
  }

  LocationLightingComponent lighting_{nullptr, nullptr};
  TwoNodeRig rig_;
  std::unique_ptr<GenericParamTable> params_ = std::make_unique<GenericParamTable>();
  std::unique_ptr<PointLightOwner> owner_;
  std::unique_ptr<PointLightActivity> activity_;
};

TEST_F(PointLightActivityTest, LightsEachNodeItFindsFromTheOutputAndReleasesThemAtTeardown) {
  PointLightActivity* activity = Make([](PointLightDefinition&) {});
  rig_.ready = false;
  ReadinessReporter waiting(true);
  EXPECT_FALSE(activity->IsReadyToStart(waiting));
  // The report must name the interface being waited for, not just say that something is not ready.
  EXPECT_NE(std::string(waiting.Text().Text()).find("IKinematicRig"), std::string::npos) << waiting.Text().Text();
  RunPointLightFrame(0.02f);
  EXPECT_EQ(activity->GetState(), PointLightActivity::kCreated) << "set-up waits for the rig";

  rig_.ready = true;
  RunPointLightFrame(0.02f);
  ASSERT_EQ(activity->GetState(), PointLightActivity::kSetUp);
  ReadinessReporter ready;
  EXPECT_TRUE(activity->IsReadyToStart(ready));
  ASSERT_EQ(activity->LightCount(), 2u) << "the missing node is skipped";
  ASSERT_EQ(lighting_.Lights().PointLights().Count(), 2u);
  // Index 0 is "left" and index 1 is "right", as indices count the lights made rather than the
  // names in the record.
  PointLightEntry* left = activity->Light(0);
  EXPECT_EQ(left->enabled, 0) << "set up switched off";
  EXPECT_EQ(left->lightFlag, 3);
  EXPECT_EQ(left->range, 40.0f);

  activity->StartAll();
  // Condition off: output 0, the lights stay off.
  RunPointLightFrame(0.02f);
  EXPECT_FALSE(activity->LightsOn());
  EXPECT_EQ(left->enabled, 0);
  // Condition on: on in the same frame, at the node's world position.
  SetLit(true);
  RunPointLightFrame(0.02f);
  ASSERT_TRUE(activity->LightsOn());
  EXPECT_EQ(left->enabled, 1);
  EXPECT_EQ(activity->Light(1)->enabled, 1);
  // "left" is at x 1 in its part, and 1 + 10 = 11. "right" below gives -1 + 10 = 9.
  EXPECT_FLOAT_EQ(left->position[0], 11.0f);
  EXPECT_FLOAT_EQ(left->position[1], 2.0f);
  EXPECT_FLOAT_EQ(left->position[2], 3.0f);
  EXPECT_FLOAT_EQ(activity->Light(1)->position[0], 9.0f);
  // At output 1 the colour is the record's colour times intensity 2: (1, 0.5, 0.25) becomes (2, 1,
  // 0.5).
  EXPECT_FLOAT_EQ(left->colour[0], 2.0f);
  EXPECT_FLOAT_EQ(left->colour[1], 1.0f);
  EXPECT_FLOAT_EQ(left->colour[2], 0.5f);
  EXPECT_FLOAT_EQ(left->colour[3], 2.0f) << "all four components scale with the output";
  // Output exactly 0 again: switched off.
  SetLit(false);
  RunPointLightFrame(0.02f);
  EXPECT_FALSE(activity->LightsOn());
  EXPECT_EQ(left->enabled, 0);

  // Stopping does not finish the teardown. The activity reports that it cannot be destroyed yet,
  // and only the next frame takes it to kTornDown.
  activity->StopAll();
  ReadinessReporter destroying(true);
  EXPECT_FALSE(activity->IsReadyToDestroy(destroying));
  EXPECT_NE(std::string(destroying.Text().Text()).find("Render"), std::string::npos);
  RunPointLightFrame(0.02f);
  EXPECT_EQ(activity->GetState(), PointLightActivity::kTornDown);
  EXPECT_TRUE(activity->IsReadyToDestroy(destroying));
  EXPECT_EQ(activity->LightCount(), 0u);
  // Teardown gives up the handles, but the entries stay listed until the lighting component's own
  // update removes those nobody holds.
  lighting_.Update(0.02f);
  EXPECT_EQ(lighting_.Lights().PointLights().Count(), 0u) << "released entries go at the next purge";
}

// Follows the output with a hold of 0.5 s and a fade of 1 s. The condition turns false after the
// first lit frame, and the time since then decides what is expected.
TEST_F(PointLightActivityTest, HoldsThenFadesOutWhenItsConditionTurnsFalse) {
  PointLightActivity* activity = Make([](PointLightDefinition& r) {
    r.animator.holdTime = 0.5f;
    r.animator.fadeOut = 1.0f;
  });
  // This frame only sets the lights up, so that Light(0) exists before the activity starts.
  RunPointLightFrame(0.0f);
  activity->StartAll();
  SetLit(true);
  RunPointLightFrame(0.1f);
  ASSERT_FLOAT_EQ(activity->Light(0)->colour[0], 2.0f);
  SetLit(false);
  // 0.25 s after the condition turned false is still within the 0.5 s hold.
  RunPointLightFrame(0.25f);
  EXPECT_FLOAT_EQ(activity->Light(0)->colour[0], 2.0f) << "held";
  // The total is now 0.55 s, just past the hold. The next 0.5 s ends about halfway through the
  // fade, so the colour is only required to lie between 0 and 2; the last 1 s then goes beyond the
  // fade's end.
  RunPointLightFrame(0.3f);  // past the hold: fading
  RunPointLightFrame(0.5f);
  EXPECT_TRUE(activity->LightsOn());
  EXPECT_LT(activity->Light(0)->colour[0], 2.0f);
  EXPECT_GT(activity->Light(0)->colour[0], 0.0f);
  RunPointLightFrame(1.0f);
  EXPECT_FALSE(activity->LightsOn()) << "faded out";
  // The stop and one more frame complete the teardown before the fixture destroys the activity.
  activity->StopAll();
  RunPointLightFrame(0.0f);
}

TEST_F(PointLightActivityTest, ARefusedDefinitionMakesNoLightButStillRunsItsStates) {
  // The count claims 100000 names where three were placed, so the table would run far beyond the
  // owner's data.
  PointLightActivity* activity = Make([](PointLightDefinition& r) { r.nameCount = 100000; });
  EXPECT_TRUE(activity->Refused());
  RunPointLightFrame(0.02f);
  // A refused activity still reaches each state, so whoever starts and stops it needs no special
  // case.
  EXPECT_EQ(activity->GetState(), PointLightActivity::kSetUp);
  EXPECT_EQ(activity->LightCount(), 0u);
  EXPECT_EQ(lighting_.Lights().PointLights().Count(), 0u);
  activity->StartAll();
  RunPointLightFrame(0.02f);
  activity->StopAll();
  RunPointLightFrame(0.02f);
  EXPECT_EQ(activity->GetState(), PointLightActivity::kTornDown);
}

// Reuses the point light fixture for its lighting, rig, parameters and owner. Make is not called
// here, so activity_ stays null and the base's reset of it does nothing.
class SpotLightActivityTest : public PointLightActivityTest {
 protected:
  // A record on the extra node "turned" and the nodes "left" and "missing":
  // cone 60/30 degrees, cone length 2, beam +X turning about +Z at 90
  // degrees a second, colour (1, 0.5, 0.25), intensity 2, the light flag 5,
  // the handed-through words 2 and 0.5; no conditions.
  template <typename Change>
  SpotLightActivity* MakeSpot(Change change) {
    const uint32_t* names = Place({Text("left"), Text("missing")});
    SpotLightDefinition record{};
    record.classKey = SpotLightActivity::kClassKey;
    // The extra node is named outside the table, and its light takes index 0. The lights are
    // therefore "turned" and then "left".
    record.extraNode = Ptr32<const char>::FromOffset(Text("turned"));
    record.names = LightNameTable::FromOffset(Offset(names));
    record.nameCount = 2;
    record.colour[0] = 1.0f;
    record.colour[1] = 0.5f;
    record.colour[2] = 0.25f;
    record.intensity = 2.0f;
    record.range = 200.0f;
    record.falloff = 0.6f;
    record.outerAngle = 60.0f;
    record.innerAngle = 30.0f;
    record.coneLength = 2.0f;
    // Code 1 is the node's +X and code 2 its +Z. The directional cases further down use the same
    // codes, with 0 for +Y, and 4 and 5 for -X and -Z.
    record.beamAxis = 1;
    record.rotationAxis = 2;
    record.rotationSpeed = 90.0f;
    record.animator.exponent = 1.0f;
    record.lightFlag = 5;
    // The first word arrives in the light entry as its shadow priority.
    record.handedThrough[0] = 2;
    const float handed = 0.5f;
    // The second word carries the bits of a float. Assigning 0.5f to the integer would convert it
    // to 0, so the bytes are copied.
    std::memcpy(&record.handedThrough[1], &handed, 4);
    change(record);
    std::vector<uint32_t> block(sizeof record / 4);
    std::memcpy(block.data(), &record, sizeof record);
    const uint32_t* placed = Place(block);
    owner_ = std::make_unique<PointLightOwner>(&lighting_, &rig_, params_.get(), Span());
    spot_ = std::make_unique<SpotLightActivity>(owner_.get(), placed, uint32_t(block.size()));
    return spot_.get();
  }
  // The spot activity must go before the base destroys the owner and the arena it refers to.
  void TearDown() override {
    spot_.reset();
    PointLightActivityTest::TearDown();
  }
  std::unique_ptr<SpotLightActivity> spot_;
};

TEST_F(SpotLightActivityTest, TakesItsConeFromTheDefinitionAndTurnsItsBeamBackToTheStartIn4Seconds) {
  SpotLightActivity* spot = MakeSpot([](SpotLightDefinition&) {});
  RunPointLightFrame(0.0f);
  ASSERT_EQ(spot->GetState(), SpotLightActivity::kSetUp);
  ASSERT_EQ(spot->LightCount(), 2u) << "the extra node first, the missing one skipped";
  ASSERT_EQ(lighting_.Lights().SpotLights().Count(), 2u);
  SpotLightEntry* turned = spot->Light(0);
  EXPECT_EQ(turned->enabled, 0);
  // The record gives degrees and the entry holds radians: 60 degrees is 1.0471976 and 30 degrees
  // is 0.5235988. The angles are not halved.
  EXPECT_FLOAT_EQ(turned->outerAngle, 1.0471976f);
  EXPECT_FLOAT_EQ(turned->innerAngle, 0.5235988f);
  EXPECT_FLOAT_EQ(turned->params.k, 2.0f * std::sqrt(3.0f));
  EXPECT_EQ(turned->lightFlag, 5);
  EXPECT_EQ(turned->shadowPriority, 2);
  EXPECT_EQ(turned->handedThrough, 0.5f);

  spot->StartAll();
  // Beam +X of a node turned a quarter about Z: the world's +Y at angle 0
  // (the first frame of 0 s turns nothing).
  RunPointLightFrame(0.0f);
  ASSERT_TRUE(spot->LightsOn());
  EXPECT_EQ(turned->enabled, 1);
  EXPECT_NEAR(turned->direction[0], 0.0f, 1e-6f);
  EXPECT_NEAR(turned->direction[1], 1.0f, 1e-6f);
  // Red is 1 x 2 and blue 0.25 x 2 at output 1. Unlike the point light, the fourth component is
  // not scaled.
  EXPECT_FLOAT_EQ(turned->colour[0], 2.0f);
  EXPECT_FLOAT_EQ(turned->colour[2], 0.5f);
  EXPECT_EQ(turned->colour[3], 1.0f) << "alpha stays 1";
  // "turned" has no translation of its own, so only the part's shift of 10 shows.
  EXPECT_FLOAT_EQ(turned->position[0], 10.0f);
  EXPECT_FLOAT_EQ(spot->Light(1)->position[0], 11.0f);
  // A quarter turn about +Z takes the local +X to +Y: the world's -X.
  RunPointLightFrame(1.0f);
  // One second at 90 degrees a second. The tolerance is wider than before, as the direction now
  // comes through a rotation.
  EXPECT_NEAR(turned->direction[0], -1.0f, 1e-5f);
  EXPECT_NEAR(turned->direction[1], 0.0f, 1e-5f);
  // Three more seconds bring the total to 4 x 90 = 360 degrees, which must read as 0 again with
  // the beam back at the world's +Y.
  for (int i = 0; i < 3; ++i) RunPointLightFrame(1.0f);
  EXPECT_NEAR(spot->Angle(), 0.0f, 1e-4f) << "wrapped after a full turn";
  EXPECT_NEAR(turned->direction[0], 0.0f, 1e-4f);
  EXPECT_NEAR(turned->direction[1], 1.0f, 1e-4f);

  // A holder beside the activity (as a shadow slot holds its light) keeps
  // the light listed after teardown, but dark: a lit one would stay a
  // shadow candidate, and so lit, for good.
  LightHandle<SpotLightEntry> held(turned);
  spot->StopAll();
  RunPointLightFrame(0.0f);
  EXPECT_EQ(spot->GetState(), SpotLightActivity::kTornDown);
  // The purge removes the light on "left", which only the activity held. The one on "turned"
  // survives through the extra handle.
  lighting_.Update(0.0f);
  ASSERT_EQ(lighting_.Lights().SpotLights().Count(), 1u);
  EXPECT_EQ(held->enabled, 0);
  // With the last handle gone, the next update removes the entry, so turned must not be read after
  // it.
  held.Reset();
  lighting_.Update(0.0f);
  EXPECT_EQ(lighting_.Lights().SpotLights().Count(), 0u);
}

TEST_F(SpotLightActivityTest, ASearchlightWithNothingToTrackRestsOnItsBeamAxisInsteadOfTurning) {
  // No target is set in the record, so the lights get trackers that have nothing to follow.
  SpotLightActivity* spot = MakeSpot([](SpotLightDefinition& r) { r.searchlight = 1; });
  RunPointLightFrame(0.0f);
  ASSERT_EQ(spot->LightCount(), 2u);
  ASSERT_NE(spot->Tracker(0), nullptr);
  SpotLightEntry* turned = spot->Light(0);
  spot->StartAll();
  // Rest axis +X of the node turned a quarter about Z: the world's +Y,
  // however far the rotation has gone.
  for (int i = 0; i < 3; ++i) RunPointLightFrame(1.0f);
  // Three seconds of plain turning would be 270 degrees and leave the beam at the world's +X, so a
  // direction of +Y shows that the rotation is not applied.
  EXPECT_NEAR(turned->direction[0], 0.0f, 1e-5f);
  EXPECT_NEAR(turned->direction[1], 1.0f, 1e-5f);
  spot->StopAll();
  RunPointLightFrame(0.0f);
}

TEST_F(SpotLightActivityTest, ABadAxisCodeMakesNoLight) {
  // 6 is the first code past the last axis, 5. The nodes are still found, so it is the code alone
  // that keeps the lights from being made.
  SpotLightActivity* spot = MakeSpot([](SpotLightDefinition& r) { r.beamAxis = 6; });
  EXPECT_TRUE(spot->Refused());
  RunPointLightFrame(0.0f);
  EXPECT_EQ(spot->LightCount(), 0u);
  EXPECT_EQ(lighting_.Lights().SpotLights().Count(), 0u);
  spot->StartAll();
  RunPointLightFrame(0.1f);
  spot->StopAll();
  RunPointLightFrame(0.0f);
  EXPECT_EQ(spot->GetState(), SpotLightActivity::kTornDown);
}

// Fixture for a light that takes its direction from a single node. The record has no name table
// and no conditions, only a node, an axis code, a colour and an intensity.
class DirectionalLightActivityTest : public PointLightActivityTest {
 protected:
  // May be called again within a test, but only after directional_ has been reset, because it
  // replaces the owner the old activity points to.
  DirectionalLightActivity* MakeDirectional(const char* node, uint32_t axis) {
    DirectionalLightDefinition record{};
    record.classKey = DirectionalLightActivity::kClassKey;
    record.node = Ptr32<const char>::FromOffset(Text(node));
    record.axis = axis;
    record.colour[0] = 1.0f;
    record.colour[1] = 0.5f;
    record.colour[2] = 0.25f;
    record.intensity = 4.0f;
    // Checked later through RegisteredForObjects on the finished light.
    record.forObjects = 1;
    std::vector<uint32_t> block(sizeof record / 4);
    std::memcpy(block.data(), &record, sizeof record);
    const uint32_t* placed = Place(block);
    owner_ = std::make_unique<PointLightOwner>(&lighting_, &rig_, params_.get(), Span());
    directional_ = std::make_unique<DirectionalLightActivity>(owner_.get(), placed, uint32_t(block.size()));
    return directional_.get();
  }
  void TearDown() override {
    directional_.reset();
    PointLightActivityTest::TearDown();
  }
  std::unique_ptr<DirectionalLightActivity> directional_;
};

TEST_F(DirectionalLightActivityTest, PointsAlongTheNamedAxisOfItsNodeAndMakesNoLightWithoutTheNode) {
  // The node "turned" has its X row along the world's +Y and its Y row
  // along -X.
  struct Case {
    const char* node;
    uint32_t axis;
    bool light;
    // World direction expected for the light; it is not read in the cases that make none.
    float direction[3];
  } cases[] = {{"turned", 0, true, {-1.0f, 0.0f, 0.0f}},
               {"turned", 1, true, {0.0f, 1.0f, 0.0f}},
               {"turned", 2, true, {0.0f, 0.0f, 1.0f}},
               {"turned", 4, true, {0.0f, -1.0f, 0.0f}},
               {"turned", 5, true, {0.0f, 0.0f, -1.0f}},
               {"missing", 1, false, {}},
               {"turned", 6, false, {}}};
  // The cases share one lighting component, so each has to end with the light list empty or the
  // next count would be wrong.
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.node) + " axis " + std::to_string(c.axis));
    DirectionalLightActivity* activity = MakeDirectional(c.node, c.axis);
    // Only a bad axis code makes the definition refused. A missing node with a valid axis is
    // accepted and simply yields no light.
    EXPECT_EQ(activity->Refused(), c.axis > 5);
    ReadinessReporter reporter;
    // Ready without a frame having run, whereas the point light needs one to set itself up first.
    EXPECT_TRUE(activity->IsReadyToStart(reporter));
    activity->StartAll();
    RunPointLightFrame(0.02f);
    RunPointLightFrame(0.02f);
    ASSERT_EQ(activity->Light() != nullptr, c.light);
    ASSERT_EQ(lighting_.Lights().DirectionalLights().Count(), c.light ? 1u : 0u);
    if (c.light) {
      DirectionalLightEntry* light = activity->Light();
      // With code 4, for example, the direction is the negated X row of "turned", so (0, 1, 0)
      // becomes (0, -1, 0).
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(light->direction[i], c.direction[i], 1e-6f) << i;
      // Intensity 4 gives 1 x 4 = 4 for red and 0.25 x 4 = 1 for blue, while the fourth component
      // stays 1.
      EXPECT_FLOAT_EQ(light->colour[0], 4.0f);
      EXPECT_FLOAT_EQ(light->colour[2], 1.0f);
      EXPECT_EQ(light->colour[3], 1.0f);
      EXPECT_TRUE(light->RegisteredForObjects());
    }
    activity->StopAll();
    // The light is dropped inside StopAll, with no frame needed, unlike the point and spot lights.
    // Its entry still waits for the component's update to leave the list.
    EXPECT_EQ(activity->Light(), nullptr);
    lighting_.Update(0.0f);
    EXPECT_EQ(lighting_.Lights().DirectionalLights().Count(), 0u) << "released at stop";
    // Must happen before the next MakeDirectional, which destroys the owner this activity points
    // to.
    directional_.reset();
  }
}

// Fixture for lights stretched between two nodes. It varies the flicker rate and the pair count,
// the two values the tests need to change.
class BeamLightActivityTest : public PointLightActivityTest {
 protected:
  // Beams "left"-"right" and "left"-"missing", colour (1, 0.5, 0.25),
  // intensity 2, range 30 and falloff 0.4, flicker 0.5 down and 1.0 up, the
  // words 7 and 9 and the light flag 4, scaled by "beamScale".
  BeamLightActivity* MakeBeam(float rate, uint32_t pairCount = 2) {
    // The table is flat, with two names for each beam, so these four names make two pairs.
    // pairCount counts pairs; more than 2 claims names that were not placed.
    const uint32_t* pairs = Place({Text("left"), Text("right"), Text("left"), Text("missing")});
    BeamLightDefinition record{};
    record.classKey = BeamLightActivity::kClassKey;
    record.pairs = Ptr32<const Ptr32<const char>>::FromOffset(Offset(pairs));
    record.pairCount = pairCount;
    record.colour[0] = 1.0f;
    record.colour[1] = 0.5f;
    record.colour[2] = 0.25f;
    record.intensity = 2.0f;
    // The first shape value becomes the entry's range and the second its falloff.
    record.shape[0] = 30.0f;
    record.shape[1] = 0.4f;
    // A flash may lower the intensity of 2 by up to 0.5 or raise it by up to 1, which gives the
    // range 1.5 to 3 tested below.
    record.flickerDown = 0.5f;
    record.flickerUp = 1.0f;
    // Flashes per second: a rate of 2 gives a period of 0.5 s, and 0 turns flashing off.
    record.flickerRate = rate;
    record.scale = Ptr32<const char>::FromOffset(Text("beamScale"));
    record.handedThrough[0] = 7;
    record.handedThrough[1] = 9;
    record.lightFlag = 4;
    std::vector<uint32_t> block(sizeof record / 4);
    std::memcpy(block.data(), &record, sizeof record);
    const uint32_t* placed = Place(block);
    owner_ = std::make_unique<PointLightOwner>(&lighting_, &rig_, params_.get(), Span());
    beam_ = std::make_unique<BeamLightActivity>(owner_.get(), placed, uint32_t(block.size()));
    return beam_.get();
  }
  void TearDown() override {
    beam_.reset();
    PointLightActivityTest::TearDown();
  }
  std::unique_ptr<BeamLightActivity> beam_;
};

TEST_F(BeamLightActivityTest, RunsBetweenItsNodesAndFlashesForOneFramePerPeriod) {
  *params_->GetOrInsertFloat("beamScale") = 0.5f;
  BeamLightActivity* beam = MakeBeam(2.0f);
  // The node pairs are resolved here, so the beam count is right before a frame has run, but the
  // light entry itself appears only with the first update.
  beam->StartAll();
  ASSERT_EQ(beam->BeamCount(), 1u) << "the pair with a missing node is skipped";
  RunPointLightFrame(0.25f);
  ASSERT_EQ(lighting_.Lights().BeamLights().Count(), 1u) << "made on the first update";
  BeamLightEntry* entry = beam->Beam(0);
  // The beam starts at "left", x 1 + 10 = 11, and ends at "right", x -1 + 10 = 9.
  EXPECT_FLOAT_EQ(entry->position[0], 11.0f);
  EXPECT_FLOAT_EQ(entry->position[2], 3.0f);
  EXPECT_FLOAT_EQ(entry->end[0], 9.0f);
  // 2 x 1 x 0.5 = 1 for red and 2 x 0.5 x 0.5 = 0.5 for green. The fourth component is left at 1.
  EXPECT_FLOAT_EQ(entry->colour[0], 1.0f) << "intensity x colour x scale";
  EXPECT_FLOAT_EQ(entry->colour[1], 0.5f);
  EXPECT_EQ(entry->colour[3], 1.0f);
  EXPECT_EQ(entry->range, 30.0f);
  EXPECT_EQ(entry->falloff, 0.4f);
  EXPECT_EQ(entry->lightFlag, 4);
  uint32_t words[2];
  // The words are compared as bits, so they are copied out of the entry rather than converted.
  std::memcpy(words, entry->extra, sizeof words);
  EXPECT_EQ(words[0], 7u);
  EXPECT_EQ(words[1], 9u);
  // A period of 0.5 s: every second frame of 0.25 s flashes, once.
  for (int period = 0; period < 4; ++period) {
    // The frame before the loop used 0.25 s, so this one completes the first 0.5 s period and
    // flashes; the one after it falls in the middle of the next period.
    RunPointLightFrame(0.25f);
    EXPECT_GE(beam->Intensity(0), 1.5f) << "flash " << period;
    EXPECT_LE(beam->Intensity(0), 3.0f) << "flash " << period;
    RunPointLightFrame(0.25f);
    // Intensity leaves out the "beamScale" factor: it returns to 2 although the colour is scaled
    // by 0.5.
    EXPECT_EQ(beam->Intensity(0), 2.0f) << "back the frame after flash " << period;
  }
  beam->StopAll();
  EXPECT_EQ(beam->BeamCount(), 0u);
  lighting_.Update(0.0f);
  EXPECT_EQ(lighting_.Lights().BeamLights().Count(), 0u) << "released at stop";
}

TEST_F(BeamLightActivityTest, RateZeroNeverFlashesAndBadPairsAreRefused) {
  BeamLightActivity* steady = MakeBeam(0.0f);
  steady->StartAll();
  // Twenty frames of 0.25 s cover 5 s, which would hold ten flashes at the rate of the test above.
  for (int i = 0; i < 20; ++i) {
    RunPointLightFrame(0.25f);
    ASSERT_EQ(steady->Intensity(0), 2.0f) << "frame " << i;
  }
  steady->StopAll();
  // The old activity has to go before MakeBeam replaces its owner.
  beam_.reset();
  // 1000 pairs need 2000 names where four exist. 0x80000000 pairs need 2^32 names, which wraps to
  // 0 in 32 bits, so a check on the wrapped number would let it through.
  for (uint32_t count : {1000u, 0x80000000u}) {  // beyond the data; names past counting
    BeamLightActivity* refused = MakeBeam(2.0f, count);
    EXPECT_TRUE(refused->Refused()) << count << " pairs";
    refused->StartAll();
    RunPointLightFrame(0.25f);
    EXPECT_EQ(refused->BeamCount(), 0u);
    refused->StopAll();
    beam_.reset();
  }
  // This update also purges the light of the steady beam stopped earlier.
  lighting_.Update(0.0f);
  EXPECT_EQ(lighting_.Lights().BeamLights().Count(), 0u);
}

// Checks the module without the fixture: between StartUp and ShutDown a class key must lead to a
// factory that makes the right type.
TEST(LightActivityModuleTest, TheLightingModuleRegistersTheLightActivitiesWithTheirPools) {
  struct Case {
    uint32_t key;
    const char* name;
    uint32_t room;
  } cases[] = {{0x3D479714u, "PointLightActivity", 256},      {0x704FB2F0u, "SpotLightActivity", 20},
               {0xE1DB4818u, "DirectionalLightActivity", 20}, {0x9CE57C3Fu, "BeamLightActivity", 20},
               {0x1F56DB82u, "debugLightingTest", 20},        {0x58426D06u, "FogVolumeActivity", 20}};
  LightingModule::StartUp();
  for (const Case& c : cases) {
    ActivityFactory* factory = FindActivityFactory(c.key);
    ASSERT_NE(factory, nullptr) << c.name;
    EXPECT_STREQ(factory->ClassName(), c.name);
    // No owner and no data are passed, so these types must be constructible without a definition.
    // The object is ended through Destroy, not delete.
    Activity* activity = factory->Create(nullptr, nullptr, 0);
    ASSERT_NE(activity, nullptr) << c.name;
    EXPECT_STREQ(activity->TypeName(), c.name);
    activity->Destroy();
  }
  // The cast is unchecked and relies on the key belonging to this type; the loop above has already
  // compared the class names.
  auto* point = static_cast<ActivityType<PointLightActivity>*>(FindActivityFactory(0x3D479714u));
  auto* spot = static_cast<ActivityType<SpotLightActivity>*>(FindActivityFactory(0x704FB2F0u));
  ASSERT_TRUE(point->Pool() != nullptr && spot->Pool() != nullptr);
  EXPECT_EQ(point->Pool()->TotalCapacity(), 256u);
  EXPECT_EQ(spot->Pool()->TotalCapacity(), 20u);
  // After shutdown the key no longer finds a factory, so lookups have to come before it.
  LightingModule::ShutDown();
  EXPECT_EQ(FindActivityFactory(0x704FB2F0u), nullptr);
}

}  // namespace
