// The cockpit's gaze areas: the definition's entries (slots, a later entry
// replacing an earlier one, missing nodes, slots past 2, a list outside
// the definition), the enter and leave boxes' hysteresis, the stereo
// midpoint, and the box overlap test itself.
#include "game/ship_modules/gaze_areas_component.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/interfaces/game_phase_hubs.h"
#include "tests/game/ship_modules/hull_module_fakes.h"
#include "tests/support/arena_data_block.h"

namespace {

class CockpitRig final : public ComponentBase, public hull_test::RigRecord {
 public:
  static constexpr const char* kClassName = "GazeTestCockpitRig";
  CockpitRig(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    AddNode("Left", oMatrix44::Identity());
    AddNode("Right", oMatrix44::Identity());
    nodes["Left"].local.translation = oVector4(-1, 0, 2, 1);
    nodes["Right"].local.translation = oVector4(1, 0, 2, 1);
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IKinematicRig>(registry, this, clearing);
  }
};

class Eyes final : public IViewEyes {
 public:
  bool GetEyeTransform(uint32_t eye, oMatrix44* out) const override {
    if (eye > 1 || (eye == 1 && !stereo)) return false;
    *out = eyes[eye];
    return true;
  }
  bool IsStereo() const override { return stereo; }
  oMatrix44 eyes[2] = {oMatrix44::Identity(), oMatrix44::Identity()};
  bool stereo = false;
};

uint32_t Bits(float f) {
  uint32_t u;
  std::memcpy(&u, &f, 4);
  return u;
}

struct Entry {
  uint32_t index;
  const char* node;
  float rectangle[4];
  float enter, leave;
};

class GazeAreasTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    global_.Register(InterfaceIdFor<GamePhaseHubC>(), &frameHub_);
    global_.Register(InterfaceIdFor<IViewEyes>(), static_cast<IViewEyes*>(&eyes_));
    block_ = std::make_unique<ArenaDataBlock>();
  }
  void TearDown() override {
    objects_.clear();
    PassUntil([] { return false; }, 3);
    block_.reset();
    ObjectWorld::TearDown();
  }
  // A cockpit whose gaze volume is 0.2 x 0.2 x 10 and whose areas are the
  // entries; `listInside` false points the list past the definition.
  GazeAreasComponent& Make(const std::vector<Entry>& entries, bool listInside = true) {
    uint32_t* header = const_cast<uint32_t*>(block_->Words({0, 0, 0, 0, Bits(0.2f), Bits(0.2f), Bits(10.0f)}));
    std::vector<uint32_t> words;
    for (const Entry& e : entries) {
      words.insert(words.end(), {e.index, block_->Text(e.node), Bits(e.rectangle[0]), Bits(e.rectangle[1]),
                                 Bits(e.rectangle[2]), Bits(e.rectangle[3]), 0, 0, Bits(e.enter), 0, Bits(e.leave), 0});
    }
    const uint32_t* list = words.empty() ? nullptr : block_->Words(words);
    const uint32_t bytes =
        static_cast<uint32_t>(block_->Span().bytes - (reinterpret_cast<const uint8_t*>(header) - block_->Span().start));
    header[2] = list != nullptr ? ResourceArena::Get()->OffsetOf(list) : 0;
    if (!listInside) header[2] = ResourceArena::Get()->OffsetOf(header) + bytes;
    header[3] = static_cast<uint32_t>(entries.size());
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Cockpit"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(CockpitRig::kClassName));
    prototypes_.back()->AddLoadedComponent(
        {GazeAreasComponent::kClassKey, oStringA(), Ptr32<uint8_t>(reinterpret_cast<uint8_t*>(header)), bytes});
    const GameObjectHandle cockpit = Create(*prototypes_.back());
    GameObject::FromHandle(cockpit)->GoLive();
    PassUntil([&] { return cockpit.IsLive(); });
    EXPECT_TRUE(cockpit.IsLive());
    objects_.push_back(cockpit);
    return *static_cast<GazeAreasComponent*>(cockpit.GetInterfacePlain<IGazeAreas>());
  }
  // The eye at x, looking along +z.
  void LookFrom(float x) {
    eyes_.eyes[0] = oMatrix44::Identity();
    eyes_.eyes[0].translation = oVector4(x, 0, 0, 1);
    const float dt = 0.016f;
    frameHub_.Run(&dt);
  }

  ComponentType<CockpitRig> rigType_{CockpitRig::kClassName, 4};
  ComponentType<GazeAreasComponent> gazeType_{GazeAreasComponent::kClassName, 4, 1, GazeAreasComponent::kClassKey};
  SubscriberHub frameHub_;
  Eyes eyes_;
  std::unique_ptr<ArenaDataBlock> block_;
  std::vector<GameObjectHandle> objects_;
};

