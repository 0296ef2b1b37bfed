/*
 * Takes a LensFlareEffectActivity through start, update, stop and refusal against a
 * LensFlareRendererState fed by a stub effect source. The fixture writes the activity's record
 * into the owner's data by byte offset, and offers the renderer through the same registry that
 * holds the rig and the parameter table. Make builds an activity from that record, and Running
 * also puts the owner on a live object and runs the update that acquires the flares. A test that
 * needs other settings edits the record before either call, then reads results from the flare
 * records behind the activity's entries.
 */
#include "game/particles/activities/lens_flare_effect_activity.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/objects/readiness_reporter.h"
#include "tests/game/particles/live_owner_fixture.h"

namespace lens_flare_test {

// Gives every name the id 1 and never reports a loaded effect, so the tests depend on the flare
// records alone and not on effect content.
class Effects final : public ILensFlareEffectSource {
 public:
  uint32_t Resolve(const char*) override { return 1; }
  const LensFlareEffect* Loaded(uint32_t) const override { return nullptr; }
  void Release(uint32_t) override {}
};

class LensFlareEffectActivityTest : public live_owner_test::LiveOwnerTest {
 protected:
  void SetUp() override {
    // Must come first: the base allocates and clears the data that Word, Float and Text write
    // into, and adds the "Exhaust" node.
    LiveOwnerTest::SetUp();
    Offer<ILensFlareRenderer>(&renderer_);
    rig_.AddNode("Lamp", oVector4(0, 0, 5, 1), &part_);
    const uint32_t names[] = {Text("Exhaust"), Text("Missing"), Text("Lamp")};
    // Offset 16 holds the arena slot of the name table, whose words are themselves slots of
    // strings; offset 20 holds the number of names.
    Word(16, Bytes(names, sizeof(names)));
    Word(20, 3);
    Word(28, Text("Glare"));  // the settings' effect
    Float(44, 90.0f);         // cone angle, degrees
    Float(112, 250.0f);       // reference intensity
    Float(116, 2.0f);         // scale
    Word(120, Text("Glow"));
    // Inputs from 0 to 1 map to intensities from 0.5 to 3. The rate of 0 at offset 144 lets one
    // update reach the target.
    Float(128, 0.0f);
    Float(132, 1.0f);
    Float(136, 0.5f);
    Float(140, 3.0f);
    Float(144, 0.0f);
  }
  std::unique_ptr<LensFlareEffectActivity> Make() {
    return std::make_unique<LensFlareEffectActivity>(&owner_, Block(), kBlockWords);
  }
  // Started on the live object and past its first update (the flares
  // acquired).
  std::unique_ptr<LensFlareEffectActivity> Running() {
    // Without this the owner has no object, and later updates would leave the flares hidden.
    OnLiveObject();
    auto flare = Make();
    EXPECT_TRUE(flare->IsRecordValid()) << flare->RefusedReason();
    flare->Start();
    flare->Update(0.016f);
    EXPECT_EQ(flare->GetState(), LensFlareEffectActivity::kRunning);
    return flare;
  }
  float& Glow() { return *params_->GetOrInsertFloat("Glow"); }
  const LensFlareRecord* Record(const LensFlareEffectActivity& flare, size_t i) {
    return flare.Entries()[i].flare.Get();
  }

