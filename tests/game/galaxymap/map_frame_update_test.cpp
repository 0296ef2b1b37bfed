// The map renderer's per-frame rules: highlight fades over a sequence of
// frames, which stars count for them, the direction indicator on its frame
// in front of the camera (each edge, the corner, the target straight ahead
// and behind, a turned camera), the focus trio's and the selection
// marker's scales, the density overlay's matrix, and the marker models
// placed only when they (all three of the trio) exist.
#include "game/galaxymap/map_frame_update.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "engine/modelparts/material_binding_provider.h"
#include "engine/modelparts/model_instance.h"
#include "engine/models/model2_records.h"
#include "engine/models/model2_renderer.h"
#include "galaxy/systems/body_kinds.h"

namespace map_frame_update_test {
namespace {

using namespace map_frame;

// Compares x, y and z and leaves w out, so w needs its own check where it matters.
void ExpectNear(const oVector4& got, const oVector4& want, float tolerance = 1e-5f) {
  EXPECT_NEAR(got.x(), want.x(), tolerance);
  EXPECT_NEAR(got.y(), want.y(), tolerance);
  EXPECT_NEAR(got.z(), want.z(), tolerance);
}

// The same rotation (q and -q are one).
void ExpectSameRotation(const oQuaternion& got, const oQuaternion& want) {
  // Together the two terms are the four-part dot product, whose size is 1 for unit quaternions of
  // the same rotation. The absolute value makes q and -q agree. The tolerance lets through about
  // half a degree.
  const float d = std::fabs(Dot3f(got, want) + got.w() * want.w());
  EXPECT_NEAR(d, 1.0f, 1e-5f);
}

// -r2 turned by the rotation.
oVector4 TurnedBack(const oQuaternion& q) {
  // Row 2 is where the rotation takes the z axis; its negative is the side that the indicator
  // turns towards a hidden target.
  return -oMatrix44::FromQuaternionTranslation({q, oVector4::Zero()}).rows[2];
}

TEST(HighlightFadesTest, EntriesGrowToTheLimitAndGoOnTheFirstFrameBelowZero) {
  // Neither candidate carries a system: the fades are found again by the address alone, here 0xA
  // and 0xB.
  const HighlightCandidate a{0xA, StarSystemRef()};
  const HighlightCandidate b{0xB, StarSystemRef()};
  struct Frame {
    const HighlightCandidate* hovered;
    const HighlightCandidate* selected;
    float dt;
    // The expected fades of A and B after the frame (-1: no entry).
    float timeA, timeB;
    bool activeA, activeB;
  };
  // A hovered for 0.5 s at a limit of 0.25, then let go while B is
  // selected; A's fade falls by each frame's dt, stays at exactly 0 and
  // goes on the first frame below zero. (Binary fractions keep the sums
  // exact.)
  const Frame frames[] = {
      {&a, nullptr, 0.125f, 0.0f, -1.0f, true, false},  // entered at 0
      {&a, nullptr, 0.125f, 0.125f, -1.0f, true, false},
      {&a, nullptr, 0.125f, 0.25f, -1.0f, true, false},
      {&a, nullptr, 0.125f, 0.25f, -1.0f, true, false},
      {nullptr, &b, 0.125f, 0.125f, 0.0f, false, true},
      {nullptr, &b, 0.125f, 0.0f, 0.125f, false, true},  // exactly 0 stays
      {nullptr, &b, 0.0625f, -1.0f, 0.1875f, false, true},
      // Hovered and selected at once: one entry.
      {&b, &b, 0.25f, -1.0f, 0.25f, false, true},
  };
  HighlightFades fades;
  int index = 0;
  for (const Frame& f : frames) {
    SCOPED_TRACE(index++);
    // An entry starts at 0 on the frame it enters, without that frame's dt. Two frames of 0.125
    // later A is at the limit of 0.25, and one more does not take it further.
    fades.Update(f.hovered, f.selected, f.dt, 0.25f);
    const float times[2] = {f.timeA, f.timeB};
    const bool active[2] = {f.activeA, f.activeB};
    const uint64_t keys[2] = {0xA, 0xB};
    size_t entries = 0;
    for (int i = 0; i < 2; ++i) {
      const HighlightFade* fade = fades.Find(keys[i]);
      if (times[i] < 0.0f) {
        EXPECT_EQ(fade, nullptr) << i;
        continue;
      }
      ++entries;
      ASSERT_NE(fade, nullptr) << i;
      EXPECT_EQ(fade->time, times[i]) << i;
      EXPECT_EQ(fade->active, active[i]) << i;
    }
    // The count also catches what looking up the two keys cannot, such as a second entry for B
    // when it is both hovered and selected.
    EXPECT_EQ(fades.Count(), entries);
  }
}

TEST(HighlightFadesTest, OnlyAMadeSystemWithAStarCounts) {
  HighlightCandidate out;
  EXPECT_FALSE(StarCandidate(StarSystemRef(), &out)) << "no system";
  StarSystem unmade(nullptr, SystemRequestRef(), 0);
  EXPECT_FALSE(StarCandidate(StarSystemRef(&unmade), &out)) << "not made (state 0)";
  StarSystem empty(nullptr, SystemRequestRef(), 0);
  // Link takes the system to kReady even with nothing in it, so being ready is not enough to
  // count.
  empty.Link();
  ASSERT_EQ(empty.GetState(), StarSystem::kReady);
  EXPECT_FALSE(StarCandidate(StarSystemRef(&empty), &out)) << "made, without a star";
  StarSystem made(nullptr, SystemRequestRef(), 0);
  body_factory::MakeStar(nullptr, nullptr, &made);
  made.Link();
  ASSERT_EQ(made.GetState(), StarSystem::kReady);
  ASSERT_TRUE(StarCandidate(StarSystemRef(&made), &out));
  EXPECT_EQ(out.system.Get(), &made);
  EXPECT_EQ(out.address, made.Address().Value());
}

// A camera turned a quarter about y, away from the origin: right (0, 0,
// -1), up (0, 1, 0), forward (1, 0, 0).
oMatrix44 TurnedCamera() {
  oMatrix44 m = oMatrix44::Identity();
  m.rows[0] = oVector4(0.0f, 0.0f, -1.0f, 0.0f);
  m.rows[2] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  m.translation = oVector4(10.0f, 20.0f, 30.0f, 1.0f);
  return m;
}

TEST(DirectionIndicatorTest, AHiddenTargetSlidesOnTheFrameToTheFirstEdgeItsDirectionCrosses) {
  struct Case {
    const char* what;
    bool turned;
    // The target in the camera's axes (r0, r1, r2) from the eye.
    float a, b, c;
    // The expected place in the frame's axes around L.
    float u, v;
  };
  // The frame lies 1.5 in front of the eye and reaches 1.4 right, 1.0 left and 0.8 up and down.
  // Going out from its centre, (30, 30) meets the top at 0.8 before it could reach 1.4 on the
  // right. (30, 10) meets the right edge first, having risen 10 * 1.4 / 30 = 0.467 by then. (14,
  // 8) meets both edges at once. With no sideways part the indicator goes to the top.
  const Case cases[] = {
      {"straight ahead: the top edge", false, 0.0f, 0.0f, 100.0f, 0.0f, 0.8f},
      {"up", false, 0.0f, 50.0f, 10.0f, 0.0f, 0.8f},
      {"down", false, 0.0f, -50.0f, 10.0f, 0.0f, -0.8f},
      {"right", false, 50.0f, 0.0f, 10.0f, 1.4f, 0.0f},
      {"left", false, -50.0f, 0.0f, 10.0f, -1.0f, 0.0f},
      {"up and right, the top first", false, 30.0f, 30.0f, 1.5f, 0.8f, 0.8f},
      {"the top right corner goes to the top", false, 14.0f, 8.0f, 1.5f, 1.4f, 0.8f},
      {"steeply right crosses the right edge", false, 30.0f, 10.0f, 1.5f, 1.4f, 1.4f / 3.0f},
      {"behind and below", false, 0.0f, -10.0f, -100.0f, 0.0f, -0.8f},
      {"a turned camera, to its right", true, 50.0f, 0.0f, 10.0f, 1.4f, 0.0f},
      {"a turned camera, straight ahead", true, 0.0f, 0.0f, 100.0f, 0.0f, 0.8f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const oMatrix44 camera = c.turned ? TurnedCamera() : oMatrix44::Identity();
    const oVector4 r0 = camera.rows[0], r1 = camera.rows[1], r2 = camera.rows[2];
    const oVector4 target = camera.translation + c.a * r0 + c.b * r1 + c.c * r2;
    const Placement placed = DirectionIndicator(camera, target, false, 3.0f);
    const oVector4 centre = camera.translation + 1.5f * r2;
    ExpectNear(placed.position, centre + c.u * r0 + c.v * r1);
    EXPECT_EQ(placed.scale, 3.0f) << "the marker scale alone";
    const oVector4 towards = Normalise3(target - camera.translation);
    // A target on the camera's axis gives no sideways direction to turn by, so there the indicator
    // takes the camera's own orientation.
    if (std::fabs(std::fabs(Dot3f(towards, r2)) - 1.0f) < 1e-6f) {
      ExpectSameRotation(placed.orientation, CameraOrientation(camera));
    } else {
      // The direction is from the eye to the target, not from the indicator's own place on the
      // frame.
      ExpectNear(TurnedBack(placed.orientation), towards);
    }
  }
}

TEST(DirectionIndicatorTest, AVisibleTargetCarriesTheIndicatorFacingTheCamera) {
  const oMatrix44 camera = TurnedCamera();
  const oVector4 target = camera.translation + oVector4(0.0f, 30.0f, 40.0f, 0.0f);
  const Placement placed = DirectionIndicator(camera, target, true, 2.0f);
  ExpectNear(placed.position, target);
  // The offset (0, 30, 40) is 50 long, so the scale is 2 * 50 * 0.8 = 80. Growing with the
  // distance keeps the size on screen steady.
  EXPECT_FLOAT_EQ(placed.scale, 2.0f * 50.0f * 0.8f);
  ExpectSameRotation(placed.orientation, CameraOrientation(camera));
}

TEST(MarkerPlacementTest, TheTrioAndTheSelectionScaleWithTheirDistanceFromTheEye) {
  const oMatrix44 camera = TurnedCamera();
  const oVector4 focus = camera.translation + oVector4(0.0f, 6.0f, 8.0f, 0.0f);
  Placement trio[3];
  FocusMarkers(camera, focus, 2.0f, 5.0f, trio);
  const float s = 2.0f * 10.0f * 0.8f;
  for (int i = 0; i < 3; ++i) ExpectNear(trio[i].position, focus);
  EXPECT_FLOAT_EQ(trio[0].scale, s);
  EXPECT_FLOAT_EQ(trio[1].scale, s);
  // The offset (0, 6, 8) is 10 long, which makes s 16. The third marker is divided by 5 * 0.3 + 1
  // = 2.5 and comes to 6.4.
  EXPECT_FLOAT_EQ(trio[2].scale, s / (5.0f * 0.3f + 1.0f));
  ExpectSameRotation(trio[0].orientation, oQuaternion::Identity());
  ExpectSameRotation(trio[1].orientation, CameraOrientation(camera));
  ExpectSameRotation(trio[2].orientation, oQuaternion::Identity());

  const oQuaternion galaxy(0.0f, 0.7071068f, 0.0f, 0.7071068f);
  const Placement selection = SelectionMarker(camera, focus, galaxy, 0.5f);
  EXPECT_FLOAT_EQ(selection.scale, 0.5f * 10.0f * 0.8f);
  ExpectSameRotation(selection.orientation, galaxy);
}

TEST(MarkerPlacementTest, TheDensityOverlaySitsBelowRightInFrontOfTheCameraAtAQuarterSize) {
  const oMatrix44 camera = TurnedCamera();
  const oMatrix44 m = DensityOverlayMatrix(camera);
  // For this camera the sum is (11.5, 19.5, 29.5): half a unit right along (0, 0, -1), half a unit
  // down and 1.5 ahead along (1, 0, 0).
  ExpectNear(m.translation, camera.translation + 0.5f * camera.rows[0] - 0.5f * camera.rows[1] + 1.5f * camera.rows[2]);
  // Checked apart, because ExpectNear passes over w: the translation needs 1 there, and the axes
  // below need 0.
  EXPECT_EQ(m.translation.w(), 1.0f);
  for (int i = 0; i < 3; ++i) {
    ExpectNear(m.rows[i], camera.rows[i] * 0.25f);
    EXPECT_EQ(m.rows[i].w(), 0.0f);
  }
}

// Builds the marker models on an all-zero model, so that PlaceMarkers can be checked by the
// positions and scales it leaves on the instances. They are made from the renderer, provider and
// model held here, and TearDown destroys them before those members go.
class PlaceMarkersTest : public ::testing::Test {
 protected:
  void SetUp() override { std::memset(static_cast<void*>(&model), 0, sizeof(model)); }
  void TearDown() override {
    // Leaves the pointers in models as they are, so a caller that goes on must clear them before
    // TearDown runs again.
    for (ModelInstance* m : models) {
      if (m != nullptr) ModelInstance::Destroy(m);
    }
  }
  ModelInstance* Make(float scale) {
    ModelInstance* m = ModelInstance::Create(&provider, &renderer, 0, nullptr, &model, nullptr, 0, nullptr, 0);
    if (m != nullptr) m->SetUniformScale(scale);
    return m;
  }
  static oVector4 Position(const ModelInstance* m) {
    return oVector4(m->liveWorld[12], m->liveWorld[13], m->liveWorld[14], 0.0f);
  }
  omModel2Renderer renderer{nullptr, nullptr};
  MaterialBindingProvider provider;
  omModel2Model model;
  ModelInstance* models[kMapModels] = {};
};

TEST_F(PlaceMarkersTest, ModelsThatExistArePlacedAndTheTrioOnlyWhole) {
  struct Case {
    const char* what;
    bool wholeTrio;
    bool hasFocus;
    float targetDistance;  // from the eye, along r2
    bool indicatorMoves;
  };
  const Case cases[] = {
      {"everything", true, true, 20.0f, true},
      {"a trio without its third member", false, true, 20.0f, true},
      {"no focus point for the trio", true, false, 20.0f, true},
      {"a target at the eye", true, true, 0.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TearDown();
    // Without this, a slot that the next case leaves empty would still point to a destroyed
    // instance, which the next TearDown would destroy again.
    for (ModelInstance*& m : models) m = nullptr;
    for (uint32_t i = kLocalGroup; i < kMapModels; ++i) {
      if (!c.wholeTrio && i == kFocusMarker + 2) continue;
      // The starting scales of 7 and 3 differ from the placed scales checked below (1, 4, 8 and
      // 16), so a model left alone can be told from one that was placed.
      models[i] = Make(i == kLocalGroup ? 7.0f : 3.0f);
      ASSERT_NE(models[i], nullptr);
    }
    MarkerFrame frame;
    frame.camera = TurnedCamera();
    const oVector4 eye = frame.camera.translation;
    frame.hasFocus = c.hasFocus;
    frame.focus = eye + oVector4(0.0f, 0.0f, 10.0f, 0.0f);
    frame.markerScale = 1.0f;
    frame.hasSelection = true;
    frame.selection = eye + oVector4(0.0f, 5.0f, 0.0f, 0.0f);
    frame.hasTarget = true;
    // With a targetDistance of 0 the target is the eye itself. The distance would make the scale
    // 0, and the indicator is expected to stay where it was.
    frame.target = eye + c.targetDistance * frame.camera.rows[2];
    frame.targetVisible = true;
    PlaceMarkers(models, frame);

    ExpectNear(Position(models[kLocalGroup]), eye);
    EXPECT_FLOAT_EQ(models[kLocalGroup]->scale, 7.0f) << "its own scale";
    // Element 0 is the x part of the first axis. It equals the whole scale when the model is not
    // turned, although the camera is.
    EXPECT_FLOAT_EQ(models[kLocalGroup]->liveWorld[0], 7.0f) << "upright at its scale";
    ExpectNear(Position(models[kDustBall]), eye);
    EXPECT_FLOAT_EQ(models[kDustBall]->scale, 1.0f);
    for (uint32_t i = kFocusMarker; i < kFocusMarker + 2; ++i) {
      if (c.wholeTrio && c.hasFocus) {
        ExpectNear(Position(models[i]), frame.focus);
        // The focus is 10 from the eye, so the scale is 1 * 10 * 0.8 = 8.
        EXPECT_FLOAT_EQ(models[i]->scale, 8.0f);
      } else {
        ExpectNear(Position(models[i]), oVector4::Zero());
        EXPECT_FLOAT_EQ(models[i]->scale, 3.0f) << "left where it was";
      }
    }
    ExpectNear(Position(models[kSelectionMarker]), frame.selection);
    // The selection is 5 from the eye, giving 5 * 0.8 = 4; the target at 20 gives the indicator 16
    // in the same way.
    EXPECT_FLOAT_EQ(models[kSelectionMarker]->scale, 4.0f);
    if (c.indicatorMoves) {
      ExpectNear(Position(models[kDirectionIndicator]), frame.target);
      EXPECT_FLOAT_EQ(models[kDirectionIndicator]->scale, 16.0f);
    } else {
      ExpectNear(Position(models[kDirectionIndicator]), oVector4::Zero());
    }
  }
}

}  // namespace
}  // namespace map_frame_update_test