TEST_F(GazeAreasTest, TheEntriesFillTheirSlotsALaterOneReplacingAnEarlier) {
  GazeAreasComponent& gaze = Make({
      {0, "Left", {-0.5f, -0.5f, 1, 1}, 1, 1},
      {1, "Missing", {0, 0, 1, 1}, 1, 1},
      {2, "Left", {0, 0, 1, 1}, 1, 1},
      {2, "Right", {-0.5f, -0.5f, 1, 1}, 1, 1},
      {3, "Right", {0, 0, 1, 1}, 1, 1},
  });
  ASSERT_NE(gaze.Area(0), nullptr);
  EXPECT_EQ(gaze.Area(1), nullptr);
  ASSERT_NE(gaze.Area(2), nullptr);
  EXPECT_EQ(gaze.Area(2)->node->local.translation.x(), 1.0f);  // "Right"
  // The rectangle's centre: its position and half its size.
  EXPECT_EQ(gaze.Area(0)->local.translation.x(), 0.0f);
  GazeArea* area = gaze.GetArea(0);
  ASSERT_NE(area, nullptr);
  area->Release();
  EXPECT_EQ(gaze.GetArea(3), nullptr);
}

TEST_F(GazeAreasTest, AListThatLeavesTheDefinitionGivesNoAreas) {
  GazeAreasComponent& gaze = Make({{0, "Left", {-0.5f, -0.5f, 1, 1}, 1, 1}}, false);
  EXPECT_EQ(gaze.Area(0), nullptr);
  LookFrom(-1.0f);  // nothing to test, nothing breaks
}

TEST_F(GazeAreasTest, AnAreaBetweenItsEnterAndLeaveBoxesKeepsWhatItWas) {
  // The area on "Left" at x = -1, 1 m wide; entered at half size (to
  // x = -1.25), left at twice the size (to x = -2).
  GazeAreasComponent& gaze = Make({{0, "Left", {-0.5f, -0.5f, 1, 1}, 0.5f, 2.0f}});
  ASSERT_NE(gaze.Area(0), nullptr);
  struct Step {
    float eyeX;
    bool visible;
  };
  // The gaze volume reaches 0.1 either side of the eye.
  const Step steps[] = {
      {-1.6f, false},  // inside the leave box only, approached from outside
      {-1.2f, true},   // inside the enter box
      {-1.6f, true},   // leaving: the leave box still holds it
      {-2.3f, false},  // outside both
      {-1.6f, false},
  };
  for (const Step& s : steps) {
    SCOPED_TRACE(s.eyeX);
    LookFrom(s.eyeX);
    EXPECT_TRUE(gaze.Area(0)->tested);
    EXPECT_EQ(gaze.Area(0)->visible, s.visible);
    EXPECT_EQ(gaze.Area(0)->visibleToo, s.visible);
  }
}

TEST_F(GazeAreasTest, InStereoTheGazeVolumeFollowsTheMidpointOfTheEyes) {
  GazeAreasComponent& gaze = Make({{0, "Right", {-0.5f, -0.5f, 1, 1}, 1, 1}});
  eyes_.stereo = true;
  eyes_.eyes[0].translation = oVector4(0.2f, 0, 0, 1);  // alone: outside the area
  eyes_.eyes[1] = oMatrix44::Identity();
  eyes_.eyes[1].translation = oVector4(2.4f, 0, 0, 1);
  const float dt = 0.016f;
  frameHub_.Run(&dt);
  EXPECT_TRUE(gaze.Area(0)->visible);  // the midpoint x = 1.3 is inside
  eyes_.stereo = false;
  frameHub_.Run(&dt);
  EXPECT_FALSE(gaze.Area(0)->visible);
}

TEST(GazeBoxes, BoxesOverlapUnlessAnAxisSeparatesThem) {
  const oVector4 unit(1, 1, 1, 0);
  oMatrix44 a = oMatrix44::Identity();
  struct Case {
    const char* name;
    oMatrix44 b;
    oVector4 half;
    bool overlap;
  };
  oMatrix44 far = oMatrix44::Identity();
  far.translation = oVector4(2.5f, 0, 0, 1);
  oMatrix44 touching = oMatrix44::Identity();
  touching.translation = oVector4(1.9f, 0, 0, 1);
  // A thin plate across the whole box, no corner of either inside the
  // other.
  oMatrix44 plate = oMatrix44::Identity();
  // Turned 45 degrees about z, its corner reaching in along x.
  oMatrix44 turned = oMatrix44::Identity();
  const float c = std::sqrt(0.5f);
  turned.rows[0] = oVector4(c, c, 0, 0);
  turned.rows[1] = oVector4(-c, c, 0, 0);
  turned.translation = oVector4(2.3f, 0, 0, 1);
  oMatrix44 turnedFar = turned;
  turnedFar.translation = oVector4(2.5f, 0, 0, 1);
  const Case cases[] = {
      {"apart along x", far, unit, false},
      {"overlapping faces", touching, unit, true},
      {"a plate through the middle", plate, oVector4(3, 3, 0.0005f, 0), true},
      {"a turned corner reaching in", turned, unit, true},
      {"a turned corner short of it", turnedFar, unit, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    EXPECT_EQ(GazeBoxesOverlap(a, unit, k.b, k.half), k.overlap);
    EXPECT_EQ(GazeBoxesOverlap(k.b, k.half, a, unit), k.overlap);
  }
}

}  // namespace
