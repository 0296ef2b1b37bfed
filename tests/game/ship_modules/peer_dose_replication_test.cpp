// A peer's dose of damage between two machines over loopback: the copy's
// call reaches the authority through real letters, where the dose rule
// takes it or refuses it (counted, logged once per sender and reason).
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "game/interfaces/peer_dose.h"
#include "src/core/diagnostics/report_channel.h"
#include "tests/engine/replication/repl_fixture.h"

namespace repl_test {
namespace {

// A receiver of doses: one ApplyDose method with a position and a word.
class DoseObject final : public oNetObject {
 public:
  DoseObject(Factory* factory, const GameObjectHandle& record) : oNetObject(factory, record) {
    Record()->SetRoleValues(4, 2);
    receiver.name = "DoseObject";
    method = new PeerDoseMethod<WirePosition, uint32_t>(
        this, 1, &receiver, [this](const DamageInfo& dose, const WirePosition& at, const uint32_t& word) {
          // Runs only for a dose that the rule has let through, so an empty list means nothing was
          // taken. The position and word show that the arguments crossed with the dose.
          taken.push_back(dose.Total());
          lastX = at.x;
          lastWord = word;
        });
    AddRemoteHandler(method);
  }
  // Has nothing to load, so it reports ready at once.
  void GoLive() override {
    oNetObject::GoLive();
    Record()->ReportReady();
  }
  void GoLiveNow() override { Record()->ReportLive(); }
  void Kill(int32_t) override { Record()->ResetForReuse(); }

  PeerDoseReceiver receiver;
  PeerDoseMethod<WirePosition, uint32_t>* method = nullptr;
  std::vector<float> taken;
  float lastX = 0.0f;
  uint32_t lastWord = 0;
};

class DoseFactory final : public oNetObject::Factory {
 public:
  explicit DoseFactory(oNetObjectContext* context) : Factory(context, "DoseReplTest") {}
  // The objects were built with a pointer to this factory, so they go while it is still whole,
  // before the base class is destroyed.
  ~DoseFactory() override { objects.clear(); }
  // The factory owns the object; the pointer returned is good until the list is cleared.
  oNetObject* Create(const GameObjectHandle& record) override {
    objects.push_back(std::make_unique<DoseObject>(this, record));
    return objects.back().get();
  }
  std::vector<std::unique_ptr<DoseObject>> objects;
};

class PeerDoseReplication : public testing::Test {
 protected:
  // A owns the target and B owns the gun. Doses go out only once each machine has a live copy of
  // the other's object and A's record names B as the gun's authority, because the rule judges a
  // dose by who holds its source.
  void SetUp() override {
    // The counts are static and outlive a test, so they are cleared before and after each one.
    PeerDoseRefusals::Reset();
    ASSERT_TRUE(a.Start());
    ASSERT_TRUE(b.Start());
    sessionA = a.context.FindOrCreateSession(kIsland, "Island");
    sessionA.JoinLocalMachine();
    sessionB = b.context.FindOrCreateSession(kIsland, "Island");
    sessionB.JoinLocalMachine();
    target = Spawn(a, factoryA, sessionA);
    gun = Spawn(b, factoryB, sessionB);
    sessionB.AddMachine(b.MachineOf(a));
    sessionA.AddMachine(a.MachineOf(b));
    ASSERT_TRUE(PumpUntil({&a, &b}, [&] {
      return Live(b, target) && Live(a, gun) && a.context.FindRecord(gun).GetAuthorityMachine() == a.MachineOf(b);
    }));
  }
  // Clears the objects while sessions and peers still exist.
  void TearDown() override {
    factoryB.objects.clear();
    factoryA.objects.clear();
    PeerDoseRefusals::Reset();
  }
  // Makes an object with authority on the given peer. Roles, authority and variables are settled
  // before the object joins the session, and it goes live last. The cast holds because DoseFactory
  // makes nothing but DoseObjects.
  static ObjectId Spawn(Peer& peer, DoseFactory& factory, SessionHandle& session) {
    GameObjectHandle record = peer.context.FindOrCreateRecord(peer.context.GetIdProvider().AllocateId(), false);
    auto* object = static_cast<DoseObject*>(factory.Create(record));
    record.Record()->SetRoleValues(4, 2);
    record.Record()->InitLocalAuthority();
    object->FinaliseVariables();
    session.AddObject(record);
    record.SetGoLiveFlag(true);
    object->GoLive();
    return record.GetId();
  }
  // Also wants an object behind the record, since On's result is used without a null check.
  static bool Live(Peer& peer, ObjectId id) {
    const GameObjectHandle record = peer.context.FindRecord(id);
    return record.GetObject() != nullptr && record.IsLive();
  }
  DoseObject* On(Peer& peer, ObjectId id) { return static_cast<DoseObject*>(peer.context.FindRecord(id).GetObject()); }
  // The copy on B calls; the authority on A hears it (or refuses it).
  void SendFromB(const DamageInfo& dose, uint32_t word) {
    // Call returns false because a copy doesn't run the method itself but sends it on. The x of
    // 2.5 is what the first test expects to find on A.
    EXPECT_FALSE(On(b, target)->method->Call(dose, WirePosition{2.5f, 0.0f, 0.0f}, word)) << "not run on a copy";
  }
  uint32_t Refused() const {
    uint32_t total = 0;
    // Starts at 1, so the enum's value 0 stays out of the sum.
    for (uint32_t r = 1; r < kPeerDoseRefusalCount; ++r)
      total += PeerDoseRefusals::Count(static_cast<PeerDoseRefusal>(r));
    return total;
  }

