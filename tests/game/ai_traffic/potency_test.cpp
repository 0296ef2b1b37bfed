/*
 * Checks how ships are counted against a target under a name, from the bare table of totals up to
 * the record on a ship that adds its share. The table is tested alone first. Then a ship is put
 * under a location, and its creation record reports to the potency it finds above it: a recording
 * one shows the order of the calls, the real one shows totals and the hold on readiness. The last
 * tests cover how the record's variables are marked as changed and how an allocation is written
 * and read back. Names are symbols, so the symbol table is acquired before anything else and
 * released last.
 */
#include "game/ai_traffic/potency.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/message_dispatcher.h"
#include "engine/objects/readiness_reporter.h"
#include "game/ai_traffic/ai_traffic_module.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"

namespace potency_test {

// Holds the global symbol table for the length of one test. Symbols made in a test body are gone
// before TearDown releases it.
class SymbolsTest : public testing::Test {
 protected:
  void SetUp() override { ASSERT_NE(oSymbolTable::Acquire(), nullptr); }
  void TearDown() override { oSymbolTable::ReleaseGlobal(); }
};

using PotencyCountsTest = SymbolsTest;

// Follows totals by target and name through zero and below. Each change returns the line to log,
// with the amount and the new total; an empty text means that nothing changed.
TEST_F(PotencyCountsTest, APairIsCountedWithItsSignAndGoesWithItsTargetWhenItComesToZero) {
  PotencyCounts counts;
  const oSymbol a(oStringA("Traders"));
  const oSymbol b(oStringA("Pirates"));
  constexpr uint64_t kTarget = 0xABCull;
  EXPECT_STREQ(counts.Increase(kTarget, a, 2).Text(), "Potency 0x0000000000000abc:Traders increased by 2 to 2");
  EXPECT_STREQ(counts.Increase(kTarget, a, 2).Text(), "Potency 0x0000000000000abc:Traders increased by 2 to 4");
  EXPECT_EQ(counts.Get(kTarget, a), 4);
  // 2 + 2 - 4 is 0, which drops the name, and with its last name the target goes too. IsEmpty
  // therefore means that nothing is counted, not merely that the totals cancel out.
  EXPECT_STREQ(counts.Decrease(kTarget, a, 4).Text(), "Potency 0x0000000000000abc:Traders decreased by 4 to 0");
  EXPECT_EQ(counts.Get(kTarget, a), 0);
  EXPECT_TRUE(counts.IsEmpty());

  // A target keeps its other names; a negative amount is added as it is.
  counts.Increase(kTarget, a, 1);
  EXPECT_STREQ(counts.Increase(kTarget, b, -1).Text(), "Potency 0x0000000000000abc:Pirates increased by -1 to -1");
  EXPECT_EQ(counts.Get(kTarget, b), -1);
  counts.Decrease(kTarget, a, 1);
  // Traders is gone at 0, but Pirates stands at -1. A negative total is an entry like any other
  // and keeps the target.
  EXPECT_EQ(counts.TargetCount(), 1u);
  EXPECT_EQ(counts.Get(kTarget, a), 0);
  EXPECT_EQ(counts.Get(0x1234ull, b), 0);  // a target without an entry

  // Taking away what was never added changes nothing and says nothing.
  EXPECT_TRUE(counts.Decrease(kTarget, a, 3).IsEmpty());
  // Taking from an unknown target must not create an entry for it: the count of targets below is
  // still 1.
  EXPECT_TRUE(counts.Decrease(0x99ull, a, 3).IsEmpty());
  EXPECT_EQ(counts.Get(kTarget, a), 0);
  EXPECT_EQ(counts.TargetCount(), 1u);
  // A total that comes back to 0 by an increase goes too.
  EXPECT_STREQ(counts.Increase(kTarget, b, 1).Text(), "Potency 0x0000000000000abc:Pirates increased by 1 to 0");
  EXPECT_TRUE(counts.IsEmpty());
}

// A potency that records each call in order.
class RecordingPotency final : public ComponentBase, public IPotency {
 public:
  RecordingPotency(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPotency>(registry, this, clearing);
  }
  void Increase(uint64_t target, const oSymbol& name, int32_t amount) override {
    // One text for each call, such as "+5 Traders 1" for target 5, so a test can compare order and
    // arguments in one go.
    calls.push_back("+" + std::to_string(target) + " " + name.Text() + " " + std::to_string(amount));
  }
  void Decrease(uint64_t target, const oSymbol& name, int32_t amount) override {
    calls.push_back("-" + std::to_string(target) + " " + name.Text() + " " + std::to_string(amount));
  }
  // No totals are kept here; tests of totals use the real component.
  int32_t Get(uint64_t, const oSymbol&) const override { return 0; }
  std::vector<std::string> calls;
};

// A world in which ships with creation records can be put under a location. The symbol table and
// the traffic module surround the object world: they start before it and stop after it, in reverse
// order, so objects still going down can use both.
class CreationRecordTest : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    AITrafficModule::Startup();
    ObjectWorld::SetUp();
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    AITrafficModule::Shutdown();
    oSymbolTable::ReleaseGlobal();
  }
  // A live object of one component (by name, or by key when the name is
  // null).
  GameObjectHandle Live(const char* name, const char* component, const GameObjectHandle& parent) {
    // The object's name and its component are given separately, so "Location" can hold either the
    // recording potency or the real one. An empty parent gives an object with nothing above it.
    ObjectPrototype& prototype = Prototype(name, {});
    EXPECT_TRUE(component != nullptr ? prototype.AddComponent(component)
                                     : prototype.AddComponentByKey(PotencyComponent::kClassKey));
    const GameObjectHandle object = Create(prototype, parent);
    GameObject::FromHandle(object)->GoLive();
    PassUntil([&] { return object.IsLive(); });
    EXPECT_TRUE(object.IsLive());
    return object;
  }
  // A ship with a creation record under the parent, not yet live.
  GameObjectHandle Ship(const GameObjectHandle& parent, ShipCreationRecordComponent** record) {
    ObjectPrototype& prototype = Prototype("StandInTrader", {});
    EXPECT_TRUE(prototype.AddComponentByKey(ShipCreationRecordComponent::kClassKey));
    // Returned before going live, so a test can set a contribution first and see that it is only
    // counted at the start.
    const GameObjectHandle ship = Create(prototype, parent);
    *record = static_cast<ShipCreationRecordComponent*>(ship.GetInterfacePlain<IShipCreationRecord>());
    return ship;
  }
  // Returns void because ASSERT_TRUE leaves the function with a plain return.
  void GoLive(const GameObjectHandle& object) {
    GameObject::FromHandle(object)->GoLive();
    PassUntil([&] { return object.IsLive(); });
    ASSERT_TRUE(object.IsLive());
  }

  ComponentType<RecordingPotency> recordingType_{"RecordingPotency", 2};
};

