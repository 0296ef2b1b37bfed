// The faction member: resolving by name, standings by faction and by the
// pilot's reputation, a neutral ship, friendly fire with tolerance 2 and
// decay, hostile acts (a clean and a wanted member, a player's stray hit),
// forgiving, the faction choice matched by text, pruning, and the wire
// forms of the hostile lists with counts that cannot fit.
#include "game/factions/faction_member_component.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/objects/generic_param_table.h"
#include "engine/replication/replication_stream.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/factions/faction_assignment_activities.h"
#include "game/factions/faction_module.h"
#include "game/factions/faction_registry.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/random_event_services.h"
#include "game/interfaces/reputation.h"
#include "game/interfaces/space_location_admin.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/arena_data_block.h"

namespace {

// The ship side the member reads: its control block, its law record (a
// bounty), its sensors (recorded) and its combat awareness.
class MemberShip final : public ComponentBase,
                         public IShipControl,
                         public ICrimeAndLaw,
                         public IRadarContacts,
                         public ICombatAwareness {
 public:
  // A new ship counts as not owned by a player. The tests for a player's hits set owned to true on
  // the finished ship.
  MemberShip(GameObject* owner, const void* data) : ComponentBase(owner, data) { owned = false; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ICrimeAndLaw>(registry, this, clearing);
    RegisterInterface<IRadarContacts>(registry, this, clearing);
    RegisterInterface<ICombatAwareness>(registry, this, clearing);
    // The table is registered by the address of the member field and not as this. The
    // customisation step writes its warzone mark here, and the test reads it back through the
    // ship's params.
    RegisterInterface<GenericParamTable>(registry, &params, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return false; }
  bool IsWanted() const override { return bounty != 0; }
  // The faction argument is ignored, so one non-zero bounty makes the ship wanted everywhere, in
  // step with IsWanted.
  uint64_t GetBountyForFaction(uint64_t) const override { return bounty; }
  // Each switch is appended and not overwritten, so a test can check the order and the number of
  // changes, such as {false, true, false, true}.
  void SetLawEnforced(bool enforced) override { lawEnforced.push_back(enforced); }
  void ListContacts(std::vector<GameObjectHandle>& out) const override { out = contacts; }
  void ReEvaluateContacts() override { ++reEvaluations; }
  // The handle is unset by default. An indirect hit by a player's ship therefore counts for
  // nothing until a test points target at the victim.
  GameObjectHandle GetTarget() const override { return target; }

  uint64_t bounty = 0;
  std::vector<bool> lawEnforced;
  std::vector<GameObjectHandle> contacts;
  int reEvaluations = 0;
  GameObjectHandle target;
  GenericParamTable params;
};

// A pilot whose reputation is -90 with faction 3 and 40 with any other. Neither number occurs
// among the standings between the factions of this fixture (-100, 0, 50, 100), so an expected
// value shows whether the pilot or the faction answered.
class Pilot final : public ComponentBase, public IReputation {
 public:
  Pilot(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IReputation>(registry, this, clearing);
  }
  float GetStanding(uint64_t faction, uint64_t) const override { return faction == 3 ? -90.0f : 40.0f; }
  bool GetStandingAgo(float* out, uint64_t, uint64_t, uint64_t) const override {
    *out = 0.0f;
    return false;
  }
  void RequestReputation() override {}
  int32_t GetRank(uint32_t) const override { return 0; }
  int32_t GetRankLimit(uint32_t) const override { return 0; }
};

// The record is handed over as raw bytes with its size, so the order and the width of the fields
// are its format. A field that is moved or resized shifts what the component reads.
struct MemberData {
  uint32_t unused[2] = {0, 0};
  float tolerance = 2.0f;
  float decay = 0.5f;
};

// A world with four factions, a ship prototype that carries a faction member and a pilot
// prototype. Tests create objects through it and drive the members by direct calls. The handles
// are collected in objects_, which lets TearDown remove whatever a test made.
class FactionMemberWorld : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    // This comes before the prototypes, because the ship prototype adds the faction member by its
    // class key. TearDown undoes it as its last step.
    RegisterFactionModule();
    const char* const names[] = {"Rivirerovi", "Vazodo", "Reveduze", "Independent"};
    // Ids follow the order of the names, starting at 1: Rivirerovi 1, Vazodo 2, Reveduze 3,
    // Independent 4. The tests use these numbers literally, so reordering the names breaks them.
    for (uint32_t i = 0; i < 4; ++i) registry_.AddResourceFaction(i + 1, oStringA(names[i]), oStringA(names[i]), true);
    // Seen from Vazodo, Independent is a friend (50) and Reveduze an enemy (-100). Rivirerovi is
    // in no pair, which makes it the attacker whose hits are neither friendly fire nor expected
    // from the start.
    registry_.AddFriendlyPair(oStringA("Vazodo"), oStringA("Independent"));
    registry_.AddHostilePair(oStringA("Vazodo"), oStringA("Reveduze"));
    // The pairs are entered first and applied together here, so a pair added further down would
    // need another call.
    registry_.ApplyRelationships();
    global_.Register(InterfaceIdFor<IFactionRegistry>(), static_cast<IFactionRegistry*>(&registry_));
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Ship"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("MemberShip"));
    ASSERT_TRUE(prototypes_.back()->AddComponentByKey(FactionMemberComponent::kClassKey, &data_, sizeof data_));
    // The raw pointer stays valid when prototypes_ grows, since the vector moves the unique_ptr
    // and not the prototype it owns.
    shipPrototype_ = prototypes_.back().get();
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Pilot"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("Pilot"));
    pilotPrototype_ = prototypes_.back().get();
  }
  // Objects are killed first and the count is awaited, so no faction member is alive when the base
  // world shuts down and the module is unregistered. The pruning test has already killed one of
  // its ships, so KillObject is called a second time on that handle here.
  void TearDown() override {
    for (GameObjectHandle& h : objects_) h.KillObject(0);
    PassUntil([&] { return system_->ObjectCount() == 0; });
    objects_.clear();
    ObjectWorld::TearDown();
    UnregisterFactionModule();
  }
  // The handle can be kept after the object dies, but the two pointers lead into its components
  // and must not be used from then on.
  struct Ship {
    GameObjectHandle handle;
    MemberShip* ship = nullptr;
    FactionMemberComponent* member = nullptr;
  };
  // A live ship of the faction (none for null).
  Ship MakeShip(const char* faction) {
    Ship s;
    s.handle = Create(*shipPrototype_);
    // The handle is recorded before the waiting starts, so TearDown finds the object even if it
    // never becomes live.
    objects_.push_back(s.handle);
    GameObject* object = GameObject::FromHandle(s.handle);
    // The query result is taken as the interface first and as the concrete class second.
    // MemberShip has several bases, so its interface parts lie at different addresses, and a
    // direct cast to MemberShip could miss the start of the object.
    s.ship =
        static_cast<MemberShip*>(static_cast<IShipControl*>(object->QueryInterface(InterfaceIdFor<IShipControl>())));
    s.member = static_cast<FactionMemberComponent*>(
        static_cast<IFactionMember*>(object->QueryInterface(InterfaceIdFor<IFactionMember>())));
    if (faction != nullptr) s.member->SetFactionByName(faction);  // before live: resolved when it becomes ready
    object->GoLive();
    // Going live is not finished when GoLive returns, so the world is run until the handle says
    // so. The callers can then rely on the faction lookup having been tried.
    PassUntil([&] { return s.handle.IsLive(); });
    return s;
  }
  GameObjectHandle MakePilot() {
    GameObjectHandle pilot = Create(*pilotPrototype_);
    objects_.push_back(pilot);
    GameObject::FromHandle(pilot)->GoLive();
    PassUntil([&] { return pilot.IsLive(); });
    return pilot;
  }

