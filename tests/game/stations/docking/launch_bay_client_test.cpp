// A ship's docking requests: sent once the station is live, answered once
// (granted with the reserved pad, refused, or failed when no controller
// has a free pad or 15 s pass), answers for stale ids ignored.
#include "game/stations/docking/launch_bay_client.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/activities/activity_type.h"
#include "game/stations/docking/docking_component_types.h"
#include "game/stations/docking/launch_bay_component.h"
#include "game/stations/docking/launch_pad_component.h"
#include "game/stations/docking/pad_move_imminent_activity.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// The station's controller list and its one controller.
class StationSide final : public ComponentBase, public ILaunchBayList, public ILaunchBay {
 public:
  StationSide(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Both interfaces resolve to this one component, so the handle found through the list leads back
  // to the same object when the client asks it for ILaunchBay. The clearing flag goes to both
  // calls unchanged, so the pair is treated alike whichever way it is set.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILaunchBayList>(registry, this, clearing);
    RegisterInterface<ILaunchBay>(registry, this, clearing);
  }
  // As list and controller are one object, the answer is the station's own handle. An unset handle
  // stands for "no controller has a free pad", which the client turns into a failed request.
  GameObjectHandle FirstWithAvailablePad() const override { return hasFreePad ? GetOwnerHandle() : GameObjectHandle(); }
  void RegisterDockingRequest(const GameObjectHandle& ship, uint32_t id) override { registered.emplace_back(ship, id); }
  // Static, so a test can change it without a station at hand. The value would carry over into the
  // next test, so SetUp sets it back to true.
  static inline bool hasFreePad = true;
  std::vector<std::pair<GameObjectHandle, uint32_t>> registered;
};

class Answers final : public IDockingRequestCallback {
 public:
  void OnGranted(const LaunchBayRequest& request) override {
    // Kind, id and pad go into one string, so a single comparison of the whole vector checks the
    // order, the number and the content of the answers.
    heard.push_back("granted " + std::to_string(request.GetId()) + " pad " + std::to_string(request.GetGrantedPad()));
  }
  void OnRefused(const LaunchBayRequest& request) override {
    heard.push_back("refused " + std::to_string(request.GetId()));
  }
  void OnFailed(const LaunchBayRequest& request) override {
    heard.push_back("failed " + std::to_string(request.GetId()));
  }
  std::vector<std::string> heard;
};

// A reservation that counts as granted from the moment it is made, so GrantRequest can read its
// value at once. The value is raw: the client derives the pad from it, as 0x1205 does for pad 5.
class Reservation final : public IPadReservation {
 public:
  explicit Reservation(uint32_t value) : value_(value) {}
  int32_t GetStatus() const override { return kGranted; }
  uint32_t GetGrantedValue() const override { return value_; }

 private:
  uint32_t value_;
};

class LaunchBayClientTest : public object_test::ObjectWorld {
 protected:
  // The ship is live when a test starts, while the station is created but left short of live. A
  // test thus decides through StationLive when requests can be sent.
  void SetUp() override {
    ObjectWorld::SetUp();
    StationSide::hasFreePad = true;
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(LaunchBayClient::kClassKey, nullptr, 0));
    ship_ = Create(*prototypes_.back());
    GameObject::FromHandle(ship_)->GoLive();
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Station"));
    EXPECT_TRUE(prototypes_.back()->AddComponent("StationSide", nullptr, 0));
    station_ = Create(*prototypes_.back());
    PassUntil([&] { return ship_.IsLive(); });
    // The downcast holds because the Ship prototype got its component by LaunchBayClient's own
    // key. The tests need the concrete class for calls such as PendingCount.
    client_ = static_cast<LaunchBayClient*>(ship_.GetInterface<ILaunchBayClient>());
    ASSERT_NE(client_, nullptr);
  }
  void TearDown() override {
    // The handles are emptied before the base class takes the world down, so the fixture holds on
    // to no object while that happens.
    ship_ = station_ = GameObjectHandle();
    ObjectWorld::TearDown();
  }
  void StationLive() {
    GameObject::FromHandle(station_)->GoLive();
    PassUntil([&] { return station_.IsLive(); });
    // A failed ASSERT leaves just this helper, not the test that called it. The test would run on
    // and report its own failures as well.
    ASSERT_TRUE(station_.IsLive());
  }
  StationSide* Station() const { return static_cast<StationSide*>(station_.GetInterfacePlain<ILaunchBay>()); }
  // The hub takes the step by address; the parameter lives until Run returns, which is long enough
  // for the subscribers called inside it.
  void Frame(float dt) { gFrameUpdateHub.Run(&dt); }

  // The component types are fixture members, so they exist before SetUp builds prototypes that
  // name them and are destroyed after TearDown has removed the objects.
  ComponentType<LaunchBayClient> clientType_{LaunchBayClient::kClassName, 4, FixedPool::kUnlimitedBlocks,
                                             LaunchBayClient::kClassKey};
  ComponentType<StationSide> stationType_{"StationSide", 2};
  GameObjectHandle ship_, station_;
  LaunchBayClient* client_ = nullptr;
  Answers answers_;
};

