// The station side of docking requests: one entry per ship, reserved pads
// granted or refused once, ships gone dropped unanswered, and the owned
// occupant of a pad told of waiting traffic when an unowned ship is refused.
#include "game/stations/docking/docking_requests.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/component_type.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/space_ship.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/launch_pad_stub.h"

namespace {

// Runs a DockingRequestQueue against a fake station and live ship objects. A test registers ships
// under request ids, then calls Process with the station, each call standing for one frame. The
// queue asks the station for the ship's footprint, the pads that fit and a reservation, and its
// answer ends up as text in the ship's own list. Tests steer the outcome through the station's
// public fields, among them a shared reservation whose status they change between frames.
class DecidedReservation final : public IPadReservation {
 public:
  int32_t GetStatus() const override { return status; }
  uint32_t GetGrantedValue() const override { return 3; }
  int32_t status = kPending;
};

// A ship as the queue sees it: its request channel, its identity, its
// control block and its docking.
class QueuedShip final : public ComponentBase,
                         public ILaunchBayClient,
                         public ISpaceShip,
                         public IShipControl,
                         public IShipDocking {
 public:
  QueuedShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // The queue knows a ship by its handle alone, so each interface it may look up has to be
  // registered here; the same flag is passed on for all four.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILaunchBayClient>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
  }
  std::shared_ptr<LaunchBayRequest> CreateDockingRequest(IDockingRequestCallback*, const GameObjectHandle&) override {
    return nullptr;
  }
  void SetEntranceTicket(int32_t) override {}
  int32_t GetEntranceTicket() const override { return -1; }
  void SetCleared(bool) override {}
  bool IsCleared() const override { return false; }
  // The id goes into the text, so one comparison of the list checks the kind of answer, its id and
  // how often it came, as in "granted 7".
  void GrantRequest(uint32_t id, const std::shared_ptr<IPadReservation>&) override {
    heard.push_back("granted " + std::to_string(id));
  }
  void RefuseRequest(uint32_t id) override { heard.push_back("refused " + std::to_string(id)); }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  bool IsFlownByLocalPlayer() const override { return false; }
  bool IsLanded() const override { return true; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  bool HasTrafficNotice() const override { return notice; }
  // The counter goes up on every call, even when the flag already has that value, so a repeated
  // notice shows although the flag looks the same.
  void SetTrafficNotice(bool on) override {
    notice = on;
    ++noticesSet;
  }
  // The flag written here is not declared in this class; it is inherited from one of the bases.
  void SetOwned(bool on) { owned = on; }

  std::vector<std::string> heard;
  bool notice = false;
  int noticesSet = 0;
};

// A pad that only tells who owns it and whether it is occupied.
class OwnedPad final : public LaunchPadStub {
 public:
  // One flag drives all three state answers: an occupied pad is also taken and not available. The
  // owner is set apart from it, so a free pad can still have one.
  OwnedPad(bool occupied, const GameObjectHandle& owner) : occupied_(occupied), owner_(owner) {}
  bool IsAvailable() const override { return !occupied_; }
  bool IsTaken() const override { return occupied_; }
  bool IsOccupied() const override { return occupied_; }
  GameObjectHandle GetOwner() const override { return owner_; }

 private:
  bool occupied_;
  GameObjectHandle owner_;
};

// Answers for the station from public fields and records what it was asked.
class FakeController final : public DockingRequestStation {
 public:
  bool ShipFootprint(const GameObjectHandle&, launch_pad::PadSize* footprint) const override {
    *footprint = {20.0f, 40.0f};
    return true;
  }
  // Keeps the width it was given, which shows that the footprint from ShipFootprint was passed on,
  // and returns the candidates in their listed order.
  std::vector<uint8_t> CandidatePads(const GameObjectHandle&, const launch_pad::PadSize& footprint) override {
    askedWidth = footprint.width;
    return candidates;
  }
  // Records key, number of pads and first pad, so candidates {2, 0} give "DockingBays:2:2". The
  // list must not be empty because its first element is read; a ship without candidates has to be
  // refused before this call.
  std::shared_ptr<IPadReservation> ReservePad(const char* key, const std::vector<int32_t>& offered) override {
    reserved.push_back(std::string(key) + ":" + std::to_string(offered.size()) + ":" + std::to_string(offered[0]));
    // Null stands for a station without a reservation service; the request has been recorded by
    // then either way.
    return service ? reservation : nullptr;
  }
  uint32_t PadCount() const override { return static_cast<uint32_t>(pads.size()); }
  ILaunchPad* GetPad(uint8_t index) const override { return index < pads.size() ? pads[index].get() : nullptr; }

