// The location's law registry with its watchers and responders: a watcher
// filled before activation registers and watches, unseen offenders and
// kinds outside the set are not watched, a response with message and
// attack, the station's defence (illegal cargo raises no hostility, the
// aggressor message, turrets engaged and disengaged), a responder that
// registers again after reactivation, and the watched set's wire form.
#include "game/law/law_responders.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/interfaces/faction_member.h"
#include "game/interfaces/group_controller.h"
#include "game/law/law_module.h"
#include "game/law/law_registry_component.h"
#include "tests/engine/objects/object_fixture.h"

namespace {

// The station side the responders use: sensors, comms, faction, group and
// turrets, all recording.
class StationSide final : public ComponentBase,
                          public IRadarContacts,
                          public IStationComms,
                          public IFactionMember,
                          public IGroupController,
                          public ITurretGroup {
 public:
  // The owner and data go straight to ComponentBase. This component takes no settings from its
  // prototype, so tests set its fields directly.
  StationSide(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // One object answers for all five interfaces, so the law component under test and the test
  // itself reach the same recorded state. The clearing flag is handed on unchanged, so the same
  // list serves for both registering and withdrawing.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IRadarContacts>(registry, this, clearing);
    RegisterInterface<IStationComms>(registry, this, clearing);
    RegisterInterface<IFactionMember>(registry, this, clearing);
    RegisterInterface<IGroupController>(registry, this, clearing);
    RegisterInterface<ITurretGroup>(registry, this, clearing);
  }
  // Sensors.
  void ListContacts(std::vector<GameObjectHandle>&) const override {}
  void ReEvaluateContacts() override {}
  // Only the one object in seen has a contact level; any other handle reads 0. Changing seen or
  // level between calls is how a test moves an offender in and out of sight.
  float GetContactLevel(const GameObjectHandle& object) const override { return object == seen ? level : 0.0f; }
  // Comms.
  void SendMessage(const GameObjectHandle&, int32_t kind, const oStringA& text, const GameObjectHandle&) override {
    // Kind and text are joined into one string, so a single comparison checks both: kind 4 with
    // text "$A;" is kept as "4 $A;". Sender and receiver handles are not recorded.
    said.push_back(std::to_string(kind) + " " + text.Text());
  }
  void SendNotice(const GameObjectHandle&, int32_t, const oStringA&, const GameObjectHandle&) override {}
  // Faction: only the hostile acts matter here.
  void SetFactionByName(const char*) override {}
  void ChooseFaction(const char*) override {}
  FactionRecordWeak GetFaction() const override { return FactionRecordWeak(); }
  FactionID GetFactionId() const override { return kFactionIdNone; }
  FactionID GetMajorFactionId() const override { return kFactionIdNone; }
  oStringA GetFactionName() const override { return oStringA(); }
  void SetNeutral(bool) override {}
  bool IsNeutral() const override { return false; }
  bool IsHostileTo(const GameObjectHandle&) const override { return false; }
  // std::to_string prints a float with six decimals, so an amount of 1 with direct set is kept as
  // "1.000000 direct". The offender's handle is dropped.
  void OnHostileAct(const GameObjectHandle&, float amount, bool direct) override {
    hostileActs.push_back(std::to_string(amount) + (direct ? " direct" : ""));
  }
  FactionRelation RelationToFactionName(const oStringA&) const override { return FactionRelation(); }
  FactionRelation RelationToFactionText(const char*) const override { return FactionRelation(); }
  FactionRelation RelationToRecord(const FactionRecord*) const override { return FactionRelation(); }
  FactionRelation RelationToObject(const GameObjectHandle&) const override { return FactionRelation(); }
  void ForgiveObject(const GameObjectHandle&) override {}
  void ForgiveAll() override {}
  void SetFactionChoices(const std::vector<oStringA>&) override {}
  // Returns a reference, so the empty list has to be a member that outlives the call.
  const std::vector<oStringA>& GetFactionChoices() const override { return choices; }
  // The faction's DeclareHostile, with a faction id, is ignored; the one-argument overload of the
  // group is the one that records.
  void DeclareHostile(const GameObjectHandle& object, FactionID) override { (void)object; }
  void ReportHostileAct(const GameObjectHandle&, float, bool) override {}
  // Group.
  const GroupMemberSet& GetMembers() const override { return members; }
  void DeclareHostile(const GameObjectHandle& object) override { groupTargets.push_back(object); }
  // Turrets: slot 1 is missing.
  uint32_t GetTurretCount() const override { return 3; }
  // Slot 1 is counted by GetTurretCount but reported as absent, so code that walks the slots has
  // to ask here before using one. The array still has an entry for it, which shows whether the gap
  // was written to.
  bool HasTurret(uint32_t index) const override { return index != 1; }
  GameObjectHandle GetTurretTarget(uint32_t index) const override { return turrets[index]; }
  void SetTurretTarget(uint32_t index, const GameObjectHandle& target) override { turrets[index] = target; }

  GameObjectHandle seen;
  float level = 1.0f;
  std::vector<std::string> said;
  std::vector<std::string> hostileActs;
  std::vector<GameObjectHandle> groupTargets;
  std::vector<oStringA> choices;
  GroupMemberSet members;
  GameObjectHandle turrets[3];
};

// Gives each test a live location carrying the law registry and one live offender inside it. Tests
// then bring up the watcher, responder or defence they need under that location with MakeLive.
class LawRespondersWorld : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // Has to come before the AddPrototype calls, which look up the crime components by key.
    RegisterCrimeModule();
    place_ = AddPrototype("Place", LawRegistryComponent::kClassKey);
    watcher_ = AddPrototype("Watcher", CrimeWatchComponent::kClassKey);
    responder_ = AddPrototype("Responder", CrimeResponseComponent::kClassKey);
    defence_ = AddPrototype("Defence", StationDefenceComponent::kClassKey);
    // The offender has no components at all; the tests need only its handle.
    offenderPrototype_ = std::make_unique<ObjectPrototype>("Offender");
    location_ = MakeLive(*place_, GameObjectHandle());
    registry_ = static_cast<LawRegistryComponent*>(Query<ILawRegistry>(location_));
    offender_ = MakeLive(*offenderPrototype_, location_);
  }
  // Undoes SetUp in reverse. Objects go first, then the prototype they were made from, then the
  // world, and the crime module last, once nothing built from its components remains.
  void TearDown() override {
    // Newest first, so children are killed before the location, which SetUp made first.
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) it->KillObject(0);
    // The count has to reach zero before the prototype is reset below, since live objects were
    // created from it.
    PassUntil([&] { return system_->ObjectCount() == 0; });
    objects_.clear();
    offenderPrototype_.reset();
    ObjectWorld::TearDown();
    UnregisterCrimeModule();
  }
  // Builds a prototype with a StationSide beside the component named by key, so that component
  // finds its sensors, comms, group and turrets on its own object.
  ObjectPrototype* AddPrototype(const char* name, uint32_t key) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    EXPECT_TRUE(prototypes_.back()->AddComponent("StationSide"));
    EXPECT_TRUE(prototypes_.back()->AddComponentByKey(key, nullptr, 0));
    return prototypes_.back().get();
  }
  // The result is cast straight to I, so the id and the type must both come from the same I. The
  // handle must name an existing object, because FromHandle's result is used unchecked.
  template <class I>
  static I* Query(const GameObjectHandle& handle) {
    return static_cast<I*>(GameObject::FromHandle(handle)->QueryInterface(InterfaceIdFor<I>()));
  }
  // Creates an object, runs the optional hook while it is not yet live, then passes time until it
  // is. The hook is the only point where a test can fill a component before its activation. The
  // handle is kept so that TearDown can kill the object.
  GameObjectHandle MakeLive(const ObjectPrototype& prototype, const GameObjectHandle& parent,
                            const std::function<void(GameObject*)>& before = nullptr) {
    const GameObjectHandle handle = Create(prototype, parent);
    objects_.push_back(handle);
    if (before) before(GameObject::FromHandle(handle));
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    return handle;
  }
  StationSide* Side(const GameObjectHandle& handle) {
    // Goes through IRadarContacts first because StationSide has several bases: the downcast shifts
    // the pointer from that base back to the whole object.
    return static_cast<StationSide*>(static_cast<IRadarContacts*>(Query<IRadarContacts>(handle)));
  }

  ObjectPrototype* place_ = nullptr;
  ObjectPrototype* watcher_ = nullptr;
  ObjectPrototype* responder_ = nullptr;
  ObjectPrototype* defence_ = nullptr;
  std::unique_ptr<ObjectPrototype> offenderPrototype_;
  GameObjectHandle location_;
  GameObjectHandle offender_;
  LawRegistryComponent* registry_ = nullptr;
  std::vector<GameObjectHandle> objects_;
  // A fixture member is constructed before SetUp runs, so the type exists by the time AddPrototype
  // asks for "StationSide" by name.
  ComponentType<StationSide> sideType_{"StationSide", 8};
};