TEST_F(LaunchBayClientTest, ARequestIsSentOnceTheStationIsLiveAndAnsweredOnce) {
  const std::shared_ptr<LaunchBayRequest> first = client_->CreateDockingRequest(&answers_, station_);
  const std::shared_ptr<LaunchBayRequest> second = client_->CreateDockingRequest(&answers_, station_);
  // Ids count up from 0 per client in order of creation. The later tests rely on this when they
  // expect "failed 0" and then "failed 1".
  EXPECT_EQ(first->GetId(), 0u);
  EXPECT_EQ(second->GetId(), 1u);
  Frame(0.1f);
  // A frame with the station not live leaves the request as it is. It stays pending and is tried
  // again on later frames, using up its 15 seconds meanwhile.
  EXPECT_EQ(first->GetState(), LaunchBayRequest::kNew) << "the station is not live yet";
  StationLive();
  Frame(0.1f);
  ASSERT_EQ(Station()->registered.size(), 2u);
  EXPECT_EQ(Station()->registered[0], std::make_pair(ship_, 0u));
  EXPECT_EQ(first->GetState(), LaunchBayRequest::kSent);

  // The granted value 0x1205 is heard as pad 5, its low byte; the upper part does not reach the
  // pad number.
  client_->GrantRequest(0, std::make_shared<Reservation>(0x1205));
  client_->RefuseRequest(1);
  // Answers for ids no longer pending change nothing.
  client_->GrantRequest(0, std::make_shared<Reservation>(7));
  client_->RefuseRequest(1);
  client_->RefuseRequest(42);
  // Had the second grant for id 0 been taken, "granted 0 pad 7" would stand here as well. Two
  // entries show that the first answer to an id closes it.
  EXPECT_EQ(answers_.heard, (std::vector<std::string>{"granted 0 pad 5", "refused 1"}));
  EXPECT_EQ(first->GetState(), LaunchBayRequest::kFinished);
  EXPECT_EQ(second->GetGrantedPad(), LaunchBayRequest::kNoPad);
  EXPECT_EQ(client_->PendingCount(), 0u);
  // 20 s is past the 15 s limit, so a finished request that was still being timed would add a
  // "failed" entry in this frame.
  Frame(20.0f);
  EXPECT_EQ(answers_.heard.size(), 2u) << "finished requests never time out";
}

TEST_F(LaunchBayClientTest, ARequestFailsAfterFifteenSecondsOrAtOnceWithoutAFreePad) {
  const std::shared_ptr<LaunchBayRequest> waiting = client_->CreateDockingRequest(&answers_, station_);
  Frame(14.5f);
  EXPECT_TRUE(answers_.heard.empty());
  // 14.5, 0.5 and 15 are exact as floats: 15 - 14.5 leaves 0.5, and the next half second leaves
  // exactly 0. The request fails on reaching zero, not only below it.
  EXPECT_FLOAT_EQ(waiting->TimeLeft(), 0.5f);
  Frame(0.5f);
  EXPECT_EQ(answers_.heard, (std::vector<std::string>{"failed 0"}));

  StationSide::hasFreePad = false;
  StationLive();
  client_->CreateDockingRequest(&answers_, station_);
  // One tenth of a second is enough here: without a free pad the failure comes in the first frame
  // that finds the station live, not after the 15 s wait.
  Frame(0.1f);
  EXPECT_EQ(answers_.heard.back(), "failed 1");
  EXPECT_TRUE(Station()->registered.empty());

  // A probe asks only whether a controller has a free pad.
  StationSide::hasFreePad = true;
  const std::shared_ptr<LaunchBayRequest> probe = client_->CreateControllerProbe(&answers_, station_);
  Frame(0.1f);
  EXPECT_EQ(probe->GetState(), LaunchBayRequest::kSent);
  // The probe counts as sent although the controller was not told of it. A docking request in the
  // same place would have left an entry in registered.
  EXPECT_TRUE(Station()->registered.empty());

  // A requester that goes hears nothing more.
  probe->DropCallback();
  Frame(20.0f);
  // The count is still 2 from the two failures above, while the pending list is empty. A probe
  // without a callback is therefore still timed out and removed, just silently.
  EXPECT_EQ(answers_.heard.size(), 2u);
  EXPECT_EQ(client_->PendingCount(), 0u);
}

TEST_F(LaunchBayClientTest, TheTicketAndClearedFlagAreKept) {
  // The starting state is ticket -1, meaning none, and not cleared. SetTicketAndCleared further
  // down restores exactly this pair in one call.
  EXPECT_EQ(client_->GetEntranceTicket(), -1);
  EXPECT_FALSE(client_->IsCleared());
  client_->SetEntranceTicket(3);
  client_->SetCleared(true);
  EXPECT_EQ(client_->GetEntranceTicket(), 3);
  EXPECT_TRUE(client_->IsCleared());
  client_->SetTicketAndCleared(-1, false);
  EXPECT_EQ(client_->GetEntranceTicket(), -1);
  EXPECT_FALSE(client_->IsCleared());
}

}  // namespace

namespace {

TEST(DockingComponentTypes, TheModuleRegistersItsKeyUntilItsLastShutdown) {
  RegisterDockingComponents();
  // The second call stands for a second user of the module. Registration is counted, so it takes
  // two shutdowns before the keys disappear.
  RegisterDockingComponents();
  EXPECT_TRUE(DockingComponentsRegistered());
  for (uint32_t key : {LaunchBayClient::kClassKey, LaunchPad::kClassKey, LaunchBayComponent::kClassKey}) {
    EXPECT_NE(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
  }
  // The activity lives in a registry of its own, apart from the component keys, so it needs its
  // own lookup both before and after the shutdown.
  EXPECT_NE(FindActivityFactory(IndependentPadMoveImminent::kClassKey), nullptr);
  UnregisterDockingComponents();
  EXPECT_TRUE(DockingComponentsRegistered()) << "one user left";
  UnregisterDockingComponents();
  EXPECT_FALSE(DockingComponentsRegistered());
  for (uint32_t key : {LaunchBayClient::kClassKey, LaunchPad::kClassKey, LaunchBayComponent::kClassKey}) {
    EXPECT_EQ(FactoryRegistry::Find(gComponentFactoryRegistry, key), nullptr) << key;
  }
  EXPECT_EQ(FindActivityFactory(IndependentPadMoveImminent::kClassKey), nullptr);
}

}  // namespace