// The record has at most one contribution counted at a time, through start, repeat, change,
// withdrawal and the ship's end.
TEST_F(CreationRecordTest, TheRecordKeepsOneRegistrationAddingTheNewBeforeTakingTheOldAway) {
  const GameObjectHandle location = Live("Location", "RecordingPotency", GameObjectHandle());
  auto* potency = static_cast<RecordingPotency*>(location.GetInterface<IPotency>());
  const GameObjectHandle target = Live("Station", "RecordingPotency", GameObjectHandle());
  // The potency is told the target's id and not its handle, so the expected calls are built from
  // that id in decimal.
  const std::string id = std::to_string(target.GetId());
  ShipCreationRecordComponent* record = nullptr;
  const GameObjectHandle ship = Ship(location, &record);
  ASSERT_NE(record, nullptr);

  // Before the ship goes live nothing is counted; its start registers.
  record->SetContribution(target, oStringA("Traders"), 1);
  EXPECT_TRUE(potency->calls.empty());
  GoLive(ship);
  EXPECT_EQ(potency->calls, std::vector<std::string>{"+" + id + " Traders 1"});
  // The record remembers which potency it registered with; this is null whenever nothing is
  // registered there.
  EXPECT_EQ(record->RegisteredPotency(), potency);
  // The same contribution again changes nothing.
  record->SetContribution(target, oStringA("Traders"), 1);
  EXPECT_EQ(potency->calls.size(), 1u);
  // A new name: counted before the old one is taken away.
  potency->calls.clear();
  // The order matters to the totals: taking Traders away first would bring the target's only name
  // to 0 and drop its entry for a moment. Adding Pirates first keeps an entry throughout.
  record->SetContribution(target, oStringA("Pirates"), 1);
  EXPECT_EQ(potency->calls, (std::vector<std::string>{"+" + id + " Pirates 1", "-" + id + " Traders 1"}));
  // An empty target takes it away; so does the ship's going.
  potency->calls.clear();
  record->SetContribution(GameObjectHandle(), oStringA("Pirates"), 1);
  EXPECT_EQ(potency->calls, std::vector<std::string>{"-" + id + " Pirates 1"});
  EXPECT_EQ(record->RegisteredPotency(), nullptr);
  // Registers again after the withdrawal, so that the ship's end has something to take away. The
  // amount 3 shows that the removal uses the registered amount, not a fixed 1.
  record->SetContribution(target, oStringA("Miners"), 3);
  potency->calls.clear();
  GameObject::FromHandle(ship)->Kill(0);
  PassUntil([&] { return !ship.IsLive(); });
  EXPECT_EQ(potency->calls, std::vector<std::string>{"-" + id + " Miners 3"});
}