  std::vector<uint8_t> candidates = {2, 0};
  bool service = true;
  // Shared with the queue, so a status written by the test is what the queue reads on its next
  // pass.
  std::shared_ptr<DecidedReservation> reservation = std::make_shared<DecidedReservation>();
  std::vector<std::string> reserved;
  std::vector<std::unique_ptr<OwnedPad>> pads;
  float askedWidth = 0.0f;
};

// Adds the station, the queue and the ships to the object world, which supplies the prototypes,
// Create and PassUntil.
class DockingRequestsTest : public object_test::ObjectWorld {
 protected:
  // Pads, queue and list all hold ship handles. They are emptied before the base tears the world
  // down, since the members themselves are destroyed only after TearDown has returned.
  void TearDown() override {
    controller_.pads.clear();
    queue_.Clear();
    ships_.clear();
    ObjectWorld::TearDown();
  }
  // Gives each ship its own prototype, kept in the world's list, and returns once the object is
  // live, so a test can register the handle straight away.
  GameObjectHandle MakeShip(bool owned = false, const char* component = "QueuedShip") {
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    EXPECT_TRUE(prototypes_.back()->AddComponent(component, nullptr, 0));
    GameObjectHandle ship = Create(*prototypes_.back());
    GameObject::FromHandle(ship)->GoLive();
    PassUntil([&] { return ship.IsLive(); });
    // A "Plain" ship has no QueuedShip behind it, so the lookup gives null and ownership is
    // skipped.
    if (QueuedShip* s = Of(ship)) s->SetOwned(owned);
    ships_.push_back(ship);
    return ship;
  }
  // The cast holds because QueuedShip is the one component here that registers ILaunchBayClient. A
  // null lookup stays null through the cast, so callers can test for it.
  static QueuedShip* Of(const GameObjectHandle& ship) {
    return static_cast<QueuedShip*>(ship.GetInterfacePlain<ILaunchBayClient>());
  }

