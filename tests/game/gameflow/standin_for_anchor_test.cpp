// The location anchor's stand-in on an object with a location: the location
// is made the anchor when the object is attached; phase 1 waits (naming the
// interface) without a location container and (with its own text) while the
// container names no place, then sets the location once from the
// container's current place and lets the object go live.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "engine/objects/game_object.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/object_prototype.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/id_provider.h"
#include "engine/replication/net_object_context.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "game/gameflow/standin_for_anchor.h"
#include "src/core/memory/resource_arena.h"

namespace {

// Notes what the anchor asks of the location.
class RecordingLocationControl final : public ComponentBase, public ILocationControl {
 public:
  // Names the component both in the prototype and in its registered type, which must agree for the
  // object to be built.
  static constexpr const char* kClassName = "RecordingLocationControl";
  RecordingLocationControl(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocationControl>(registry, this, clearing);
  }
  // Calls are logged in one list, so a test can check their order and number together.
  void MakeFORAnchor() override { calls.push_back("anchor"); }
  // Keeps its own copy of the location, so later changes to the container do not alter what the
  // test compares.
  void SetLocationFrom(const GameObjectHandle&, const BodyFrameLocation& location) override {
    calls.push_back("set");
    set = location;
  }
  // This and the setters that follow leave no trace in the log. A test would not notice if the
  // anchor called one of them.
  void SetTransformInScene(const GameObjectHandle&, const oMatrix44&) override {}
  void SetMotion(const oVector4&, const oVector4&, const oMatrix44&, float, bool) override {}
  void SetPendingTransform(const oVector4&, const oVector4&, const oMatrix44&) override {}
  void SetTransformAndSmooth(const oMatrix44&, float, bool) override {}
  void SetVelocity(const oVector4&) override {}
  void SetAngularVelocity(const oVector4&) override {}
  void SetRenderTransform(const oMatrix44&) override {}
  void SetLocation(const BodyFrameLocation&) override {}
  void SetCallerFlag(bool) override {}
  bool GetCallerFlag() const override { return false; }

  std::vector<std::string> calls;
  BodyFrameLocation set;
};

class Container final : public ILocationContainer {
 public:
  // A default location names no place, which is the state the anchor has to wait out.
  BodyFrameLocation place;
  BodyFrameLocation GetCurrentLocation() const override { return place; }
};

// Builds an equal value at each call, so a test can give one to the container and compare the
// result with another.
BodyFrameLocation Somewhere() {
  BodyFrameLocation location;
  const double position[3] = {10.0, 20.0, 30.0};
  const double rotation[3] = {0.0, 0.0, 0.0};
  location.Init(0x7031A56Bu, 0x2u, position, rotation);
  return location;
}

class StandInForAnchorTest : public testing::Test {
 protected:
  void SetUp() override {
    // Prototype data lives in the resource arena.
    ASSERT_EQ(ResourceArena::Start(64), ResourceArena::StartResult::kStarted);
    prototype_ = std::make_unique<ObjectPrototype>(oStringA("Anchor"));
    // The context needs a source of ids before the object system creates its first object.
    context_.GetIdProvider().SetBlockSource(&blocks_);
    objects_ = std::make_unique<GameObjectSystem>(context_);
    // Services are looked up here. Whether a test registers a container in it decides which of the
    // two waits the anchor is in.
    objects_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*objects_);
    // The location control goes on the same object as the anchor, which calls it as soon as the
    // object is attached.
    ASSERT_TRUE(prototype_->AddComponent(oStringA(RecordingLocationControl::kClassName)));
    ASSERT_TRUE(prototype_->AddComponent(oStringA(StandInForAnchor::kClassName)));
  }
  void TearDown() override {
    if (GameObject::FromHandle(handle_) != nullptr) handle_.KillObject(0);
    // A killed object is removed during later passes. The limit of 50 ends the loop even if it
    // never goes.
    for (int i = 0; i < 50 && GameObject::FromHandle(handle_) != nullptr; ++i) objects_->RunPass(0.016f);
    handle_ = GameObjectHandle();
    // The factory refers to the object system, so it goes first. The prototype's data lives in the
    // arena, so the prototype must be gone before the arena is stopped.
    factory_.reset();
    objects_.reset();
    prototype_.reset();
    ResourceArena::Stop();
  }
  // Returns null when the object could not be made, and leaves control_ or anchor_ null when that
  // component is absent, so each test asserts all three before using them.
  GameObject* Make() {
    handle_ = factory_->CreateFromPrototype(*prototype_, true, GameObjectHandle());
    GameObject* object = GameObject::FromHandle(handle_);
    if (object == nullptr) return nullptr;
    for (ComponentBase* component : object->Components()) {
      if (auto* c = dynamic_cast<RecordingLocationControl*>(component)) control_ = c;
      if (auto* a = dynamic_cast<StandInForAnchor*>(component)) anchor_ = a;
    }
    // Going live is only requested here. The phases that can hold it back run in later passes.
    object->GoLive();
    return object;
  }
  // Runs the real phase 1, not a query. If the container names a place and the anchor is not yet
  // placed, this call would set the location itself, so use it only while the anchor is expected
  // to wait.
  std::string Why() {
    ReadinessReporter reporter(true);
    anchor_->ReadinessPhase1(reporter);
    return reporter.Text().Text() != nullptr ? reporter.Text().Text() : "";
  }
  void Passes(int n) {
    for (int i = 0; i < n; ++i) objects_->RunPass(0.016f);
  }