TEST_F(LawRespondersWorld, ARegistryWithoutWatchersWatchesNothing) {
  EXPECT_FALSE(registry_->IsCrimeWatched(CrimeType_DumpingRovezadad, offender_));
}

TEST_F(LawRespondersWorld, AWatcherFilledBeforeActivationRegistersAndWatchesOnlyItsKindsOfFullySeenOffenders) {
  // Kinds added before activation (as prototype data adds them).
  const GameObjectHandle watcher = MakeLive(*watcher_, location_, [](GameObject* object) {
    static_cast<CrimeWatchComponent*>(
        static_cast<ICrimeWatcher*>(object->QueryInterface(InterfaceIdFor<ICrimeWatcher>())))
        ->AddWatchedCrime(CrimeType_DumpingRovezadad);
  });
  EXPECT_EQ(registry_->WatcherCount(), 1u);
  StationSide* side = Side(watcher);
  side->seen = offender_;
  EXPECT_TRUE(registry_->IsCrimeWatched(CrimeType_DumpingRovezadad, offender_));
  EXPECT_FALSE(registry_->IsCrimeWatched(CrimeType_DumpingNearStation, offender_));
  // Just under 1 is already not enough: a watcher counts only a full contact level. The level
  // stays at 0.99, so this watcher cannot answer for the later checks.
  side->level = 0.99f;
  EXPECT_FALSE(registry_->IsCrimeWatched(CrimeType_DumpingRovezadad, offender_));
  // An empty watcher registers too and answers for kinds added later.
  const GameObjectHandle empty = MakeLive(*watcher_, location_);
  EXPECT_EQ(registry_->WatcherCount(), 2u);
  Side(empty)->seen = offender_;
  // The second watcher sees the offender fully but has no kinds yet, so sight alone does not make
  // a crime watched.
  EXPECT_FALSE(registry_->IsCrimeWatched(CrimeType_DumpingNearStation, offender_));
  Query<ICrimeWatcher>(empty)->AddWatchedCrime(CrimeType_DumpingNearStation);
  Query<ICrimeWatcher>(empty)->AddWatchedCrime(15);  // outside the set: ignored
  EXPECT_TRUE(registry_->IsCrimeWatched(CrimeType_DumpingNearStation, offender_));
  // Comparing the whole set, not one bit, shows that kind 15 left nothing behind.
  EXPECT_EQ(static_cast<CrimeWatchComponent*>(Query<ICrimeWatcher>(empty))->WatchedBits(),
            1u << CrimeType_DumpingNearStation);
}