TEST_F(CreationRecordTest, AShipWithoutAPotencyAboveItCountsNothingAndTheLocationWaitsForItsCounts) {
  // No potency above: the registration holds no pointer.
  const GameObjectHandle target = Live("Station", "RecordingPotency", GameObjectHandle());
  ShipCreationRecordComponent* lone = nullptr;
  const GameObjectHandle loneShip = Ship(GameObjectHandle(), &lone);
  lone->SetContribution(target, oStringA("Traders"), 2);
  GoLive(loneShip);
  EXPECT_EQ(lone->RegisteredPotency(), nullptr);

  // A real potency counts the ship and holds readiness phase 4 until it
  // has gone.
  const GameObjectHandle location = Live("Location", nullptr, GameObjectHandle());
  // The cast holds because Live was given no component name and so added PotencyComponent by its
  // key.
  auto* potency = static_cast<PotencyComponent*>(location.GetInterface<IPotency>());
  ShipCreationRecordComponent* record = nullptr;
  const GameObjectHandle ship = Ship(location, &record);
  record->SetContribution(target, oStringA("Traders"), 2);
  GoLive(ship);
  EXPECT_EQ(potency->Get(target.GetId(), oSymbol(oStringA("Traders"))), 2);
  ReadinessReporter reporter(true);
  // The one target with a contribution is the element waited for, and the phase stays unfinished
  // while it is there.
  EXPECT_FALSE(potency->ReadinessPhase4(reporter));
  EXPECT_STREQ(reporter.Text().Text(), "Waiting for container 'm_potencyMap' with 1 element.");
  GameObject::FromHandle(ship)->Kill(0);
  // The ship's end takes its 2 away, the total comes to 0 and the entry goes, which lets the phase
  // finish.
  PassUntil([&] { return !ship.IsLive(); });
  EXPECT_TRUE(potency->Counts().IsEmpty());
  ReadinessReporter after;
  EXPECT_TRUE(potency->ReadinessPhase4(after));
}

