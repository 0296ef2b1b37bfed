// A rig's own lights: made from its lighting lists through the light
// service on the points its model has, marked for the rig's evaluation,
// moved onto their points after it, and let go.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/cameras/cinematic_rig_lights.h"
#include "game/interfaces/skeleton_pose.h"

namespace {

// Points by name, each with a world frame; the marks asked for.
class PointRig final : public ISkeletonPose {
 public:
  // Ready from the start, so nothing a test sees depends on waiting for the model.
  bool IsReady() const override { return true; }
  // The lookup builds a std::string from the name, so the name must not be null. An unknown name
  // gives kNoPoint, which has no entry in frames.
  uint8_t FindPoint(const char* name) const override {
    const auto found = points.find(name);
    return found != points.end() ? found->second : kNoPoint;
  }
  // Duplicates are kept on purpose: two lights on one point show up as two marks.
  bool MarkPoint(uint8_t index) override {
    marks.push_back(index);
    return true;
  }
  // Reading an index that has no frame throws from at(), so a caller that skipped the kNoPoint
  // check would fail the test loudly.
  void PointWorldTransform(uint8_t index, oMatrix44* out) const override { *out = frames.at(index); }

  // A point whose frame is turned a quarter about y (z axis along -x) at
  // the position.
  void Add(const char* name, uint8_t index, oVector4 position) {
    // Adding a name again overwrites its index and frame, which is how a test moves a point
    // between two passes.
    points[name] = index;
    oMatrix44 frame = oMatrix44::Identity();
    // The x axis becomes +z and the z axis -x, while y keeps its identity value. The three axes
    // stay distinct, so a light's direction tells which row of the frame it was taken from.
    frame.rows[0] = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
    frame.rows[2] = oVector4(-1.0f, 0.0f, 0.0f, 0.0f);
    frame.translation = position;
    frames[index] = frame;
  }

  std::map<std::string, uint8_t> points;
  std::map<uint8_t, oMatrix44> frames;
  std::vector<uint8_t> marks;
};

// A light service that hands out plain SceneLight objects and notes the kind and order of the
// calls. It holds the lights weakly, so their lifetime is decided by whoever took the reference.
class LightMaker final : public ILightService {
 public:
  void AddModelInstance(ISceneModel*) override {}
  SceneLightRef CreateLight(const uint8_t* description) override {
    auto light = std::make_shared<SceneLight>();
    // Copies as many bytes as the light's own description field has, so the source must be at
    // least that long.
    std::memcpy(light->description, description, sizeof light->description);
    return Keep("described", light);
  }
  SceneLightRef CreatePointLight(bool flag, float value) override {
    auto light = std::make_shared<SceneLight>();
    light->pointFlag = flag;
    light->pointValue = value;
    return Keep("point", light);
  }
  SceneLightRef CreateSpotLight() override { return Keep("spot", std::make_shared<SceneLight>()); }

  SceneLightRef Keep(const char* kind, SceneLightRef light) {
    made.push_back(kind);
    lights.push_back(light);
    return light;
  }
  std::vector<std::string> made;
  // Weak on purpose: a strong reference here would keep each light alive and expired() could not
  // show that the rig let it go.
  std::vector<std::weak_ptr<SceneLight>> lights;
};

// Compares lane by lane with gtest's tolerance of a few units in the last place. Values that are
// merely passed through are checked with EXPECT_EQ instead.
void ExpectLanes(oVector4 actual, oVector4 expected) {
  EXPECT_FLOAT_EQ(actual.x(), expected.x());
  EXPECT_FLOAT_EQ(actual.y(), expected.y());
  EXPECT_FLOAT_EQ(actual.z(), expected.z());
  EXPECT_FLOAT_EQ(actual.w(), expected.w());
}

class RigLights : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each byte differs from the others, so a shifted or shortened copy would not compare equal.
    for (uint8_t i = 0; i < 80; ++i) description_[i] = i;
    rig_.Add("Nose", 3, oVector4(0.0f, 0.0f, 12.0f, 1.0f));
    rig_.Add("Wing", 5, oVector4(4.0f, 1.0f, 0.0f, 1.0f));
    DescribedLightEntry described;
    described.point = "Nose";
    // The entry holds a pointer into the fixture, so description_ has to outlive the Apply call
    // that reads it.
    described.description = description_;
    described.firstParameter = 2.5f;
    described.secondParameter = 3.5f;
    lighting_.described = {described};
    CinematicPointLightEntry point;
    point.point = "Wing";
    point.colour = oVector4(1.0f, 0.5f, 0.25f, 1.0f);
    point.flag = true;
    lighting_.points = {point};
    CinematicSpotLightEntry spot;
    // Shares its point with the described light. The lists keep separate maps, so both lights can
    // sit under the key "Nose".
    spot.point = "Nose";
    spot.colour = oVector4(2.0f, 2.0f, 2.0f, 1.0f);
    spot.parameter = 0.3f;
    spot.coneAngle = 0.9272952f;
    spot.coneScale = 2.0f;
    spot.baseRange = 10.0f;
    spot.secondParameter = 0.7f;
    lighting_.spots = {spot};
  }

  uint8_t description_[80];
  PointRig rig_;
  LightMaker service_;
  CinematicLighting lighting_;
  CinematicRigLights lights_;
};