TEST_F(LawRespondersWorld, AResponseSendsItsMessageAndSetsTheGroupOnlyForFullySeenOffendersOfItsKinds) {
  const GameObjectHandle responder = MakeLive(*responder_, location_);
  EXPECT_EQ(registry_->ResponderCount(), 0u);  // no response yet
  auto* response = static_cast<CrimeResponseComponent*>(Query<ICrimeResponder>(responder));
  response->AddResponse({CrimeType_IllegalCargo, 1, oStringA("$Police_Contraband;")});
  response->AddResponse({CrimeType_Assault, 0, oStringA()});
  // Two responses still make one registration; the first one added is what brings the responder
  // into the registry.
  EXPECT_EQ(registry_->ResponderCount(), 1u);
  StationSide* side = Side(responder);
  registry_->NotifyResponders(CrimeType_IllegalCargo, offender_);  // not seen
  EXPECT_TRUE(side->said.empty());
  side->seen = offender_;
  registry_->NotifyResponders(CrimeType_IllegalCargo, offender_);
  registry_->NotifyResponders(CrimeType_Assault, offender_);  // no message, no attack
  registry_->NotifyResponders(CrimeType_Murder, offender_);   // no response
  EXPECT_EQ(side->said, (std::vector<std::string>{"4 $Police_Contraband;"}));
  // ASSERT stops the test here if the group was not set, since the next line indexes the list.
  ASSERT_EQ(side->groupTargets.size(), 1u);
  EXPECT_TRUE(side->groupTargets[0] == offender_);
  // Deactivated and activated again, it registers again.
  response->OnDeactivated();
  EXPECT_EQ(registry_->ResponderCount(), 0u);
  response->OnActivated();
  EXPECT_EQ(registry_->ResponderCount(), 1u);
}

