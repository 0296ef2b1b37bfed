// The hyperspace ship's sensors: the empty contact list with the display
// operations that still work, the wait for the radar item's data, and the
// frame's animation, placement (on the ship in stereo, in the "Location"
// camera's view otherwise) and tint.
#include "game/transition/hyperspace_sensors_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "engine/graphics/render_pass_services.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/renderer/fragment_scene.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/scene_services.h"
#include "game/radar/radar_display_renderer.h"
#include "game/radar/radar_view_record.h"
#include "game/transition/transition_module.h"
#include "src/core/memory/resource_arena.h"
#include "tests/game/camera_stack_fakes.h"
#include "tests/game/gameflow/location_world.h"

namespace hyperspace_sensors_test {

// Item data whose loading is a switch: the component waits until `loaded` is set by the test.
// Counting references does nothing, because the unit is a plain member of Items and lives as long
// as it does.
class Unit final : public ItemDataUnit {
 public:
  void AddRef() override {}
  void Release() override {}
  bool IsLoadedDeep() const override { return loaded; }
  const oStringA& DataPath() const override { return path; }
  StreamRequestSet* EnsureStreamRequests() override { return nullptr; }
  bool loaded = false;
  oStringA path = oStringA("Win32/Items/Radar/Data");
};

// A database with one item, "ScanRadar". Any other name gives an empty handle, which is how the
// tests get an item that cannot become ready.
class Items final : public IItemDatabase {
 public:
  Items() {
    entry_.name = oStringA("ScanRadar");
    // The entry points at a member of the same object, so an Items must stay where it was built.
    entry_.dataUnit = &unit;
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  // Both lookups by name end in FindItem, so they cannot disagree about which item exists.
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  ItemHandle FindItem(const char* name) const override {
    return std::string(name) == "ScanRadar" ? ItemHandle::FromEntry(&entry_) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}
  Unit unit;

 private:
  // Mutable because the lookup is const, while a handle is made from a pointer to a changeable
  // entry.
  mutable ItemEntry entry_;
};

// Switches between the two placements of the display: on the ship when active, in the camera's
// view when not.
class Stereo final : public IStereoDisplayService {
 public:
  bool IsActive() const override { return active; }
  float EyeScale(uint32_t) const override { return 1.0f; }
  bool active = false;
};

// The ship's place in the world, set directly by the tests.
class Place final : public ILocation {
 public:
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oMatrix44 transform = oMatrix44::Identity();
};

// The scene's services: the renderer the pipeline holds (none while it is
// not built).
class Scene final : public ISceneServices {
 public:
  oPhysics::World* GetPhysicsWorld() const override { return nullptr; }
  RadarDisplayRenderer* GetRadarDisplayRenderer() const override { return renderer; }
  const ViewStateRecord* GetViewState() const override { return nullptr; }
  // Borrowed from the test. Changing it between two updates plays a pipeline that was built late
  // or built again.
  RadarDisplayRenderer* renderer = nullptr;
};

// A rigid frame: turned by `angle` about z, then moved.
oMatrix44 Frame(float angle, float x, float y, float z) {
  oMatrix44 m = oMatrix44::Identity();
  // Vectors are rows here, so the first row is where the x axis goes: (cos, sin) for the angle,
  // and (1, 0) for angle 0.
  m.rows[0] = oVector4(std::cos(angle), std::sin(angle), 0.0f, 0.0f);
  m.rows[1] = oVector4(-std::sin(angle), std::cos(angle), 0.0f, 0.0f);
  m.translation = oVector4(x, y, z, 1.0f);
  return m;
}

// Compares all four rows, position included, within a small tolerance because the expected matrix
// comes from separate arithmetic.
void ExpectRows(const oVector4* rows, const oMatrix44& expected) {
  for (int i = 0; i < 4; ++i) {
    for (int lane = 0; lane < 4; ++lane) {
      EXPECT_NEAR(rows[i].Lane(lane), expected.Row(i).Lane(lane), 1e-5f) << "row " << i << " lane " << lane;
    }
  }
}

class HyperspaceSensorsTest : public ::testing::Test {
 protected:
  // The symbol table comes first and the arena second, since Make takes its definitions from the
  // arena. TearDown goes through them in reverse.
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    cameras_.stacks.push_back(&location_);
  }
  void TearDown() override {
    // The components were built on definitions that lie in the arena, so they have to go before
    // the arena is stopped.
    components_.clear();
    ResourceArena::Stop();
    oSymbolTable::ReleaseGlobal();
  }