TEST_F(RigLights, EachListMakesItsKindOfLightOnItsPoint) {
  lights_.Apply(lighting_, rig_, &service_);
  // Fixes the order in which the lists are worked through as well as the number of lights:
  // described, then points, then spots.
  EXPECT_EQ(service_.made, (std::vector<std::string>{"described", "point", "spot"}));

  ASSERT_EQ(lights_.Described().count(oStringA("Nose")), 1u);
  const SceneLight& described = *lights_.Described().at(oStringA("Nose"));
  EXPECT_EQ(std::memcmp(described.description, description_, 80), 0);
  EXPECT_EQ(described.parameters[0], 2.5f);
  EXPECT_EQ(described.parameters[1], 3.5f);
  // The described light ends with its second flag set, while the spot light below ends with both
  // clear.
  EXPECT_EQ(described.flags[0], 0);
  EXPECT_EQ(described.flags[1], 1);
  EXPECT_EQ(described.dirty, 1);

  ASSERT_EQ(lights_.Points().count(oStringA("Wing")), 1u);
  const SceneLight& point = *lights_.Points().at(oStringA("Wing"));
  EXPECT_TRUE(point.pointFlag);
  EXPECT_EQ(point.pointValue, 0.25f);
  ExpectLanes(point.colour, oVector4(1.0f, 0.5f, 0.25f, 1.0f));
  EXPECT_EQ(point.dirty, 1);

  ASSERT_EQ(lights_.Spots().count(oStringA("Nose")), 1u);
  const SceneLight& spot = *lights_.Spots().at(oStringA("Nose"));
  ExpectLanes(spot.colour, oVector4(2.0f, 2.0f, 2.0f, 1.0f));
  EXPECT_EQ(spot.parameters[0], 0.3f);
  EXPECT_EQ(spot.parameters[1], 0.7f);
  EXPECT_EQ(spot.outerCone, 0.9272952f);
  EXPECT_EQ(spot.coneScale, 2.0f);
  EXPECT_EQ(spot.baseRange, 10.0f);
  // The range from the base range the light was given, not the one it had.
  EXPECT_EQ(spot.range, 20.0f);
  // With the base range of 10 the expected range is 20, and 441 is 21 times 21. Both must be
  // filled in by Apply, since the service returns the spot light without setting anything on it.
  EXPECT_EQ(spot.attenuation, 441.0f);
  EXPECT_EQ(spot.mode, SceneLight::kSpotMode);
  EXPECT_EQ(spot.flags[0], 0);
  EXPECT_EQ(spot.flags[1], 0);
  EXPECT_EQ(spot.dirty, 1);
}