// The station's seen is left unset, so its sensors report 0 for the offender throughout: the
// defence reacts without needing a contact, unlike the responder above.
TEST_F(LawRespondersWorld, TheStationDefenceTurnsOnAggressorsAndEngagesItsTurrets) {
  const GameObjectHandle station = MakeLive(*defence_, location_);
  // Registered by activation alone, with no response added first.
  EXPECT_EQ(registry_->ResponderCount(), 1u);
  StationSide* side = Side(station);
  struct Case {
    int32_t type;
    size_t hostileActs;
    size_t said;
  };
  // The counts are running totals, so the order of the rows matters. Fire in the station raises
  // hostile acts from 1 to 2 while messages stay at 1; murder then raises both, to 3 and 2.
  const Case cases[] = {
      {CrimeType_IllegalCargo, 0, 0},
      {CrimeType_Assault, 1, 1},
      {CrimeType_FireInStation, 2, 1},
      {CrimeType_Murder, 3, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    registry_->NotifyResponders(c.type, offender_);
    EXPECT_EQ(side->hostileActs.size(), c.hostileActs);
    EXPECT_EQ(side->said.size(), c.said);
  }
  EXPECT_EQ(side->hostileActs[0], "1.000000 direct");
  EXPECT_EQ(side->said[0], "6 $StationAggressorResponseMessage;");
  auto* defence = Query<ICrimeResponder>(station);
  defence->Engage(offender_);
  EXPECT_TRUE(side->turrets[0] == offender_);
  // Engage passed over the missing slot instead of writing a target to it.
  EXPECT_FALSE(side->turrets[1].IsSet());
  EXPECT_TRUE(side->turrets[2] == offender_);
  side->turrets[2] = location_;  // retargeted meanwhile: kept
  // Clears only turrets still aimed at the offender: slot 0 is emptied, while slot 2 now holds
  // location_ and keeps it.
  defence->Disengage(offender_);
  EXPECT_FALSE(side->turrets[0].IsSet());
  EXPECT_TRUE(side->turrets[2] == location_);
}

// A bit stream that also collects the errors reported while reading. One constructor writes into a
// field, the other reads a given number of bits from raw words.
class KindsStream final : public oBitStream, public IStreamErrorSink {
 public:
  explicit KindsStream(oBitField& field) : oBitStream(field, 0) {}
  KindsStream(uint32_t* words, uint32_t bits) : oBitStream(words, bits) {}
  void* FindInterface(InterfaceId id) override {
    // The cast to the sink comes before the conversion to void*, because the sink base lies at a
    // different address from the stream base, and the caller takes the pointer as a sink.
    if (id == InterfaceIdOf<IStreamErrorSink>()) return static_cast<IStreamErrorSink*>(this);
    return oBitStream::FindInterface(id);
  }
  void ReportError(const oStringA& message) override { errors.push_back(message.Text()); }
  std::vector<std::string> errors;
};

TEST(WatchedKinds, TheSetTravelsWholeAndMoreThanFifteenBitsAreRefused) {
  struct Case {
    uint32_t bitCount;
    uint32_t bits;
    bool accepted;
    uint32_t read;
  };
  // 0x4081 has bits 0, 7 and 14, the lowest and highest of fifteen and one between. With a count
  // of 3, 0xFF keeps only its low three bits, 0x7. A count of 16 is refused even though the set
  // bit itself would fit.
  const Case cases[] = {
      {15, 0x4081u, true, 0x4081u}, {0, 0, true, 0},
      {3, 0xFFu, true, 0x7u},  // bits above the count are dropped
      {16, 0x1u, false, 0},         {0x7FFFFFFFu, 0x1u, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bitCount);
    oBitField field;
    KindsStream out(field);
    // Written by hand rather than with WriteWatchedKinds, so that counts the reader must refuse
    // can be put on the wire too.
    out.ApplyFlag(oBitStream::kCompact).WriteUInt32(c.bitCount);
    out.WriteUInt32(c.bits);
    const uint32_t bits = out.Position();
    std::vector<uint32_t> words(field.Words(), field.Words() + field.WordCount());
    words.push_back(0);
    KindsStream in(words.data(), bits);
    // A marker no row expects to read: an accepted empty set must overwrite it with 0, and a
    // refused one must leave it as it was.
    uint32_t value = 0xDEADu;
    EXPECT_EQ(ReadWatchedKinds(in, CrimeWatchComponent::kKinds, &value), c.accepted);
    EXPECT_EQ(value, c.accepted ? c.read : 0xDEADu);
    EXPECT_EQ(in.errors.size(), c.accepted ? 0u : 1u);
  }
  // The writer's form reads back.
  oBitField field;
  KindsStream out(field);
  // 0x0180 is bits 7 and 8, so the set crosses a byte boundary.
  WriteWatchedKinds(out, 0x0180u, CrimeWatchComponent::kKinds);
  std::vector<uint32_t> words(field.Words(), field.Words() + field.WordCount());
  words.push_back(0);
  KindsStream in(words.data(), out.Position());
  uint32_t value = 0;
  ASSERT_TRUE(ReadWatchedKinds(in, CrimeWatchComponent::kKinds, &value));
  EXPECT_EQ(value, 0x0180u);
}

}  // namespace