  // These names are what MakeShip passes to AddComponent, so the types must be registered under
  // exactly these strings.
  ComponentType<QueuedShip> shipType_{"QueuedShip", 8};
  ComponentType<ComponentBase> plainType_{"Plain", 2};
  FakeController controller_;
  DockingRequestQueue queue_;
  std::vector<GameObjectHandle> ships_;
};

TEST_F(DockingRequestsTest, ASecondRequestOfTheSameShipOnlyChangesItsId) {
  const GameObjectHandle a = MakeShip();
  const GameObjectHandle b = MakeShip();
  queue_.Register(a, 3);
  queue_.Register(b, 1);
  // Updates the first entry in place: its id goes from 3 to 5 and it stays ahead of the other
  // ship.
  queue_.Register(a, 5);
  ASSERT_EQ(queue_.Size(), 2u);
  EXPECT_EQ(queue_.At(0).ship, a);
  EXPECT_EQ(queue_.At(0).requestId, 5);
  EXPECT_EQ(queue_.At(1).requestId, 1);
}

TEST_F(DockingRequestsTest, TheReservedPadIsGrantedOnceTheReservationIsDecided) {
  const GameObjectHandle ship = MakeShip();
  queue_.Register(ship, 7);
  queue_.Process(controller_);
  EXPECT_FLOAT_EQ(controller_.askedWidth, 20.0f) << "the ship's footprint";
  EXPECT_EQ(controller_.reserved, std::vector<std::string>{"DockingBays:2:2"}) << "candidates in order";
  ASSERT_EQ(queue_.Size(), 1u);
  EXPECT_EQ(queue_.At(0).state, DockingRequestQueue::Entry::kWaitingForReservation);
  queue_.Process(controller_);
  EXPECT_EQ(queue_.Size(), 1u) << "pending: kept";
  EXPECT_TRUE(Of(ship)->heard.empty());
  // The first pass reserved and the second found the answer pending; this change is what lets the
  // third one grant and remove the entry.
  controller_.reservation->status = IPadReservation::kGranted;
  queue_.Process(controller_);
  EXPECT_EQ(queue_.Size(), 0u);
  EXPECT_EQ(Of(ship)->heard, std::vector<std::string>{"granted 7"});
  EXPECT_EQ(controller_.reserved.size(), 1u) << "reserved once";
}

TEST_F(DockingRequestsTest, RefusalsReachTheShipOnceAndGoneShipsAreDropped) {
  struct Case {
    const char* what;
    bool candidates, service;
    int32_t decided;  // the reservation's answer (pending: never asked)
    std::vector<std::string> heard;
  } cases[] = {
      {"no fitting free pad", false, true, IPadReservation::kPending, {"refused 4"}},
      {"no reservation service", true, false, IPadReservation::kPending, {"refused 4"}},
      {"the reservation refused", true, true, IPadReservation::kRefused, {"refused 4"}},
  };
  for (const Case& c : cases) {
    controller_.candidates = c.candidates ? std::vector<uint8_t>{1} : std::vector<uint8_t>{};
    controller_.service = c.service;
    // A new reservation per row keeps the decision of the previous row from leaking into this one.
    controller_.reservation = std::make_shared<DecidedReservation>();
    controller_.reservation->status = c.decided;
    const GameObjectHandle ship = MakeShip();
    queue_.Register(ship, 4);
    // Three passes leave room to reserve, to read the decision and for one more that would expose
    // a second answer.
    for (int frame = 0; frame < 3; ++frame) queue_.Process(controller_);
    EXPECT_EQ(Of(ship)->heard, c.heard) << c.what;
    EXPECT_EQ(queue_.Size(), 0u) << c.what;
  }

  // A ship without a launch bay client, an empty handle and a ship that
  // went: dropped without an answer, and the next entry still runs.
  controller_.candidates = {};
  const GameObjectHandle plain = MakeShip(false, "Plain");
  const GameObjectHandle gone = MakeShip();
  const GameObjectHandle waiting = MakeShip();
  GameObject::FromHandle(gone)->Kill(0);
  // Waits until the object has really gone, so the queue is handed a handle that outlived its
  // ship.
  PassUntil([&] { return gone.GetState() <= 1; });
  queue_.Register(plain, 1);
  queue_.Register(GameObjectHandle(), 2);
  queue_.Register(gone, 3);
  queue_.Register(waiting, 9);
  // One pass must get through all four entries: three vanish silently and the last, with no
  // candidates, is refused at once.
  queue_.Process(controller_);
  EXPECT_EQ(queue_.Size(), 0u);
  // Both outcomes are accepted: the component can no longer be reached, or it can and has heard
  // nothing.
  EXPECT_TRUE(Of(gone) == nullptr || Of(gone)->heard.empty());
  EXPECT_EQ(Of(waiting)->heard, std::vector<std::string>{"refused 9"});
}

TEST_F(DockingRequestsTest, ARefusedUnownedShipNoticesTheFirstOwnedOccupant) {
  const GameObjectHandle unownedOccupant = MakeShip(false);
  const GameObjectHandle first = MakeShip(true);
  const GameObjectHandle second = MakeShip(true);
  // Pad 0 is owned but free and pad 1 is occupied by an unowned ship, so the search has to pass
  // over both and stop at pad 2, before the equally suitable pad 3.
  controller_.pads.push_back(std::make_unique<OwnedPad>(false, second));
  controller_.pads.push_back(std::make_unique<OwnedPad>(true, unownedOccupant));
  controller_.pads.push_back(std::make_unique<OwnedPad>(true, first));
  controller_.pads.push_back(std::make_unique<OwnedPad>(true, second));
  // With no candidates every request below is refused in the pass that follows it.
  controller_.candidates = {};

  queue_.Register(MakeShip(true), 0);
  queue_.Process(controller_);
  EXPECT_EQ(Of(first)->noticesSet, 0) << "an owned ship was refused";

  // The first refusal sets the notice; the second finds it already set and must leave it alone, so
  // the count stays at 1.
  for (int request = 1; request <= 2; ++request) {
    queue_.Register(MakeShip(false), request);
    queue_.Process(controller_);
  }
  EXPECT_TRUE(Of(first)->notice);
  EXPECT_EQ(Of(first)->noticesSet, 1) << "set only while it is not set";
  EXPECT_EQ(Of(second)->noticesSet, 0) << "only the first owned occupant";
  EXPECT_EQ(Of(unownedOccupant)->noticesSet, 0);
}

}  // namespace