// Two of the record's four variables are marked at every gather, and the other two only after a
// change or a new check of authority.
TEST_F(CreationRecordTest, TheContributionAndAllocationReplicateInOrderAndOnlyChangedTextsGo) {
  const GameObjectHandle location = Live("Location", "RecordingPotency", GameObjectHandle());
  ShipCreationRecordComponent* record = nullptr;
  const GameObjectHandle ship = Ship(location, &record);
  GoLive(ship);
  MessageDispatcher& dispatcher = GameObject::FromHandle(ship)->Dispatcher();
  const std::vector<MessageDispatcher::Variable>& variables = dispatcher.Variables();
  ASSERT_GE(variables.size(), 4u);
  // The record's variables are the last four; those before them belong to the rest of the ship.
  // Positions are counted from here, so the test does not depend on how many come earlier.
  const size_t first = variables.size() - 4;
  const char* const kinds[] = {"uint64", "oStringA", "int32", "oSmartPtr<ServerAlloc>"};
  for (size_t i = 0; i < 4; ++i) EXPECT_STREQ(variables[first + i].kind.Text(), kinds[i]) << i;

  // Takes the pending changes, which empties them, so each call shows only what the gather before
  // it marked. An index before the record's own would wrap to a huge number and fail the
  // comparison instead of passing unseen.
  const auto changed = [&] {
    std::vector<uint32_t> out;
    for (uint32_t index : dispatcher.TakeChanges()) out.push_back(index - static_cast<uint32_t>(first));
    return out;
  };
  // Drops whatever going live has marked, so the first comparison sees one gather only.
  dispatcher.TakeChanges();
  record->GatherChangesAsAuthority();
  // Nothing was set, yet the target id (0) and the amount (2) are marked; the name (1) and the
  // allocation (3) are not.
  EXPECT_EQ(changed(), (std::vector<uint32_t>{0, 2}));
  record->SetContribution(location, oStringA("Traders"), 1);
  record->SetAllocation(std::make_shared<ServerAllocation>(ServerAllocation{7, 0x55ull}));
  record->GatherChangesAsAuthority();
  EXPECT_EQ(changed(), (std::vector<uint32_t>{0, 1, 2, 3}));
  record->GatherChangesAsAuthority();
  // The same values gathered again: the name and the allocation have already gone out and drop off
  // the list.
  EXPECT_EQ(changed(), (std::vector<uint32_t>{0, 2}));
  // A re-check of authority sends the texts again.
  record->OnAuthorityChecked();
  record->GatherChangesAsAuthority();
  EXPECT_EQ(changed(), (std::vector<uint32_t>{0, 1, 2, 3}));
}

// Writes an allocation variable to a bit stream and reads it into another, once with an allocation
// and once with null.
TEST_F(CreationRecordTest, AHeldAllocationTravelsWithItsStateAndIdAndNoneTravelsAsNone) {
  for (bool held : {true, false}) {
    SCOPED_TRACE(held);
    // The id needs more than 32 bits, so one cut to a single word would show. The variable is
    // given the address of `sent` and of `received`, so both must outlive their variables.
    ServerAllocationRef sent =
        held ? std::make_shared<ServerAllocation>(ServerAllocation{2, 0x1122334455ull}) : nullptr;
    ReplRef<ReplicatedVariable> writer = MakeAllocationVariable(&sent);
    EXPECT_STREQ(writer->TypeName(), "oSmartPtr<ServerAlloc>");
    uint32_t words[8] = {};
    oBitStream out(words, sizeof(words) * 8);
    writer->Write(out);
    // Checked for both cases: null takes as many bits as a held allocation, as the fixed size
    // requires.
    EXPECT_EQ(out.Position(), writer->FixedBits());
    // The receiver starts with other values, so the held case must replace them and the null case
    // must clear the pointer; starting from null would hide a read that does nothing.
    ServerAllocationRef received = std::make_shared<ServerAllocation>(ServerAllocation{9, 9});
    ReplRef<ReplicatedVariable> reader = MakeAllocationVariable(&received);
    // The reader is given exactly the bits written, not the whole buffer of 256.
    oBitStream in(words, out.Position());
    reader->Read(in);
    if (held) {
      ASSERT_NE(received, nullptr);
      EXPECT_NE(received, sent);  // a copy of its own
      EXPECT_EQ(received->state, 2u);
      EXPECT_EQ(received->grantedId, 0x1122334455ull);
    } else {
      EXPECT_EQ(received, nullptr);
    }
  }
}

}  // namespace potency_test