  // The registry belongs to the fixture, which is built anew for each test. Factions added by one
  // test, such as North Union, are unknown to the next.
  FactionRegistry registry_;
  MemberData data_;
  ObjectPrototype* shipPrototype_ = nullptr;
  ObjectPrototype* pilotPrototype_ = nullptr;
  std::vector<GameObjectHandle> objects_;
  // The names must match those given to AddComponent in SetUp. As members these types exist before
  // SetUp runs.
  ComponentType<MemberShip> shipType_{"MemberShip", 8};
  ComponentType<Pilot> pilotType_{"Pilot", 4};
};

TEST_F(FactionMemberWorld, AShipReadsStandingsByItsFactionOrByItsPilot) {
  // The lower-case text finds the faction all the same, and the member then reports the name as
  // the registry spells it.
  Ship vazodo = MakeShip("vazodo");
  EXPECT_EQ(vazodo.member->GetFactionId(), 2u);
  EXPECT_STREQ(vazodo.member->GetFactionName().Text(), "Vazodo");
  EXPECT_EQ(vazodo.member->GetMajorFactionId(), kFactionIdNone);
  // These four lines cover the scale: hostile pair -100, friendly pair 50, own faction 100, and 0
  // for a name the registry does not know.
  EXPECT_EQ(vazodo.member->RelationToFactionText("Reveduze").Value(), -100.0f);
  EXPECT_EQ(vazodo.member->RelationToFactionName(oStringA("Independent")).Value(), 50.0f);
  EXPECT_EQ(vazodo.member->RelationToFactionText("Vazodo").Value(), 100.0f);
  EXPECT_EQ(vazodo.member->RelationToFactionText("Nobody").Value(), 0.0f);
  Ship reveduze = MakeShip("Reveduze");
  EXPECT_TRUE(vazodo.member->IsHostileTo(reveduze.handle));
  // No faction: the pilot's reputation, and without a pilot 0.
  Ship loner = MakeShip(nullptr);
  EXPECT_EQ(loner.member->GetFactionId(), kFactionIdNone);
  EXPECT_EQ(loner.member->RelationToObject(reveduze.handle).Value(), 0.0f);
  // The pilot handle is copied from the control block when the ship goes
  // live.
  const GameObjectHandle pilot = MakePilot();
  // This ship is built by hand because the pilot has to be set between Create and GoLive. MakeShip
  // returns a ship that is already live, and by then the handle has been copied.
  Ship piloted;
  {
    piloted.handle = Create(*shipPrototype_);
    objects_.push_back(piloted.handle);
    GameObject* object = GameObject::FromHandle(piloted.handle);
    static_cast<MemberShip*>(static_cast<IShipControl*>(object->QueryInterface(InterfaceIdFor<IShipControl>())))
        ->pilot = pilot;
    piloted.member = static_cast<FactionMemberComponent*>(
        static_cast<IFactionMember*>(object->QueryInterface(InterfaceIdFor<IFactionMember>())));
    object->GoLive();
    PassUntil([&] { return piloted.handle.IsLive(); });
  }
  // The target's faction is what the pilot is asked about: Reveduze is id 3 and gives -90, Vazodo
  // is id 2 and gives 40.
  EXPECT_EQ(piloted.member->RelationToObject(reveduze.handle).Value(), -90.0f);
  EXPECT_EQ(piloted.member->RelationToObject(vazodo.handle).Value(), 40.0f);
  // A standing of -90 already counts as hostile, so the full -100 is not needed.
  EXPECT_TRUE(piloted.member->IsHostileTo(reveduze.handle));
}