  // Puts a copy of the text into the arena and returns it as a 32-bit pointer, the form the
  // definition stores. The extra byte carries the terminator: "ScanRadar" takes 10 bytes. The copy
  // lasts until the arena stops.
  static Ptr32<const char> Text(const char* text) {
    Ptr32<const char> slot;
    void* copy = ResourceArena::Get()->Allocate(std::strlen(text) + 1, 16);
    std::memcpy(copy, text, std::strlen(text) + 1);
    slot = static_cast<const char*>(copy);
    return slot;
  }
  // Builds a component without a game object, from a definition in the arena and the fixture's
  // fakes. The fixture owns it. The returned pointer stays good when more are made, because the
  // vector moves the unique_ptr and not the component.
  HyperspaceSensorsComponent* Make(const char* item, bool withCameras = true) {
    auto* definition = static_cast<HyperspaceSensorsDefinition*>(
        ResourceArena::Get()->Allocate(sizeof(HyperspaceSensorsDefinition), 16));
    *definition =
        HyperspaceSensorsDefinition{HyperspaceSensorsComponent::kClassKey, 0, Text(item), {0.25f, 0.5f, 0.75f, 1.0f}};
    components_.push_back(std::make_unique<HyperspaceSensorsComponent>(nullptr, definition));
    HyperspaceSensorsComponent* c = components_.back().get();
    c->SetDataBytes(sizeof(HyperspaceSensorsDefinition));
    c->UseServices({&items_, &scene_, &stereo_, withCameras ? &cameras_ : nullptr, &place_});
    return c;
  }