  // The peers are declared before the factories, which point into their contexts, so they are
  // destroyed after them.
  Peer a{0x0000000200000000ull};
  Peer b{0x0000000300000000ull};
  DoseFactory factoryA{&a.context};
  DoseFactory factoryB{&b.context};
  SessionHandle sessionA;
  SessionHandle sessionB;
  ObjectId target = 0;
  ObjectId gun = 0;
};

// The source is the gun, whose authority is the sender B, so A takes the dose with its amount,
// position and word intact and counts no refusal.
TEST_F(PeerDoseReplication, TheAuthorityTakesADoseWhoseSourceTheSenderHolds) {
  DamageInfo dose;
  dose.amounts[0] = 7.0f;
  dose.AddSource(b.context.FindRecord(gun));
  SendFromB(dose, 0x1234u);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !On(a, target)->taken.empty(); }));
  EXPECT_EQ(On(a, target)->taken[0], 7.0f);
  EXPECT_EQ(On(a, target)->lastX, 2.5f);
  EXPECT_EQ(On(a, target)->lastWord, 0x1234u);
  EXPECT_EQ(Refused(), 0u);
}

TEST_F(PeerDoseReplication, UnsoundOrUnrelatedDosesAreRefusedCountedAndLoggedOnce) {
  ReportChannel channel;
  ReportChannel* const before = GetReportChannel();
  InstallReportChannel(&channel);
  ReportCapture capture;
  ASSERT_TRUE(channel.SetCapture(&capture));

  DamageInfo unrelated;
  unrelated.amounts[0] = 3.0f;
  unrelated.AddSource(b.context.FindRecord(target));  // A holds it, not the sender
  DamageInfo negative;
  // The source here is the gun, as in the dose that is taken, so the negative amount is the only
  // reason to refuse this one.
  negative.amounts[2] = -1.0f;
  negative.AddSource(b.context.FindRecord(gun));
  SendFromB(unrelated, 1);
  SendFromB(unrelated, 2);
  SendFromB(negative, 3);
  // All three must have been refused before the counts are split by reason: two for the unrelated
  // source and one for the negative amount.
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return Refused() == 3; }));
  EXPECT_EQ(PeerDoseRefusals::Count(PeerDoseRefusal::kUnrelatedSender), 2u);
  EXPECT_EQ(PeerDoseRefusals::Count(PeerDoseRefusal::kNegativeAmount), 1u);
  EXPECT_TRUE(On(a, target)->taken.empty());
  uint32_t logged = 0;
  // Counts only the lines about this receiver. Three refusals give two lines, because the second
  // unrelated dose repeats both sender and reason.
  for (uint32_t i = 0; i < capture.Count(); ++i) {
    logged += std::strstr(capture.At(i).text.Text(), "Refused a dose of damage for DoseObject") != nullptr ? 1 : 0;
  }
  EXPECT_EQ(logged, 2u) << "once per sender and reason";

  // The sender was the receiver's authority before a hand-over: what it
  // forwards is taken.
  On(a, target)->receiver.formerAuthority = a.MachineOf(b);
  // The same dose that was refused twice above. Its word, 4, tells it apart from those sent with 1
  // and 2.
  SendFromB(unrelated, 4);
  ASSERT_TRUE(PumpUntil({&a, &b}, [&] { return !On(a, target)->taken.empty(); }));
  EXPECT_EQ(On(a, target)->lastWord, 4u);
  InstallReportChannel(before);
}

}  // namespace
}  // namespace repl_test