TEST_F(FactionMemberWorld, AFactionTheRegistryLearnsLaterResolvesOnALaterFrameAndFeedsTheSensors) {
  // An unknown name leaves the id at none, but the text is kept. That is what allows the lookup to
  // succeed later without a second SetFactionByName.
  Ship ship = MakeShip("North Union");
  EXPECT_EQ(ship.member->GetFactionId(), kFactionIdNone);
  EXPECT_STREQ(ship.member->GetFactionName().Text(), "North Union");
  registry_.AddOrUpdateServerFaction(oStringA("North Union"), 11, 0, 2, 0.5f, 0, oStringA(), 4, oStringA());
  float seconds = 0.016f;
  PassUntil([&] {
    // The condition does work as well as testing: every pass runs the frame hub once, and that
    // frame update is where the member tries its name again. An idle hub has no subscriber to run.
    if (!gFrameUpdateHub.IsIdle()) gFrameUpdateHub.Run(&seconds);
    return ship.member->GetFactionId() == 11;
  });
  EXPECT_EQ(ship.member->GetFactionId(), 11u);
  // The sensors read the same standings.
  Ship other = MakeShip("Vazodo");
  // Passing no faction makes just this one object hostile and leaves the list of hostile factions
  // alone.
  ship.member->DeclareHostile(other.handle, kFactionIdNone);
  const auto* relations = static_cast<IFactionRelations*>(
      GameObject::FromHandle(ship.handle)->QueryInterface(InterfaceIdFor<IFactionRelations>()));
  ASSERT_NE(relations, nullptr);
  EXPECT_EQ(relations->GetStandingTowards(other.handle), -100.0f);
  EXPECT_TRUE(relations->IsHostileTowards(other.handle));
}

TEST_F(FactionMemberWorld, ANeutralShipReadsOnlyItsHostileObjectsAsHostile) {
  Ship ship = MakeShip("Vazodo");
  Ship enemy = MakeShip("Reveduze");
  Ship attacker = MakeShip("Rivirerovi");
  ship.member->SetNeutral(true);
  EXPECT_TRUE(ship.member->IsNeutral());
  // By faction this would be -100, as Vazodo and Reveduze are a hostile pair. The neutral flag
  // turns it into 0.
  EXPECT_EQ(ship.member->RelationToObject(enemy.handle).Value(), 0.0f);
  ship.member->DeclareHostile(attacker.handle, kFactionIdNone);
  // An object on the member's own hostile list is still read as -100, so the list takes precedence
  // over the neutral flag.
  EXPECT_EQ(ship.member->RelationToObject(attacker.handle).Value(), -100.0f);
}

TEST_F(FactionMemberWorld, FriendlyFireTurnsIntoAggressionPastTheToleranceAndDecays) {
  Ship victim = MakeShip("Vazodo");
  Ship attacker = MakeShip("Independent");
  Ship bystander = MakeShip("Independent");
  // The bystander among the contacts is the reason why Independent learns of the aggressor below.
  // Its faction is friendly to the victim's.
  victim.ship->contacts = {attacker.handle, bystander.handle};
  const FactionRecordRef vazodo = registry_.FindById(2).lock();
  const FactionRecordRef independent = registry_.FindById(4).lock();
  // The count rises by one for each act, whatever the 10.0 passed with it.
  victim.member->OnHostileAct(attacker.handle, 10.0f, true);
  EXPECT_EQ(victim.member->FriendlyFireCount(attacker.handle), 1.0f);
  victim.member->OnHostileAct(attacker.handle, 10.0f, true);
  EXPECT_EQ(victim.member->FriendlyFireCount(attacker.handle), 2.0f);
  EXPECT_FALSE(vazodo->IsAggressor(attacker.handle));  // 2 is not above the tolerance
  victim.member->OnHostileAct(attacker.handle, 10.0f, true);
  EXPECT_EQ(victim.member->FriendlyFireCount(attacker.handle), 3.0f);
  EXPECT_TRUE(vazodo->IsAggressor(attacker.handle));
  EXPECT_TRUE(independent->IsAggressor(attacker.handle));        // the friendly contact's faction learns it too
  EXPECT_TRUE(victim.member->HostileObjects().handles.empty());  // friendly fire declares nothing
  // The aggressor now reads as hostile to every member of the faction.
  Ship other = MakeShip("Vazodo");
  // This ship was never hit and has no hostile object of its own. The -100 comes from the
  // aggressor entry of its faction and overrides the 50 that Independent would otherwise get.
  EXPECT_EQ(other.member->RelationToObject(attacker.handle).Value(), -100.0f);
  // Decay: the first at 1 s, then every 0.5 s, multiplying by 0.5 until
  // the count is below 0.1.
  victim.member->Tick(0.5f);
  // Half a second is short of the first decay at 1 s, so the count is still 3. The next tick
  // reaches 1 s and halves it to 1.5.
  EXPECT_EQ(victim.member->FriendlyFireCount(attacker.handle), 3.0f);
  victim.member->Tick(0.5f);
  EXPECT_EQ(victim.member->FriendlyFireCount(attacker.handle), 1.5f);
  // The last step would give 0.1875 * 0.5 = 0.09375, which is below 0.1 and is dropped to 0.
  // Halving is exact in binary floating point, so comparing with EXPECT_EQ is sound here.
  const float expected[] = {0.75f, 0.375f, 0.1875f, 0.0f};
  for (float value : expected) {
    victim.member->Tick(0.5f);
    EXPECT_EQ(victim.member->FriendlyFireCount(attacker.handle), value);
  }
  // A player's ship hitting a friend is ignored.
  attacker.ship->owned = true;
  victim.member->OnHostileAct(attacker.handle, 10.0f, true);
  EXPECT_EQ(victim.member->FriendlyFireCount(attacker.handle), 0.0f);
}

