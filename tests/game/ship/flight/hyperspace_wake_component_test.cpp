// The hyperspace wake record: it ages only once it has a destination and
// its authority kills it after its lifetime; a change goes out only once
// both the destination and a valid departure transform are there; the
// record keeps its own copy of the ship's description.
#include "game/ship/flight/hyperspace_wake_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/net/transport.h"
#include "engine/replication/net_object_record.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_request_cache.h"
#include "game/commander/ship_record.h"
#include "src/core/app/subscriber_hub.h"
#include "tests/game/ship/flight/ship_fixture.h"

namespace hyperspace_wake_test {

// Exercises the wake component on live objects built through one helper, calling its setters and
// its ageing step directly rather than waiting for frames to do it. Results are read from the
// component itself (age, return values, stored fields) and from the object around it (dirty marks,
// replicated variables, liveness). Kills and removals take effect over later passes, so the tests
// poll for them. Every wake's handle stays with the fixture, which takes authority back before the
// base teardown runs.
BodyFrameLocation Departure(uint64_t address, double x) {
  BodyFrameLocation location;
  location.bodyAddress = address;
  location.position[0] = x;
  location.position[1] = 2.0;
  location.position[2] = 3.0;
  location.position[3] = 0.0;
  return location;
}

class HyperspaceWake : public ship_test::ShipWorld {
 protected:
  // Builds a wake whose settings block is a single float, the lifetime, and returns it only after
  // it has gone live. With authority false the wake belongs to another machine, so the component
  // sees itself as a replica. A second call overwrites lifetime_, which earlier prototypes were
  // also pointed at.
  GameObjectHandle MakeWake(float lifetime, bool authority = true) {
    lifetime_ = lifetime;
    ObjectPrototype& prototype = NewPrototype("HyperspaceWake");
    EXPECT_TRUE(prototype.AddComponentByKey(HyperspaceWakeComponent::kClassKey, &lifetime_, sizeof lifetime_));
    GameObjectHandle wake = factory_->CreateFromPrototype(prototype, authority, GameObjectHandle());
    objects_.push_back(wake);
    if (!authority) {
      // Set before GoLive, so the wake is already owned elsewhere when it becomes live.
      wake.Record()->SetAuthorityMachine(transport_.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, 40134)));
    }
    GameObject::FromHandle(wake)->GoLive();
    // Going live may need further passes after GoLive returns, so the helper waits for it.
    PassUntil([&] { return wake.IsLive(); });
    EXPECT_TRUE(wake.IsLive());
    return wake;
  }
  void TearDown() override {
    // Replica wakes belong to another machine until here; each is made local again before the base
    // class tears the world down.
    for (GameObjectHandle& object : objects_) object.Record()->SetAuthorityMachine(context_->LocalMachine());
    ShipWorld::TearDown();
  }
  // True when a live member of the frame hub lies inside the component.
  static bool FrameHubLists(const HyperspaceWakeComponent* component) {
    // The component's own bytes form the half-open range from begin to begin + sizeof. A
    // subscriber slot whose address falls inside it is a member of this component. Only addresses
    // are compared and nothing is read through the pointer.
    const auto* begin = reinterpret_cast<const char*>(component);
    bool found = false;
    for (ComponentUpdateSystem* list = gFrameUpdateHub.FirstList(); list != nullptr; list = list->NextInHub()) {
      list->Walk([&](SubscriberSlot* slot) {
        const auto* at = reinterpret_cast<const char*>(slot);
        // An earlier hit is carried along, since a later slot outside the range would otherwise
        // reset the answer.
        found = found || (at >= begin && at < begin + sizeof *component);
        return false;
      });
    }
    return found;
  }
  // A member rather than a local of MakeWake, because the prototype is given its address.
  float lifetime_ = 0.0f;
  oNet2::Transport transport_{NetworkConfig{}};
};