  LocalIdBlockSource blocks_;
  oNetObjectContext context_;
  ServiceRegistry global_;
  std::unique_ptr<GameObjectSystem> objects_;
  std::unique_ptr<ObjectFactory> factory_;
  ComponentType<RecordingLocationControl> controlType_{RecordingLocationControl::kClassName, 2};
  ComponentType<StandInForAnchor> anchorType_{StandInForAnchor::kClassName, 2};
  std::unique_ptr<ObjectPrototype> prototype_;
  GameObjectHandle handle_;
  RecordingLocationControl* control_ = nullptr;
  StandInForAnchor* anchor_ = nullptr;
  Container container_;
};

TEST_F(StandInForAnchorTest, WithoutAContainerTheAnchorWaitsNamingTheInterface) {
  GameObject* object = Make();
  ASSERT_NE(object, nullptr);
  ASSERT_NE(anchor_, nullptr);
  ASSERT_NE(control_, nullptr);
  // Several passes, so that the check shows a lasting wait and not merely an object that had no
  // time to go live.
  Passes(5);
  EXPECT_FALSE(handle_.IsLive());
  EXPECT_NE(Why().find("ILocationContainer"), std::string::npos) << Why();
  // Made the anchor when attached, never placed.
  EXPECT_EQ(control_->calls, std::vector<std::string>{"anchor"});
}

TEST_F(StandInForAnchorTest, WaitsForTheContainerToNameAPlaceThenSetsTheLocationOnce) {
  // Registered before the object is made, so the only thing left to wait for is the place itself.
  global_.Register(InterfaceIdFor<ILocationContainer>(), static_cast<ILocationContainer*>(&container_));
  GameObject* object = Make();
  ASSERT_NE(object, nullptr);
  ASSERT_NE(anchor_, nullptr);
  ASSERT_NE(control_, nullptr);
  Passes(5);
  EXPECT_FALSE(handle_.IsLive());
  EXPECT_EQ(Why(), "Waiting for the location container to name a place");
  EXPECT_FALSE(anchor_->Placed());

  // Nothing tells the anchor about the change. It asks the container again in its next phase 1, so
  // the following passes pick the place up.
  container_.place = Somewhere();
  for (int i = 0; i < 50 && !handle_.IsLive(); ++i) Passes(1);
  EXPECT_TRUE(handle_.IsLive()) << object->ReadinessText().Text();
  EXPECT_TRUE(anchor_->Placed());
  // The exact list shows both the order and that the location was set once, however many passes
  // going live took.
  EXPECT_EQ(control_->calls, (std::vector<std::string>{"anchor", "set"}));
  EXPECT_TRUE(control_->set.Equals(Somewhere()));
  // Placed once: a later phase leaves the location alone.
  container_.place = BodyFrameLocation();
  ReadinessReporter quiet;
  // The container names no place again, yet the phase passes: once placed, the anchor no longer
  // depends on it, and the call count stays at 2.
  EXPECT_TRUE(anchor_->ReadinessPhase1(quiet));
  EXPECT_EQ(control_->calls.size(), 2u);
}

}  // namespace