  Items items_;
  Scene scene_;
  Stereo stereo_;
  Place place_;
  camera_fakes::FakeCameraStack location_{"Location"};
  camera_fakes::FakeCameraService cameras_;
  std::vector<std::unique_ptr<HyperspaceSensorsComponent>> components_;
};

TEST_F(HyperspaceSensorsTest, TheContactListIsEmptyWhileTheDisplayCanBePlacedShownAndRanged) {
  HyperspaceSensorsComponent* c = Make("ScanRadar");
  // The calls go through the interface that other systems use; `c` is kept for looking at the
  // display behind it.
  ISensorContacts* sensors = c;
  ASSERT_NE(sensors->GetContactMap(), nullptr);
  ASSERT_NE(sensors->GetShipContactMap(), nullptr);
  EXPECT_EQ(sensors->GetContactMap()->Count(), 0u);
  EXPECT_EQ(sensors->GetShipContactMap()->Count(), 0u);
  // The value is dropped: it reads back as 0, since there are no sensors here to tune. Setting a
  // target below has as little effect.
  sensors->SetSensorValue(0.7f);
  EXPECT_EQ(sensors->GetSensorValue(), 0.0f);
  sensors->SetSelectedTarget(GameObjectHandle());
  EXPECT_FALSE(sensors->GetSelectedTarget().IsSet());
  EXPECT_FALSE(sensors->IsMissileIncoming());
  GameObjectHandle nearest;
  EXPECT_FALSE(sensors->FindNearestHostile(nullptr, nullptr, &nearest, false));

  EXPECT_TRUE(c->Visible());
  sensors->SetDisplayEnabled(false);
  EXPECT_FALSE(c->Visible());
  sensors->SetDisplaySizeScale(1500.0f);
  EXPECT_EQ(sensors->GetDisplaySizeScale(), 1500.0f);
  // The scale must reach the display itself, not just a copy kept for the getter. The pulse phase
  // is checked the other way round, from the display to the getter.
  EXPECT_EQ(c->Display().sizeScale, 1500.0f);
  c->Display().pulsePhase = oVector4(0.5f, 0.0f, 0.0f, 0.0f);
  EXPECT_EQ(sensors->GetPulsePhase().x(), 0.5f);
  // The display's colour is the prototype's.
  EXPECT_EQ(c->Display().playerColour[0], 0.25f);
  EXPECT_EQ(c->Display().playerColour[2], 0.75f);
}

TEST_F(HyperspaceSensorsTest, ReadyOnceTheRadarItemsDataIsLoadedAndNeverForAnItemTheDatabaseLacks) {
  HyperspaceSensorsComponent* known = Make("ScanRadar");
  HyperspaceSensorsComponent* unknown = Make("NoSuchRadar");
  // The handle is already resolved here, before any readiness call. The unknown name leaves it
  // empty.
  EXPECT_EQ(known->RadarItem().GetName(), oStringA("ScanRadar"));
  EXPECT_TRUE(unknown->RadarItem().IsEmpty());

  ReadinessReporter waiting(true);
  EXPECT_FALSE(known->ReadinessPhase1(waiting));
  // rfind with start 0 finds a match at the front or nowhere, so this asks whether the text begins
  // with the phrase. What follows the bracket is left open.
  EXPECT_EQ(std::string(waiting.Text().Text()).rfind("Waiting for ItemData ScanRadar (", 0), 0u)
      << waiting.Text().Text();

  // The same component is asked again, so readiness is looked up anew and not remembered from the
  // first answer.
  items_.unit.loaded = true;
  ReadinessReporter ready(true);
  EXPECT_TRUE(known->ReadinessPhase1(ready));
  ReadinessReporter never(true);
  EXPECT_FALSE(unknown->ReadinessPhase1(never));
  // The handle is empty, so the name in the text has to come from the definition. It tells a
  // reader which item is missing.
  EXPECT_EQ(std::string(never.Text().Text()).rfind("Waiting for ItemData NoSuchRadar (", 0), 0u) << never.Text().Text();
}

TEST_F(HyperspaceSensorsTest, TheFramePlacesTheDisplayOnTheShipInStereoAndInTheLocationViewOtherwise) {
  HyperspaceSensorsComponent* c = Make("ScanRadar");
  // Turned and moved by different amounts, so that a swapped product, a missing inverse or the
  // wrong frame gives different numbers.
  const oMatrix44 cameraSpace = Frame(0.3f, 0.1f, -0.2f, 1.5f);
  const oMatrix44 shipSpace = Frame(-0.5f, 0.0f, 0.4f, 2.0f);
  c->SetDisplayFrame(oVector4(0.9f, 0.8f, 0.7f, 0.6f), cameraSpace, shipSpace);
  location_.camera.transform = Frame(1.1f, 30.0f, -4.0f, 12.0f);
  place_.transform = Frame(0.7f, 100.0f, 200.0f, -50.0f);

  c->Update(0.016f);
  EXPECT_FALSE(c->Display().UsesAlternate());
  // P x C^-1, with the general inverse.
  ExpectRows(c->Display().MainTransform(), RowProduct(cameraSpace, location_.camera.transform.Inverse()));
  EXPECT_EQ(c->Display().tint.x(), 0.9f);
  EXPECT_EQ(c->Display().tint.w(), 0.6f);

  stereo_.active = true;
  c->Update(0.016f);
  EXPECT_TRUE(c->Display().UsesAlternate());
  // In stereo the ship-space frame is multiplied by the ship's place, and the camera plays no
  // part.
  ExpectRows(c->Display().AlternateTransform(), RowProduct(shipSpace, place_.transform));

  // Without the stack the view placement is left as it was.
  stereo_.active = false;
  // A copy, because the camera is moved below and the expected placement belongs to where it was
  // before.
  const oMatrix44 firstCamera = location_.camera.transform;
  HyperspaceSensorsComponent* lone = Make("ScanRadar", true);
  lone->SetDisplayFrame(oVector4(1.0f, 1.0f, 1.0f, 1.0f), cameraSpace, shipSpace);
  lone->Update(0.016f);
  // From here on there is no "Location" stack. The moved camera and the new frame at (9, 9, 9) are
  // there to show up if the placement were worked out again.
  cameras_.stacks.clear();
  location_.camera.transform = Frame(0.0f, 1.0f, 1.0f, 1.0f);
  lone->SetDisplayFrame(oVector4(0.5f, 0.5f, 0.5f, 0.5f), Frame(0.0f, 9.0f, 9.0f, 9.0f), shipSpace);
  lone->Update(0.016f);
  ExpectRows(lone->Display().MainTransform(), RowProduct(cameraSpace, firstCamera.Inverse()));
  // The tint does not depend on the camera and is still taken over from the new frame.
  EXPECT_EQ(lone->Display().tint.x(), 0.5f);
}

TEST_F(HyperspaceSensorsTest, TheFrameRunsTheDisplayAnimation) {
  HyperspaceSensorsComponent* c = Make("ScanRadar");
  c->Display().powerState = RadarDisplaySource::kPoweringDown;
  c->Display().fadeLevel = 1.0f;
  c->Display().rampOn = true;
  EXPECT_FALSE(c->Update(0.5f));
  // Half a second of powering down takes the fade from 1 to 0.75, a rate of 0.5 a second. The ramp
  // moves in the same update.
  EXPECT_FLOAT_EQ(c->Display().fadeLevel, 0.75f);
  EXPECT_FLOAT_EQ(c->Display().ramp, 0.75f);
}

TEST_F(HyperspaceSensorsTest, TheDisplayAttachesToTheScenesRendererAndFollowsARebuiltPipeline) {
  HyperspaceSensorsComponent* c = Make("ScanRadar");
  // No pipeline yet: nothing to attach to.
  c->OnActivated();
  EXPECT_EQ(c->AttachedRenderer(), nullptr);

  // A pipeline built after activation takes the display at the next frame.
  auto first = std::make_unique<RadarDisplayRenderer>(nullptr, nullptr);
  scene_.renderer = first.get();
  c->Update(0.016f);
  EXPECT_EQ(c->AttachedRenderer(), first.get());
  // A scene without a pipeline is enough, because the renderer keeps its records by view and the
  // address is what it looks up.
  FragmentScene view(static_cast<RenderPipeline*>(nullptr));
  first->Submit(&view, &c->Display());
  ASSERT_NE(first->RecordOf(&view), nullptr);
  // The submit gave the view a record with a batch for this display, which shows that the
  // attachment is known to the renderer too and not just to the component.
  EXPECT_NE(first->RecordOf(&view)->BatchOf(c->Display()), nullptr);

  // A rebuilt pipeline: the display moves to the new renderer.
  auto second = std::make_unique<RadarDisplayRenderer>(nullptr, nullptr);
  scene_.renderer = second.get();
  c->Update(0.016f);
  // The first renderer is still alive at this point, so the component can let go of it while
  // moving to the second.
  EXPECT_EQ(c->AttachedRenderer(), second.get());

  c->OnDeactivated();
  EXPECT_EQ(c->AttachedRenderer(), nullptr);
  // A detached display's submits make nothing.
  second->Submit(&view, &c->Display());
  // The second renderer had not been given this view before, so a record could only come from the
  // submit just made.
  EXPECT_EQ(second->RecordOf(&view), nullptr);
}

class HyperspaceSensorsObjectTest : public location_test::LocationWorld {
 protected:
  void SetUp() override {
    LocationWorld::SetUp();
    RegisterTransitionModule();
  }
  // The world goes first, so that its objects are destroyed while the component types of the
  // module are still registered.
  void TearDown() override {
    LocationWorld::TearDown();
    UnregisterTransitionModule();
  }
};

TEST_F(HyperspaceSensorsObjectTest, TheModuleMakesTheComponentByKeyAndWithoutItsItemTheShipWaits) {
  // The component is named by its key in "#" form and not by its class name, which tests the
  // registration under that key.
  Prototype("SensorsShip", {"#612C5EC3"});
  const GameObjectHandle ship = Make("SensorsShip", true);
  auto* sensors = ComponentOf<HyperspaceSensorsComponent>(ship);
  ASSERT_NE(sensors, nullptr);
  GameObject::FromHandle(ship)->GoLive();
  // A fixed number of passes, since the test waits for something that must not happen.
  Passes(20);
  EXPECT_FALSE(ship.IsLive());
  // The interface can be found on the object although it has not gone live.
  EXPECT_EQ(ship.GetInterface<ISensorContacts>(), sensors);
}

}  // namespace hyperspace_sensors_test