TEST_F(HyperspaceWake, AgesOnlyWithADestinationAndItsAuthorityKillsItAfterItsLifetime) {
  const GameObjectHandle wake = MakeWake(10.0f);
  auto* record = ComponentOf<HyperspaceWakeComponent>(wake);
  ASSERT_NE(record, nullptr);
  float noTime = 0.0f;
  // A step of zero time runs the hub without adding any age.
  gFrameUpdateHub.Run(&noTime);  // the wake is listed from its first frame
  ASSERT_TRUE(FrameHubLists(record));
  // 25 seconds in total against a lifetime of 10: without a destination none of it counts.
  for (int i = 0; i < 5; ++i) EXPECT_FALSE(record->UpdateLifetime(5.0f));
  EXPECT_EQ(record->Age(), 0.0f);

  record->SetId(0x1234567890ull);
  EXPECT_FALSE(record->UpdateLifetime(6.0f));
  EXPECT_FALSE(record->UpdateLifetime(4.0f));  // exactly the lifetime: not past it
  EXPECT_EQ(record->Age(), 10.0f);
  EXPECT_TRUE(wake.IsLive());
  // The age becomes 10.5, past 10, so the step returns true and the wake is to be killed.
  EXPECT_TRUE(record->UpdateLifetime(0.5f));  // leaves its list
  PassUntil([&] { return !wake.IsLive(); });
  EXPECT_FALSE(wake.IsLive());
  // Aged here outside the frame hub, the wake still leaves the hub once it
  // is gone.
  PassUntil([&] { return system_->ObjectCount() == 0; }, 50);
  // The object is gone by now; the pointer serves only as an address range.
  EXPECT_FALSE(FrameHubLists(record));
}

TEST_F(HyperspaceWake, AWakeWithoutAuthorityIsLeftToItsAuthority) {
  // The lifetime of 1 second is exceeded by the first 3 second step below.
  const GameObjectHandle wake = MakeWake(1.0f, false);
  ASSERT_FALSE(wake.HasLocalAuthority());
  auto* record = ComponentOf<HyperspaceWakeComponent>(wake);
  record->SetId(5);
  EXPECT_FALSE(record->UpdateLifetime(3.0f));
  EXPECT_FALSE(record->UpdateLifetime(3.0f));
  // The condition is expected to stay false; the few passes give a wrongly requested kill time to
  // show.
  PassUntil([&] { return !wake.IsLive(); }, 5);
  EXPECT_TRUE(wake.IsLive());
  // Age still accumulates on a replica, 3 + 3 = 6; only the kill is withheld.
  EXPECT_EQ(record->Age(), 6.0f);
}