TEST_F(RigLights, PointsTheModelLacksAreSkippedAndALaterEntryOfAPointReplacesTheLight) {
  // Two entries now name "Wing" with different colours and flags, so the surviving light shows
  // which entry won.
  lighting_.points.push_back(lighting_.points[0]);
  lighting_.points.back().colour = oVector4(0.0f, 1.0f, 0.0f, 1.0f);
  lighting_.points.back().flag = false;
  // The rig has no point of this name, so its entry must be dropped before the service is asked
  // for a light.
  lighting_.described[0].point = "Tail";
  lighting_.spots.push_back(lighting_.spots[0]);
  // A null point name must be skipped before the lookup, because PointRig cannot take one.
  lighting_.spots.back().point = nullptr;
  lights_.Apply(lighting_, rig_, &service_);
  // Both "Wing" entries reach the service: the first light is made and then replaced, not skipped
  // in advance.
  EXPECT_EQ(service_.made, (std::vector<std::string>{"point", "point", "spot"}));
  EXPECT_TRUE(lights_.Described().empty());
  ASSERT_EQ(lights_.Points().size(), 1u);
  const SceneLight& point = *lights_.Points().at(oStringA("Wing"));
  EXPECT_FALSE(point.pointFlag);
  ExpectLanes(point.colour, oVector4(0.0f, 1.0f, 0.0f, 1.0f));
  // The replaced light was let go.
  EXPECT_TRUE(service_.lights[0].expired());
  EXPECT_EQ(lights_.Spots().size(), 1u);
}

TEST_F(RigLights, NoServiceOrEmptyListsMakeNothing) {
  lights_.Apply(lighting_, rig_, nullptr);
  EXPECT_TRUE(lights_.Described().empty());
  EXPECT_TRUE(lights_.Points().empty());
  EXPECT_TRUE(lights_.Spots().empty());
  // The same lights object is used again, now with a service but no entries, so a recorded call
  // could come from this Apply alone.
  lights_.Apply(CinematicLighting{}, rig_, &service_);
  EXPECT_TRUE(service_.made.empty());
}

TEST_F(RigLights, LightsAreMarkedFollowTheirPointsAndGoAtClear) {
  lights_.Apply(lighting_, rig_, &service_);
  lights_.MarkPoints(rig_);
  std::vector<uint8_t> marks = rig_.marks;
  // Sorted because the order of marking is not part of the contract. "Nose" (3) is marked twice,
  // for the described and the spot light, and "Wing" (5) once.
  std::sort(marks.begin(), marks.end());
  EXPECT_EQ(marks, (std::vector<uint8_t>{3, 3, 5}));

  // Clears what Apply set, so a dirty value seen after Follow was written by Follow. The maps are
  // const, but the lights they refer to can still be changed.
  for (const auto* kind : {&lights_.Described(), &lights_.Points(), &lights_.Spots()}) {
    for (const auto& [name, light] : *kind) light->dirty = 0;
  }
  rig_.Add("Nose", 3, oVector4(0.0f, 2.0f, 30.0f, 1.0f));
  lights_.Follow(rig_);
  const SceneLight& described = *lights_.Described().at(oStringA("Nose"));
  ExpectLanes(described.position, oVector4(0.0f, 2.0f, 30.0f, 1.0f));
  // A described light takes the y row of the point's frame as its direction; point and spot lights
  // take the z row, here (-1, 0, 0).
  ExpectLanes(described.direction, oVector4(0.0f, 1.0f, 0.0f, 0.0f));
  // Following moves a described light without marking it dirty, unlike the spot light checked
  // below.
  EXPECT_EQ(described.dirty, 0);
  const SceneLight& point = *lights_.Points().at(oStringA("Wing"));
  ExpectLanes(point.position, oVector4(4.0f, 1.0f, 0.0f, 1.0f));
  ExpectLanes(point.direction, oVector4(-1.0f, 0.0f, 0.0f, 0.0f));
  const SceneLight& spot = *lights_.Spots().at(oStringA("Nose"));
  ExpectLanes(spot.position, oVector4(0.0f, 2.0f, 30.0f, 1.0f));
  ExpectLanes(spot.direction, oVector4(-1.0f, 0.0f, 0.0f, 0.0f));
  EXPECT_EQ(spot.dirty, 1);

  // A point the model lost leaves its light where it was.
  rig_.points.erase("Wing");
  rig_.marks.clear();
  lights_.MarkPoints(rig_);
  EXPECT_EQ(rig_.marks, (std::vector<uint8_t>{3, 3}));
  // The name is looked up again on each pass, so the erased point now gives kNoPoint, and "Wing"
  // must be passed over without asking for its frame.
  lights_.Follow(rig_);
  ExpectLanes(point.position, oVector4(4.0f, 1.0f, 0.0f, 1.0f));

  // After this the references described, point and spot refer to destroyed lights and must not be
  // used.
  lights_.Clear();
  for (const auto& light : service_.lights) EXPECT_TRUE(light.expired());
}

}  // namespace