TEST_F(FactionMemberWorld, AHostileActMakesBothSidesHostileAndAWantedVictimKeepsItsFactionOut) {
  Ship victim = MakeShip("Vazodo");
  Ship attacker = MakeShip("Rivirerovi");
  // Rivirerovi is no friend of Vazodo, so a single act is enough: each ship lists the other, and
  // the attacker also lists the victim's faction, id 2.
  victim.member->ReportHostileAct(attacker.handle, 5.0f, true);
  EXPECT_TRUE(victim.member->HostileObjects().Contains(attacker.handle));
  EXPECT_TRUE(attacker.member->HostileObjects().Contains(victim.handle));
  EXPECT_EQ(attacker.member->HostileFactions(), (std::vector<FactionID>{2}));
  // Every member of the victim's faction is now hostile to the attacker.
  Ship sister = MakeShip("Vazodo");
  // The sister took no part in the fight. She reads as hostile through the attacker's list of
  // factions and not through its list of objects.
  EXPECT_EQ(attacker.member->RelationToObject(sister.handle).Value(), -100.0f);
  // A second act of the same attacker changes nothing.
  victim.member->OnHostileAct(attacker.handle, 5.0f, true);
  EXPECT_EQ(attacker.member->HostileFactions().size(), 1u);

  // A wanted member makes only itself hostile to its attacker.
  Ship wanted = MakeShip("Vazodo");
  // The bounty is set after the ship is live and still has its effect, because the law record is
  // read when the act happens.
  wanted.ship->bounty = 500;
  Ship second = MakeShip("Rivirerovi");
  wanted.member->OnHostileAct(second.handle, 5.0f, true);
  EXPECT_TRUE(second.member->HostileObjects().Contains(wanted.handle));
  EXPECT_TRUE(second.member->HostileFactions().empty());

  // A player's indirect hit on a ship it does not target is ignored; on
  // its target it counts.
  Ship player = MakeShip("Rivirerovi");
  player.ship->owned = true;
  Ship bystander = MakeShip("Vazodo");
  // The last argument is false for an indirect hit. The same call is repeated below with only the
  // target changed, which isolates that condition.
  bystander.member->OnHostileAct(player.handle, 5.0f, false);
  EXPECT_FALSE(bystander.member->HostileObjects().Contains(player.handle));
  player.ship->target = bystander.handle;
  bystander.member->OnHostileAct(player.handle, 5.0f, false);
  EXPECT_TRUE(bystander.member->HostileObjects().Contains(player.handle));
  // A ship whose control block carries the ignore flag takes no notice.
  Ship ignoring = MakeShip("Vazodo");
  ignoring.ship->identityFlag = true;
  ignoring.member->OnHostileAct(attacker.handle, 5.0f, true);
  EXPECT_TRUE(ignoring.member->HostileObjects().handles.empty());
}

TEST_F(FactionMemberWorld, ForgivingClearsBothSidesAndAsksTheSensorsAgain) {
  Ship victim = MakeShip("Vazodo");
  Ship attacker = MakeShip("Rivirerovi");
  victim.member->OnHostileAct(attacker.handle, 5.0f, true);
  ASSERT_TRUE(attacker.member->HostileObjects().Contains(victim.handle));
  // Forgiving removes the object and its faction from the attacker's lists. The victim's own list
  // still holds the attacker.
  attacker.member->ForgiveObject(victim.handle);
  EXPECT_FALSE(attacker.member->HostileObjects().Contains(victim.handle));
  EXPECT_TRUE(attacker.member->HostileFactions().empty());
  EXPECT_EQ(attacker.ship->reEvaluations, 1);
  victim.member->OnHostileAct(attacker.handle, 5.0f, true);  // already hostile: nothing new
  // The victim still counts the attacker as hostile, so the act above did not put the attacker's
  // entries back. They are declared by hand to give ForgiveAll something to clear on the other
  // side.
  attacker.member->DeclareHostile(victim.handle, 2);
  // This empties the victim's own list and also reaches into the attacker, whose entries for the
  // victim and for faction 2 disappear.
  victim.member->ForgiveAll();
  EXPECT_TRUE(victim.member->HostileObjects().handles.empty());
  EXPECT_FALSE(attacker.member->HostileObjects().Contains(victim.handle));
  EXPECT_TRUE(attacker.member->HostileFactions().empty());
  // The sensors are asked once for the whole call.
  EXPECT_EQ(victim.ship->reEvaluations, 1);
}