TEST_F(HyperspaceWake, AChangeGoesOutOnlyOnceBothTheDestinationAndAValidTransformAreThere) {
  struct Case {
    const char* name;
    bool transformFirst;
    BodyFrameLocation transform;
    uint64_t destination;
    uint32_t marksAfterFirst;
    uint32_t marksAfterBoth;
  };
  // The mask keeps just the system bits, so the address names a system and no body within it.
  const uint64_t kSystem = 0x0000123456789ABCull & BodyAddress::kSystemMask;
  const Case cases[] = {
      {"transform, then destination", true, Departure(kSystem, 1.0), 7, 0, 1},
      {"destination, then transform", false, Departure(kSystem, 1.0), 7, 0, 1},
      {"a transform at address 0", true, Departure(0, 1.0), 7, 0, 0},
      {"a transform that is not finite", true, Departure(kSystem, NAN), 7, 0, 0},
      {"an infinite transform after the destination", false, Departure(kSystem, INFINITY), 7, 0, 0},
      {"destination 0", false, Departure(kSystem, 1.0), 0, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const GameObjectHandle wake = MakeWake(30.0f);
    auto* record = ComponentOf<HyperspaceWakeComponent>(wake);
    GameObject* object = GameObject::FromHandle(wake);
    // Marks are counted from here, so those made while the wake went live do not matter.
    const uint32_t before = object->DirtyMarks();
    if (c.transformFirst) {
      record->SetLocation(c.transform);
    } else {
      record->SetId(c.destination);
    }
    EXPECT_EQ(object->DirtyMarks() - before, c.marksAfterFirst);
    if (c.transformFirst) {
      record->SetId(c.destination);
    } else {
      record->SetLocation(c.transform);
    }
    EXPECT_EQ(object->DirtyMarks() - before, c.marksAfterBoth);
    // The destination is stored even when nothing was marked: with a NaN transform it still reads
    // back as 7.
    EXPECT_EQ(record->GetId(), c.destination);
  }
}

TEST_F(HyperspaceWake, TheDestinationAndThenTheTransformAreReplicated) {
  const GameObjectHandle wake = MakeWake(30.0f);
  auto* record = ComponentOf<HyperspaceWakeComponent>(wake);
  const std::vector<MessageDispatcher::Variable>& variables = GameObject::FromHandle(wake)->Dispatcher().Variables();
  ASSERT_GE(variables.size(), 2u);
  // The component's two variables are the last registered; the size check above keeps this
  // subtraction from wrapping.
  const size_t first = variables.size() - 2;
  EXPECT_EQ(variables[first].kind, "uint64");
  EXPECT_EQ(variables[first + 1].kind, "UniversalAddress");
  // The second variable is the transform: a set one is read back through it.
  const BodyFrameLocation departure = Departure(0x42, 5.0);
  record->SetLocation(departure);
  // The cast relies on the kind checked above matching the type behind the address.
  const auto* held = static_cast<const ReplicatedLocation*>(variables[first + 1].address);
  EXPECT_TRUE(held->value.Equals(departure));
  EXPECT_TRUE(record->GetLocation().Equals(departure));
}

TEST_F(HyperspaceWake, AReceivedDepartureAsksForItsSystemOnlyWhenItHasOne) {
  SectorCellCache cells(8);
  SystemRequestCache requests(cells, nullptr, nullptr);
  SystemAccess access(requests, nullptr, nullptr, {}, {});
  // Registered before any wake is made, so the component can find the service when a departure
  // arrives.
  global_.Register(InterfaceIdFor<SystemAccess>(), &access);
  // A body address: the system is its low 55 bits.
  const uint64_t kBody = (5ull << 55) | 0x1234u;
  struct Case {
    const char* what;
    BodyFrameLocation departure;
    uint64_t system;  // 0: none asked for
  };
  const Case cases[] = {
      {"a departure in a system", Departure(kBody, 5.0), 0x1234u},
      {"no address", Departure(0, 5.0), 0},
      {"a transform that is not finite", Departure(kBody, NAN), 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const GameObjectHandle wake = MakeWake(30.0f, false);
    auto* record = ComponentOf<HyperspaceWakeComponent>(wake);
    record->SetLocation(c.departure);  // as the replicated value arrives
    record->OnVariablesReceived();
    EXPECT_EQ(record->GetDepartureSystem().GetAddress().Value(), c.system);
    // The request goes with the wake, before its cache does.
    wake.Record()->SetAuthorityMachine(context_->LocalMachine());
    wake.KillObject(0);
    // Waits until the handle no longer resolves, which is later than merely not being live, so the
    // wake's request is released before the next case.
    PassUntil([&] { return GameObject::FromHandle(wake) == nullptr; }, 50);
  }
  // The service is a local of this test, so its registration must not outlive it.
  global_.Register(InterfaceIdFor<SystemAccess>(), static_cast<SystemAccess*>(nullptr));
}

TEST_F(HyperspaceWake, TheRecordKeepsItsOwnCopyOfTheShipAndItsFlags) {
  const GameObjectHandle wake = MakeWake(30.0f);
  IHyperspaceWake* record = wake.GetInterface<IHyperspaceWake>();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->GetShipDescription(), nullptr);
  uint32_t value[2] = {9, 9};
  EXPECT_FALSE(record->GetShipValue(value));

  auto ship = std::make_shared<ShipRecord>();
  ship->hullName = "StandInShipLight";
  ship->pilotName = "Pilot";
  record->SetShipDescription(ship);
  // Changing the caller's record after handing it over shows whether the wake shares it or holds a
  // copy.
  ship->hullName = "Changed";
  ASSERT_NE(record->GetShipDescription(), nullptr);
  EXPECT_STREQ(record->GetShipDescription()->hullName.Text(), "StandInShipLight");
  EXPECT_STREQ(record->GetShipDescription()->pilotName.Text(), "Pilot");

  record->SetShipName(oStringA("Crane"));
  EXPECT_STREQ(record->GetShipName().Text(), "Crane");
  record->SetShipValue(0x0000000500000007ull);
  ASSERT_TRUE(record->GetShipValue(value));
  // The low 32 bits come first: 0x0000000500000007 splits into 7, then 5.
  EXPECT_EQ(value[0], 7u);
  EXPECT_EQ(value[1], 5u);
  record->SetFirstFlag(true);
  EXPECT_TRUE(record->GetFirstFlag());
  EXPECT_FALSE(record->GetSecondFlag());
  record->SetSecondFlag(true);
  // Clearing the first flag while the second is set shows that neither setter disturbs the other.
  record->SetFirstFlag(false);
  EXPECT_FALSE(record->GetFirstFlag());
  EXPECT_TRUE(record->GetSecondFlag());
}

TEST_F(HyperspaceWake, ASettingsBlockWithoutAFiniteLifetimeNeverExpires) {
  const GameObjectHandle wake = MakeWake(NAN);
  auto* record = ComponentOf<HyperspaceWakeComponent>(wake);
  record->SetId(3);
  // A million seconds with a destination set would end any wake that had a finite lifetime of
  // ordinary length.
  EXPECT_FALSE(record->UpdateLifetime(1.0e6f));
  EXPECT_TRUE(HyperspaceWakeComponent::gBadSettingsReported.load());
  PassUntil([&] { return !wake.IsLive(); }, 3);
  EXPECT_TRUE(wake.IsLive());
}

}  // namespace hyperspace_wake_test