  // Declared before renderer_, which is built with its address; members are destroyed in reverse
  // order, so the source outlives the renderer.
  Effects effects_;
  LensFlareRendererState renderer_{&effects_};
};

TEST_F(LensFlareEffectActivityTest, TheFirstUpdateAcquiresAHiddenFlarePerKnownNode) {
  auto flare = Running();
  ASSERT_EQ(flare->Entries().size(), 2u) << "\"Missing\" is skipped";
  EXPECT_EQ(renderer_.Records().Flares().size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const LensFlareRecord* r = Record(*flare, i);
    ASSERT_NE(r, nullptr);
    EXPECT_FLOAT_EQ(r->referenceIntensity, 250.0f);
    EXPECT_FLOAT_EQ(r->scale, 2.0f);
    // The record holds degrees and the flare radians: 90 becomes about 1.5708.
    EXPECT_FLOAT_EQ(r->coneAngle, 90.0f * 0.017453292f);
    EXPECT_NE(r->flags & kLensFlareHidden, 0u);
  }
  // Placed at the node ("Lamp" at (0, 0, 5) on the part at (10, 0, 0)).
  EXPECT_FLOAT_EQ(Record(*flare, 1)->position[0], 10.0f);
  // A skipped name leaves no gap, so "Lamp", third in the table, is entry 1.
  EXPECT_FLOAT_EQ(Record(*flare, 1)->position[2], 5.0f);
}

TEST_F(LensFlareEffectActivityTest, TheNodeCanComeFromATextParameter) {
  // Offset 8 selects the parameter and offset 12 names it. The name table from SetUp is still in
  // the record, so the single entry shows that the parameter replaces the table.
  Word(8, 1);
  Word(12, Text("LightNode"));
  *params_->GetOrInsertText("LightNode") = oStringA("Lamp");
  auto flare = Running();
  ASSERT_EQ(flare->Entries().size(), 1u);
  EXPECT_FLOAT_EQ(Record(*flare, 0)->position[2], 5.0f);
}

TEST_F(LensFlareEffectActivityTest, FlaresShowOnlyWhileTheRigIsViewed) {
  struct Case {
    bool viewed;
    bool shown;
  };
  const Case cases[] = {{true, true}, {false, false}, {false, false}, {true, true}};
  auto flare = Running();
  for (const Case& c : cases) {
    rig_.viewFilter = c.viewed;
    flare->Update(0.016f);
    EXPECT_EQ(flare->Shown(), c.shown);
    for (size_t i = 0; i < 2; ++i) EXPECT_EQ((Record(*flare, i)->flags & kLensFlareHidden) == 0, c.shown);
  }
}

TEST_F(LensFlareEffectActivityTest, AnOwnerThatIsNotLiveKeepsItsFlaresHidden) {
  auto flare = Make();  // an owner outside any object
  flare->Start();
  flare->Update(0.016f);
  // The first update acquires the flares; on a live object this second one would show them.
  flare->Update(0.016f);
  EXPECT_FALSE(flare->Shown());
  ASSERT_FALSE(flare->Entries().empty());
  EXPECT_NE(flare->Entries()[0].flare->flags & kLensFlareHidden, 0u);
}

TEST_F(LensFlareEffectActivityTest, TheIntensityFollowsTheInputAtItsRate) {
  struct Case {
    float rate;
    float input;
    float dt;
    float expected;  // from 1.0
  };
  // Target = 0.5 + 2.5 x clamp(input, 0, 1).
  const Case cases[] = {
      {0.0f, 0.5f, 0.016f, 1.75f}, {0.0f, 2.0f, 0.016f, 3.0f}, {0.0f, -1.0f, 0.016f, 0.5f},
      {1.0f, 1.0f, 0.5f, 1.5f},    {1.0f, 0.0f, 0.25f, 0.75f}, {1.0f, std::nanf(""), 0.5f, 1.0f},
  };
  // A nonzero rate limits the step to rate x dt: from 1.0 towards 3.0 at rate 1, 0.5 s gives 1.5.
  // A NaN input leaves the value where it was.
  for (const Case& c : cases) {
    Float(144, c.rate);
    auto flare = Make();
    EXPECT_FLOAT_EQ(flare->StepIntensity(1.0f, c.input, c.dt), c.expected) << c.rate << " " << c.input;
  }
  // Equal inputs give the minimum.
  Float(132, 0.0f);
  Float(144, 0.0f);
  // The input range is now 0 to 0, which has no width to divide by; 0.7 lies above it and still
  // gives 0.5, not 3.
  EXPECT_FLOAT_EQ(Make()->StepIntensity(1.0f, 0.7f, 0.1f), 0.5f);

  // On the flares, in the frame.
  Float(132, 1.0f);
  auto flare = Running();
  Glow() = 0.4f;
  flare->Update(0.016f);
  EXPECT_FLOAT_EQ(Record(*flare, 0)->intensity, 1.5f);
}

TEST_F(LensFlareEffectActivityTest, AFlagParameterCountsOneOrZero) {
  Word(124, 1);
  auto flare = Running();
  *params_->GetOrInsertBool("Glow") = false;
  flare->Update(0.016f);
  EXPECT_FLOAT_EQ(flare->Intensity(), 0.5f);
  *params_->GetOrInsertBool("Glow") = true;
  flare->Update(0.016f);
  EXPECT_FLOAT_EQ(flare->Intensity(), 3.0f);
}

TEST_F(LensFlareEffectActivityTest, TheStopReleasesEveryFlareMarkedBeforeItCanBeDestroyed) {
  auto flare = Running();
  ReadinessReporter running(true);
  EXPECT_FALSE(flare->IsReadyToDestroy(running));
  EXPECT_STREQ(running.Text().Text(), "Waiting to synchronise with thread: Render");
  // Taken before the stop, since the record stays in the renderer until Discard and can be read
  // there after its last use is given back.
  const LensFlareRecord* first = Record(*flare, 0);
  flare->Stop();
  EXPECT_EQ(flare->GetState(), LensFlareEffectActivity::kReleased);
  EXPECT_NE(first->flags & kLensFlareDiscard, 0u);
  EXPECT_EQ(first->useCount, 0u);
  ReadinessReporter released(true);
  EXPECT_TRUE(flare->IsReadyToDestroy(released));
  renderer_.Records().Discard();
  EXPECT_TRUE(renderer_.Records().Flares().empty());

  // Never started: destroyable at once, its stop releases nothing.
  auto idle = Make();
  ReadinessReporter ready(true);
  EXPECT_TRUE(idle->IsReadyToDestroy(ready));
  idle->Stop();
  EXPECT_EQ(idle->GetState(), LensFlareEffectActivity::kIdle);
}

TEST_F(LensFlareEffectActivityTest, BadRecordsAreRefused) {
  // 20 words are 80 bytes, while the settings run on past offset 144.
  auto shortRecord = std::make_unique<LensFlareEffectActivity>(&owner_, Block(), 20u);
  EXPECT_STREQ(shortRecord->RefusedReason(), "the record is shorter than its flare settings");
  Word(28, OutsideSlot());
  EXPECT_STREQ(Make()->RefusedReason(), "the flare effect name is not whole inside the data");
  // Takes the bad effect name away, so that the next reason can come only from the table.
  Word(28, 0);
  Word(16, OutsideSlot());
  EXPECT_STREQ(Make()->RefusedReason(), "the node-name table leaves the data");
}

}  // namespace lens_flare_test