TEST_F(FactionMemberWorld, TheFactionChoiceIsMatchedByTextAndRefusesHostileFactions) {
  Ship ship = MakeShip("Vazodo");
  ship.member->SetFactionChoices({oStringA("Independent"), oStringA("Reveduze")});
  // The pick comes back as a text of its own.
  const std::string pick = "Independent";
  ship.member->ChooseFaction("Rivirerovi");  // not offered
  EXPECT_EQ(ship.member->GetFactionId(), 2u);
  // The temporary string lives to the end of the full expression, so the pointer is valid for the
  // duration of the call. A refused pick keeps the offers, otherwise the next choice could not
  // succeed.
  ship.member->ChooseFaction(std::string("Reveduze").c_str());  // offered, but hostile
  EXPECT_EQ(ship.member->GetFactionId(), 2u);
  ship.member->ChooseFaction(pick.c_str());
  EXPECT_EQ(ship.member->GetFactionId(), 4u);
  // An accepted pick uses up the offer.
  EXPECT_TRUE(ship.member->GetFactionChoices().empty());
  // A faction declared hostile leaves the choices.
  ship.member->SetFactionChoices({oStringA("Rivirerovi"), oStringA("Vazodo")});
  Ship enemy = MakeShip("Rivirerovi");
  // The faction passed here is id 1, Rivirerovi, so that name drops out of the two choices and
  // Vazodo stays.
  ship.member->DeclareHostile(enemy.handle, 1);
  EXPECT_EQ(ship.member->GetFactionChoices(), (std::vector<oStringA>{oStringA("Vazodo")}));
}

TEST_F(FactionMemberWorld, DeadHostileObjectsArePrunedEachSecond) {
  Ship ship = MakeShip("Vazodo");
  Ship doomed = MakeShip("Reveduze");
  ship.member->DeclareHostile(doomed.handle, kFactionIdNone);
  doomed.handle.KillObject(0);
  PassUntil([&] { return !doomed.handle.IsGoingLiveOrLater(); });
  // Pruning runs on a timer of one second. After 0.5 s the dead handle is still listed, and the
  // second tick completes the second and removes it.
  ship.member->Tick(0.5f);
  EXPECT_TRUE(ship.member->HostileObjects().Contains(doomed.handle));
  ship.member->Tick(0.5f);
  EXPECT_FALSE(ship.member->HostileObjects().Contains(doomed.handle));
}

// --- Wire forms -----------------------------------------------------------------

class MemberStream final : public oBitStream, public IStreamErrorSink {
 public:
  // This constructor writes into a field that the caller owns; the other one reads from finished
  // words and stops at the given number of bits. Both supply the same stream info, so the two ends
  // agree on how handles are coded.
  MemberStream(oBitField& field, oNetObjectContext* context) : oBitStream(field, 0) {
    info_.context = context;
    info_.fullIds = true;
  }
  MemberStream(uint32_t* words, uint32_t bits, oNetObjectContext* context) : oBitStream(words, bits) {
    info_.context = context;
    info_.fullIds = true;
  }
  // The stream is asked for its object context and its error sink through this lookup, and other
  // ids go to the base class. The sink is cast to its own base before it becomes a void pointer,
  // because its address differs from that of the stream.
  void* FindInterface(InterfaceId id) override {
    if (id == InterfaceIdOf<ReplicationStreamInfo>()) return &info_;
    if (id == InterfaceIdOf<IStreamErrorSink>()) return static_cast<IStreamErrorSink*>(this);
    return oBitStream::FindInterface(id);
  }
  void ReportError(const oStringA& message) override { errors.push_back(message.Text()); }
  std::vector<std::string> errors;

 private:
  ReplicationStreamInfo info_;
};

TEST_F(FactionMemberWorld, TheHostileListsTravelWholeAndCountsThatCannotFitAreRefused) {
  // Records of another machine's objects (local-only ids do not travel).
  const GameObjectHandle a = context_->FindOrCreateRecord(0x0000000500000009ull, false);
  const GameObjectHandle b = context_->FindOrCreateRecord(0x000000050000000Aull, false);
  FactionHandleSet set;
  set.Insert(a);
  set.Insert(b);
  // The values cover a small id, one with the top bit set and one just beyond 32 bits, so a path
  // that cuts ids to 32 bits or treats them as signed would show up.
  const std::vector<uint64_t> ids = {2, 0xFFFFFFFFFFFFFFFEull, 75000000001ull};
  oBitField field;
  MemberStream out(field, context_.get());
  WriteFactionHandleSet(out, set);
  WriteFactionIdArray(out, ids);
  const uint32_t bits = out.Position();
  std::vector<uint32_t> words(field.Words(), field.Words() + field.WordCount());
  // A spare zero word follows the data. The reader is still limited by bits, so it does not count
  // as content.
  words.push_back(0);

  MemberStream in(words.data(), bits, context_.get());
  FactionHandleSet readSet;
  readSet.Insert(GameObjectHandle());  // emptied and refilled
  std::vector<uint64_t> readIds = {9};
  ASSERT_TRUE(ReadFactionHandleSet(in, readSet));
  ASSERT_TRUE(ReadFactionIdArray(in, readIds));
  EXPECT_TRUE(readSet.SameAs(set));
  EXPECT_EQ(readIds, ids);
  // The reader must use exactly the bits that were written. A remainder would shift whatever
  // follows in a real stream.
  EXPECT_EQ(in.Position(), bits);

  // Counts the bits left cannot hold, or above 1024, leave the member as
  // it was.
  const struct {
    uint32_t count;
    uint32_t extraWords;
  } cases[] = {{3, 4}, {1025, 1025 * 2 + 2}, {0x7FFFFFFFu, 4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.count);
    oBitField badField;
    MemberStream bad(badField, context_.get());
    bad.SetPendingWidth(0).ApplyFlag(oBitStream::kCompact);
    bad.WriteUInt32(c.count);
    for (uint32_t i = 0; i < c.extraWords; ++i) bad.WriteUInt32(0);
    const uint32_t badBits = bad.Position();
    std::vector<uint32_t> badWords(badField.Words(), badField.Words() + badField.WordCount());
    badWords.push_back(0);
    // The cut leaves at most 160 bits, enough for a 32-bit count and two ids of 64 bits. Three ids
    // alone need 192, so each case is refused.
    MemberStream readIdsBack(badWords.data(), std::min(badBits, 32u + 64u * 2u), context_.get());
    std::vector<uint64_t> kept = {7};
    EXPECT_FALSE(ReadFactionIdArray(readIdsBack, kept));
    EXPECT_EQ(kept, (std::vector<uint64_t>{7}));
    EXPECT_EQ(readIdsBack.errors.size(), 1u);
    if (c.count <= kFactionMemberMaxEntries) continue;  // a handle can take a single bit
    // The set gets the uncut stream. For 1025 there is plenty of data, so the refusal can only
    // come from the limit on entries.
    MemberStream readSetBack(badWords.data(), badBits, context_.get());
    FactionHandleSet keptSet;
    keptSet.Insert(a);
    EXPECT_FALSE(ReadFactionHandleSet(readSetBack, keptSet));
    EXPECT_TRUE(keptSet.Contains(a));
  }
}

// --- The assignment activities and the customisation step ------------------------

// The host of the activities: its place, the location's players and
// description, the registry and the host's parameters.
class ActivityHost final : public IActivityOwner,
                           public ILocation,
                           public ISpaceLocationAdmin,
                           public ILocationInformation {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // The pointer is converted to the requested interface before it becomes a void pointer, since
  // each base has its own address within the host. The const_cast is needed because the lookup is
  // const while the interfaces are handed out as mutable.
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<ILocation>()) return static_cast<ILocation*>(const_cast<ActivityHost*>(this));
    if (id == InterfaceIdFor<ISpaceLocationAdmin>())
      return static_cast<ISpaceLocationAdmin*>(const_cast<ActivityHost*>(this));
    if (id == InterfaceIdFor<ILocationInformation>())
      return static_cast<ILocationInformation*>(const_cast<ActivityHost*>(this));
    if (id == InterfaceIdFor<IFactionRegistry>()) return registry;
    if (id == InterfaceIdFor<GenericParamTable>()) return const_cast<GenericParamTable*>(&params);
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return span; }
  // ILocation: the host sits at the origin.
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  // ISpaceLocationAdmin.
  void GetPlayers(std::vector<LocationPlayerEntry>& out) const override {
    // The counter shows from outside how often an activity looked for players. It is mutable
    // because the query is const.
    examinations++;
    out = players;
  }
  // ILocationInformation.
  const std::vector<oStringA>* GetFirstMarketExports() const override { return nullptr; }
  const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const override { return nullptr; }
  oStringA GetMinorFactionState() const override { return oStringA(); }
  bool IsDescribed() const override { return described; }
  // Kind 4 is the one that the state word civilwar leads to in these tests. Other kinds give an
  // empty list, which is how a state without factions is produced.
  std::vector<uint64_t> GetMinorFactionIdsOfKind(uint32_t kind) const override {
    return kind == 4 ? civilWar : std::vector<uint64_t>();
  }

  IFactionRegistry* registry = nullptr;
  GenericParamTable params;
  ActivityDataSpan span;
  std::vector<LocationPlayerEntry> players;
  mutable int examinations = 0;
  bool described = true;
  std::vector<uint64_t> civilWar;
};

// Parameter blocks are arrays of 32-bit words, so a float goes in by its bit pattern. Copying the
// bytes avoids reading a float through a pointer of another type.
uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}

class FactionActivityWorld : public FactionMemberWorld {
 protected:
  void SetUp() override {
    // The symbol table is acquired before the base world starts and released after it has stopped,
    // so it covers the whole life of the objects. The data block comes after the base SetUp
    // because it needs the arena.
    oSymbolTable::Acquire();
    FactionMemberWorld::SetUp();
    data_ = std::make_unique<ArenaDataBlock>();
    host_.span = data_->Span();
    host_.registry = &registry_;
  }
  void TearDown() override {
    FactionMemberWorld::TearDown();
    oSymbolTable::ReleaseGlobal();
  }
  // host_ is a fixture member and outlives TearDown, so its parameters and the data block have to
  // be given up here, while the arena still runs.
  void BeforeArenaStops() override {
    host_.params.Remove("Faction0");
    host_.params.Remove("Faction1");
    data_.reset();
  }
  LocationPlayerEntry Player(const Ship& ship, float distance) {
    return {ship.handle, ship.handle, oVector4(distance, 0.0f, 0.0f, 0.0f)};
  }
  // This hides the data_ of the base fixture, which has another type. The base SetUp still uses
  // its own record for the ship prototype.
  std::unique_ptr<ArenaDataBlock> data_;
  ActivityHost host_;
};

TEST_F(FactionActivityWorld, PlayersInRangeJoinTheFactionEveryPeriodAndGetTheLawBackWhenTheyLeave) {
  Ship player = MakeShip("Vazodo");
  host_.players = {Player(player, 50.0f)};
  const uint32_t* block =
      data_->Words({0, data_->Text("Independent"), Bits(100.0f), Bits(2.0f), 1});  // range 100, period 2 s, law flag
  AddNearbyPlayerToFaction activity(&host_, block, 5);
  activity.StartAll();
  // Period 2 s at 0.5 s a frame: the players are examined on the fourth
  // update and then every fourth.
  for (int frame = 1; frame <= 8; ++frame) {
    activity.Tick(0.5f);
    // The integer division gives the expected count: 0 for frames 1 to 3, 1 for frames 4 to 7 and
    // 2 for frame 8.
    EXPECT_EQ(host_.examinations, frame / 4) << frame;
  }
  EXPECT_EQ(activity.CurrentPlayer(), player.handle);
  EXPECT_EQ(player.member->GetFactionId(), 4u);
  // The player was examined twice but the law was switched off once, so a player who is already
  // the current one is not assigned again.
  EXPECT_EQ(player.ship->lawEnforced, (std::vector<bool>{false}));
  // Out of range: the law comes back and the player is cleared; back in
  // range it is assigned again.
  player.member->SetFactionByName("Vazodo");
  // A distance equal to the range of 100 is already outside. Four ticks of 0.5 s then make up one
  // period.
  host_.players = {Player(player, 100.0f)};
  for (int i = 0; i < 4; ++i) activity.Tick(0.5f);
  EXPECT_FALSE(activity.CurrentPlayer().IsSet());
  EXPECT_EQ(player.ship->lawEnforced, (std::vector<bool>{false, true}));
  host_.players = {Player(player, 10.0f)};
  for (int i = 0; i < 4; ++i) activity.Tick(0.5f);
  EXPECT_EQ(player.member->GetFactionId(), 4u);
  // The player is still in range at this point, so stopping must restore the law itself; no later
  // examination would do it.
  activity.StopAll();
  EXPECT_EQ(player.ship->lawEnforced, (std::vector<bool>{false, true, false, true}));
  EXPECT_FALSE(activity.CurrentPlayer().IsSet());
}

TEST_F(FactionActivityWorld, TheChoiceComesFromBothHostFactionsOrTheStateOrTheList) {
  registry_.AddOrUpdateServerFaction(oStringA("North Union"), 11, 0, 2, 0.5f, 0, oStringA(), 4, oStringA());
  registry_.AddOrUpdateServerFaction(oStringA("South Front"), 12, 0, 4, 0.5f, 0, oStringA(), 4, oStringA());
  host_.civilWar = {11, 12};
  Ship player = MakeShip("Vazodo");
  host_.players = {Player(player, 5.0f)};
  // Nobody is unknown to the registry and falls out of the list, and vazodo comes back in the
  // registry's spelling. Three names thus yield two choices.
  const uint32_t names[] = {data_->Text("vazodo"), data_->Text("Nobody"), data_->Text("Reveduze")};
  // The block refers to the table of names by its offset in the arena, so the pointer returned by
  // Words is converted first.
  const uint32_t table = ResourceArena::Get()->OffsetOf(data_->Words({names[0], names[1], names[2]}));
  struct Case {
    const char* what;
    bool faction0, faction1;
    const char* state;
    std::vector<oStringA> choices;
  } cases[] = {
      {"both host factions", true, true, "civilwar", {oStringA("Rivirerovi"), oStringA("Independent")}},
      {"Faction0 alone: the state", true, false, "civilwar", {oStringA("North Union"), oStringA("South Front")}},
      {"no state: the known names of the list", false, false, nullptr, {oStringA("Vazodo"), oStringA("Reveduze")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Both parameters are removed for each case, as the host is shared and an entry of the case
    // before would change the outcome.
    host_.params.Remove("Faction0");
    host_.params.Remove("Faction1");
    // The value 1 is Rivirerovi and the 4 below is Independent. With just one of the two set, the
    // activity passes over it and goes by the state.
    if (c.faction0) *host_.params.GetOrInsert<ParamUInt64>("Faction0", 0) = 1;
    if (c.faction1) *host_.params.GetOrInsert<ParamUInt64>("Faction1", 0) = 4;
    // In order, the words after the first are the table's offset, its length 3, the state text or
    // 0, the range of 10 and the period of 1 s.
    const uint32_t* block =
        data_->Words({0, table, 3, c.state != nullptr ? data_->Text(c.state) : 0, Bits(10.0f), Bits(1.0f)});
    NearbyPlayerFactionChoice activity(&host_, block, 6);
    activity.StartAll();
    host_.described = false;
    activity.Tick(0.5f);
    EXPECT_FALSE(activity.IsPrepared());  // waits for the description
    host_.described = true;
    // The period starts with the preparation. The 0.5 s spent waiting does not count, so this tick
    // brings it to 0.5 s and the next to 1 s, when the offer is made.
    activity.Tick(0.5f);
    ASSERT_TRUE(activity.IsPrepared());
    EXPECT_EQ(activity.Choices(), c.choices);
    EXPECT_TRUE(player.member->GetFactionChoices().empty());  // the period has not run out
    activity.Tick(0.5f);
    EXPECT_EQ(player.member->GetFactionChoices(), c.choices);  // offered once in range
    // The offer is taken away by hand while the player stays in range. A further full period then
    // brings no second one.
    player.member->SetFactionChoices({});
    activity.Tick(1.0f);
    EXPECT_TRUE(player.member->GetFactionChoices().empty());  // one offer while the flag is set
    activity.StopAll();
  }
}

// A resolver for the customisation step: the host's own parameters, then
// its ancestors' description and registry.
class StepHost final : public ServiceResolver {
 public:
  const ServiceFinder* OwnRegistry() override { return &own; }
  const ServiceEnumerator* OwnEnumerator() override { return &own; }
  const ServiceFinder* ParentsFinder() override { return &parents; }
  // The global finder is the same registry as the parents', so the step finds its services by
  // either way. The own registry stays separate and is empty until a test fills it.
  const ServiceFinder* GlobalFinder() override { return &parents; }
  ServiceRegistry own;
  ServiceRegistry parents;
};

TEST_F(FactionActivityWorld, TheCustomisationStepPicksByNameOrByIndexAndMarksWarZones) {
  registry_.AddOrUpdateServerFaction(oStringA("North Union"), 11, 0, 2, 0.5f, 0, oStringA(), 4, oStringA());
  registry_.AddOrUpdateServerFaction(oStringA("South Front"), 12, 0, 4, 0.5f, 0, oStringA(), 4, oStringA());
  host_.civilWar = {11, 12};
  StepHost step;
  step.parents.Register(InterfaceIdFor<ILocationInformation>(), static_cast<ILocationInformation*>(&host_));
  step.parents.Register(InterfaceIdFor<IFactionRegistry>(), static_cast<IFactionRegistry*>(&registry_));
  FactionCustomisationStep handler;
  // A name decides alone and sets no warzone mark, even with a state given. Otherwise the index
  // selects from the state's factions {11, 12}: index 1 gives 12 and the mark, while index 2 is
  // past the end and gives neither.
  const struct {
    const char* what;
    const char* name;
    const char* state;
    uint32_t index;
    FactionID faction;
    bool warzone;
  } cases[] = {
      {"by name", "Reveduze", "civilwar", 0, 3, false},
      {"index 1 of the civil war", nullptr, "civilwar", 1, 12, true},
      {"an index past the candidates", nullptr, "civilwar", 2, kFactionIdNone, false},
      {"no state word", nullptr, nullptr, 0, kFactionIdNone, false},
      {"a state without factions", nullptr, "boom", 0, kFactionIdNone, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The ship starts without a faction, so an id found afterwards was set by the step.
    Ship ship = MakeShip(nullptr);
    const FactionCustomisationData data{0, c.name != nullptr ? data_->Text(c.name) : 0,
                                        c.state != nullptr ? data_->Text(c.state) : 0, c.index};
    // Finding no faction is not a failure: Apply returns true for each of these cases and leaves
    // the ship as it was.
    EXPECT_TRUE(handler.Apply(&step, ship.handle, &data, sizeof data));
    EXPECT_EQ(ship.member->GetFactionId(), c.faction);
    const ParamValueRef warzone = ship.ship->params.Get("CustomiseFaction:Warzone");
    EXPECT_EQ(warzone && *PayloadOf<ParamInt32>(warzone.Get()) == 1, c.warzone);
  }
  // The size of 8 is what is refused here; the array merely supplies an address to pass.
  EXPECT_FALSE(handler.Apply(&step, GameObjectHandle(), cases, 8));  // a record too short
  // The host's parameters give the candidates when present: Faction0 alone.
  GenericParamTable params;
  *params.GetOrInsert<ParamUInt64>("Faction0", 0) = 2;
  // The parameters are registered after the loop, so the cases above ran without them and had to
  // use the state.
  step.own.Register(InterfaceIdFor<GenericParamTable>(), &params);
  Ship ship = MakeShip(nullptr);
  const FactionCustomisationData first{0, 0, data_->Text("war"), 0};
  CustomiseFaction(&step, ship.handle, first);
  // Id 2 is not among the host's civil war factions {11, 12}, so it came from Faction0. Unlike the
  // activity, the step accepts that one parameter alone.
  EXPECT_EQ(ship.member->GetFactionId(), 2u);
  EXPECT_TRUE(ship.ship->params.Get("CustomiseFaction:Warzone"));
  params.Remove("Faction0");
}

}  // namespace
