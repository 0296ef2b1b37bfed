// The crime and law component in a small location: offences by a computer
// ship and by a player's (fines, bounties, tokens, the AI and the
// responders), laws that are all zero, a war zone, the message suffixes
// and kinds out of range, docking offences, the fire cooldowns, the
// no-fire zones (radius boundary, overlapping zones, held-back messages),
// assaults and murders, and the scan record queue.
#include "game/law/crime_and_law_component.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity_owner.h"
#include "engine/net/transport.h"
#include "engine/objects/generic_param_table.h"
#include "engine/replication/net_object_record.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/factions/faction_registry.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/cockpit_messages.h"
#include "game/interfaces/faction_member.h"
#include "game/interfaces/law_services.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/ship_destroyed.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/stats_group.h"
#include "game/kinematics/deeds.h"
#include "game/law/crime_prototype_data.h"
#include "game/law/law_module.h"
#include "game/law/law_registry_component.h"
#include "game/law/no_fire_zone_component.h"
#include "game/law/ship_scan.h"
#include "game/law/warzone_activity.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/law/crime_data_layout.h"

namespace {

// Two different ids, so a recorded crime shows which of them was charged: the commander's lines
// read "12 21", the jurisdiction as the faction and the controlling one as the minor faction.
constexpr uint64_t kJurisdiction = 12;
constexpr uint64_t kControlling = 21;

// The location's description: laws, the jurisdiction and the war-zone flag.
class LawPlace final : public ComponentBase, public ILocationInformation {
 public:
  LawPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    // Each penalty is {fine, bounty}. Kinds not listed here keep the default penalty of {0, 0},
    // and the tests lean on that: piracy and generic offences are used as the kinds without a
    // penalty. Giving one of them a fine or a bounty would change what the AI, the commander and
    // the responders are expected to hear.
    laws[CrimeType_Assault] = {0, 200};
    laws[CrimeType_Murder] = {500, 1000};
    laws[CrimeType_FireInNoFireZone] = {400, 0};
    laws[CrimeType_FireInStation] = {100, 300};
    laws[CrimeType_DockingMinorBlockingAirlock] = {50, 0};
    laws[CrimeType_DockingMajorBlockingAirlock] = {250, 0};
    laws[CrimeType_DumpingNearStation] = {75, 0};
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocationInformation>(registry, this, clearing);
  }
  const std::vector<oStringA>* GetFirstMarketExports() const override { return nullptr; }
  const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const override { return nullptr; }
  oStringA GetMinorFactionState() const override { return oStringA(); }
  bool IsDescribed() const override { return true; }
  uint64_t GetCurrentFactionKey() const override { return kJurisdiction; }
  uint64_t GetControllingFactionId() const override { return kControlling; }
  // A kind outside the table gets an empty penalty rather than a read past the array, so callers
  // may pass any number.
  CrimePenalty GetLaw(int32_t kind) const override {
    return kind >= 0 && kind < static_cast<int32_t>(kLawKindCount) ? laws[kind] : CrimePenalty();
  }
  // True only when every kind has neither fine nor bounty. The auto-bounty test clears the whole
  // table to reach this state; a single remaining fine would make the place lawful again.
  bool HasNoLaws() const override {
    for (const CrimePenalty& law : laws) {
      if (law.fine != 0 || law.bounty != 0) return false;
    }
    return true;
  }
  bool AreCrimesSuspended() const override { return suspended; }
  void SetCrimesSuspended(bool value) override { suspended = value; }

  CrimePenalty laws[kLawKindCount];
  bool suspended = false;
};

// A responder that records what it is told.
class Responder final : public ComponentBase, public ICrimeResponder {
 public:
  Responder(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICrimeResponder>(registry, this, clearing);
  }
  // Both lists grow together, so the entry at one index in heard and in offenders belongs to the
  // same report. Tests read the size of heard as the number of alarms raised.
  void OnCrime(int32_t type, const GameObjectHandle& offender) override {
    heard.push_back(type);
    offenders.push_back(offender);
  }
  std::vector<int32_t> heard;
  std::vector<GameObjectHandle> offenders;
};

// The ship around its crime component: control block, position, cockpit
// messages, the AI's ear, comms, the station interior, combat awareness
// and the killer record.
class LawShip final : public ComponentBase,
                      public IShipControl,
                      public ILocation,
                      public ICockpitMessages,
                      public IAICrimeListener,
                      public IStationComms,
                      public IStationInterior,
                      public ICombatAwareness,
                      public ISpaceShip {
 public:
  // Starts as a ship without an owner, which the tests treat as a computer ship. MakeShip sets
  // owned again from the pilot handle before the object goes live.
  LawShip(GameObject* owner, const void* data) : ComponentBase(owner, data) { owned = false; }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ICockpitMessages>(registry, this, clearing);
    RegisterInterface<IAICrimeListener>(registry, this, clearing);
    RegisterInterface<IStationComms>(registry, this, clearing);
    RegisterInterface<IStationInterior>(registry, this, clearing);
    RegisterInterface<ICombatAwareness>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    // The parameter table is offered as an interface of its own, so that values a test writes into
    // params before activation, such as the pilot's skill, can be found through the ship object.
    RegisterInterface<GenericParamTable>(registry, &params, clearing);
  }
  bool IsFlownByLocalPlayer() const override { return localPlayer; }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    // Ships and stations are placed along x alone, so the distance between two of them is simply
    // the difference of their position values: 1500 and 900 lie 600 apart.
    out->translation = oVector4(position, 0.0f, 0.0f, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  void ShowMessage(int32_t kind, const oStringA& text) override {
    // Kind and text are joined into one string, as in "1 $INFO_earned_...", so a single comparison
    // checks both along with the order of the messages.
    messages.push_back(std::to_string(kind) + " " + text.Text());
  }
  void OnOffence(int32_t type, const GameObjectHandle&, uint32_t bounty) override {
    // Written as type/bounty, for example "0/200" for an assault that leaves the ship with a
    // bounty of 200.
    aiTold.push_back(std::to_string(type) + "/" + std::to_string(bounty));
  }
  void SendMessage(const GameObjectHandle&, int32_t, const oStringA&, const GameObjectHandle&) override {}
  void SendNotice(const GameObjectHandle& sender, int32_t kind, const oStringA& text,
                  const GameObjectHandle&) override {
    notices.push_back(std::to_string(kind) + " " + text.Text());
    // Kept in step with notices, so the last sender is the station that the last notice was sent
    // for.
    noticeSenders.push_back(sender);
  }
  bool IsInStrictNoFireZone() const override { return inStation; }
  bool SuppressesZoneMessages() const override { return quiet; }
  GameObjectHandle GetTarget() const override { return target; }
  int32_t GetThreatLevel(const GameObjectHandle&) const override { return threat; }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  GameObjectHandle GetKillerShip() const override { return killer; }

  bool localPlayer = false;
  float position = 0.0f;
  std::vector<std::string> messages;
  std::vector<std::string> aiTold;
  std::vector<std::string> notices;
  std::vector<GameObjectHandle> noticeSenders;
  bool inStation = false;
  bool quiet = false;
  GameObjectHandle target;
  int32_t threat = 0;
  GameObjectHandle killer;
  GenericParamTable params;
};

// A commander: records the crimes reported, keeps one bounty map and
// counts its "CharacterStats".
class Commander final : public ComponentBase, public IPlayerCharacter, public ICharacterStats {
 public:
  Commander(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
    RegisterInterface<ICharacterStats>(registry, this, clearing);
  }
  // Looks the counter up without creating it, so asking for a count that was never touched gives 0
  // and leaves the map as it was. CountRef, in contrast, inserts a zero entry and hands out a
  // pointer for the caller to increase; map entries stay where they are when others are added, so
  // that pointer remains valid.
  int32_t GetCount(uint32_t index) const override {
    const auto found = counts.find(index);
    return found != counts.end() ? found->second : 0;
  }
  float GetTime(uint32_t) const override { return 0.0f; }
  int32_t* CountRef(uint32_t index) override { return &counts[index]; }
  float* TimeRef(uint32_t) override { return nullptr; }
  std::map<uint32_t, int32_t> counts;
  void CommitCrime(const oStringA& crimeType, uint32_t fine, uint32_t bounty, uint64_t factionId,
                   uint64_t minorFactionId, uint64_t victimFactionId) override {
    // The victim's faction is printed as a signed number so that an id with all bits set reads as
    // -1 instead of a twenty-digit value. The order of the fields is type, fine, bounty, faction,
    // minor faction, victim's faction.
    crimes.push_back(std::string(crimeType.Text()) + " " + std::to_string(fine) + " " + std::to_string(bounty) + " " +
                     std::to_string(factionId) + " " + std::to_string(minorFactionId) + " " +
                     std::to_string(static_cast<int64_t>(victimFactionId)));
    // A crime with a fine alone still creates an entry for the faction here, with a bounty of 0.
    // CollectWantedFactions would therefore list that faction too; a sum over the map is not
    // affected.
    bounties[factionId] += bounty;
  }
  void AddBountyAndFine(uint64_t factionId, uint32_t fine, uint32_t bounty) override {
    added.push_back(std::to_string(factionId) + " " + std::to_string(fine) + " " + std::to_string(bounty));
    bounties[factionId] += bounty;
  }
  // One map serves every query, so the flag makes no difference to the answer. An unknown faction
  // gives 0 without being added to the map.
  uint32_t GetBounty(uint64_t factionId, bool) const override {
    const auto found = bounties.find(factionId);
    return found != bounties.end() ? found->second : 0;
  }
  uint64_t GetTotalBounty() const override {
    uint64_t total = 0;
    for (const auto& entry : bounties) total += entry.second;
    return total;
  }
  void CollectWantedFactions(std::vector<uint64_t>& ids) const override {
    for (const auto& entry : bounties) ids.push_back(entry.first);
  }
  std::vector<std::string> crimes;
  std::vector<std::string> added;
  std::map<uint64_t, uint32_t> bounties;
};

// Handed to the component as raw bytes together with its size, so the order and width of the
// fields are part of the format: the law flag lies at byte 8 and the cooldown at byte 12. The
// cooldown of 5 seconds is what the station-fire test counts against.
struct LawData {
  uint32_t unused[2] = {0, 0};
  uint32_t lawEnforced = 1;
  float cooldown = 5.0f;
};

// Raw bytes for the zone component, with the radius at byte 8. The zone test places its ships just
// at and just inside this 1000.
struct ZoneData {
  uint32_t unused[2] = {0, 0};
  float radius = 1000.0f;
};

// Builds one live location holding the law registry, plus prototypes for ships, stations and
// pilots. Tests make ships and stations as children of that location, cause offences through the
// ship's law component, and then read what the recording components of this document were told.
// Locals and members hold plain pointers into live objects, so they may be used only until the
// objects are killed in TearDown.
class CrimeAndLawWorld : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    // The order matters: the symbol table and the base world come first, then the component
    // module, because the prototypes below look its components up by key. The faction registry is
    // registered before any object goes live, and the location is made before anything that is
    // parented to it.
    oSymbolTable::Acquire();
    ObjectWorld::SetUp();
    RegisterCrimeModule();
    const char* const names[] = {"Rivirerovi", "Vazodo", "Reveduze"};
    // Ids count from 1, so Rivirerovi is 1, Vazodo is 2 and Reveduze is 3. The tests for fixed and
    // automatic bounties rely on these numbers.
    for (uint32_t i = 0; i < 3; ++i) factions_.AddResourceFaction(i + 1, oStringA(names[i]), oStringA(names[i]), true);
    global_.Register(InterfaceIdFor<IFactionRegistry>(), static_cast<IFactionRegistry*>(&factions_));
    place_ = AddPrototype("Place", {"LawPlace"});
    ASSERT_TRUE(place_->AddComponentByKey(LawRegistryComponent::kClassKey, nullptr, 0));
    ship_ = AddPrototype("Ship", {"LawShip"});
    ASSERT_TRUE(ship_->AddComponentByKey(CrimeAndLawComponent::kClassKey, &lawData_, sizeof lawData_));
    // A station reuses LawShip for its position and adds a responder and a no-fire zone. Each
    // station made for its responder therefore also brings a zone around it.
    station_ = AddPrototype("Station", {"LawShip", "Responder"});
    ASSERT_TRUE(station_->AddComponentByKey(NoFireZoneComponent::kClassKey, &zoneData_, sizeof zoneData_));
    pilot_ = AddPrototype("Pilot", {"Commander"});
    location_ = MakeLive(*place_, GameObjectHandle());
    // The pointer is cast to the interface it was looked up as and only then down to the class.
    // With several base classes an interface part need not start at the address of the whole
    // object, so going straight to the class could give a wrong address.
    locationInfo_ = static_cast<LawPlace*>(
        static_cast<ILocationInformation*>(Object(location_)->QueryInterface(InterfaceIdFor<ILocationInformation>())));
    registry_ = static_cast<LawRegistryComponent*>(
        static_cast<ILawRegistry*>(Object(location_)->QueryInterface(InterfaceIdFor<ILawRegistry>())));
  }
  void TearDown() override {
    // Killed in the reverse of the order of creation, so that ships and stations go before the
    // location they are children of. Killing is not immediate, hence the wait for an object count
    // of 0 before the world, the module and the symbol table are taken down, in the reverse of
    // SetUp.
    for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) it->KillObject(0);
    PassUntil([&] { return system_->ObjectCount() == 0; });
    objects_.clear();
    ObjectWorld::TearDown();
    UnregisterCrimeModule();
    oSymbolTable::ReleaseGlobal();
  }
  // A component name that cannot be added fails the running test at once instead of surfacing
  // later as a missing interface. The fixture keeps the prototype; the caller gets a plain pointer
  // to it.
  ObjectPrototype* AddPrototype(const char* name, const std::vector<const char*>& components) {
    prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
    for (const char* component : components) EXPECT_TRUE(prototypes_.back()->AddComponent(component));
    return prototypes_.back().get();
  }
  static GameObject* Object(const GameObjectHandle& handle) { return GameObject::FromHandle(handle); }
  template <class I>
  static I* Query(const GameObjectHandle& handle) {
    // The result is used without a check by most tests, so ask only for interfaces that the
    // object's prototype provides.
    return static_cast<I*>(Object(handle)->QueryInterface(InterfaceIdFor<I>()));
  }
  GameObjectHandle MakeLive(const ObjectPrototype& prototype, const GameObjectHandle& parent,
                            const std::function<void(GameObject*)>& before = nullptr) {
    const GameObjectHandle handle = Create(prototype, parent);
    objects_.push_back(handle);
    // The hook runs after the object has been created but before it goes live. Whatever the
    // components read at activation, such as the pilot, the position, the skill or an automatic
    // bounty, has to be set here; setting it on the returned handle would be too late.
    if (before) before(Object(handle));
    Object(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    return handle;
  }
  struct Ship {
    GameObjectHandle handle;
    LawShip* ship = nullptr;
    CrimeAndLawComponent* law = nullptr;
  };
  // A ship of the location; with a pilot handle, flown by that pilot.
  Ship MakeShip(const GameObjectHandle& pilot = GameObjectHandle(), bool local = false,
                const std::function<void(LawShip*, ICrimeAndLaw*)>& before = nullptr) {
    Ship s;
    s.handle = MakeLive(*ship_, location_, [&](GameObject* object) {
      // The caller's hook runs first, and pilot, owned and localPlayer are written after it. A
      // hook that sets one of those three is overwritten, so pass them as arguments instead.
      if (before) {
        before(
            static_cast<LawShip*>(static_cast<IShipControl*>(object->QueryInterface(InterfaceIdFor<IShipControl>()))),
            static_cast<ICrimeAndLaw*>(object->QueryInterface(InterfaceIdFor<ICrimeAndLaw>())));
      }
      auto* ship =
          static_cast<LawShip*>(static_cast<IShipControl*>(object->QueryInterface(InterfaceIdFor<IShipControl>())));
      ship->pilot = pilot;
      // Ownership follows from the pilot handle: without one the ship counts as a computer ship
      // and keeps its bounties itself, with one they are the commander's.
      ship->owned = pilot.IsSet();
      ship->localPlayer = local;
    });
    s.ship = static_cast<LawShip*>(Query<IShipControl>(s.handle));
    s.law = static_cast<CrimeAndLawComponent*>(Query<ICrimeAndLaw>(s.handle));
    return s;
  }
  Responder* MakeResponder(GameObjectHandle* out = nullptr, float position = 0.0f) {
    const GameObjectHandle station = MakeLive(*station_, location_, [&](GameObject* object) {
      static_cast<LawShip*>(static_cast<IShipControl*>(object->QueryInterface(InterfaceIdFor<IShipControl>())))
          ->position = position;
    });
    // The station hears nothing until it is added to the location's registry, which is why this is
    // done by hand after it has gone live.
    registry_->AddResponder(station);
    if (out != nullptr) *out = station;
    return static_cast<Responder*>(Query<ICrimeResponder>(station));
  }
  // Runs the ship's frames (dt each) n times.
  static void Frames(CrimeAndLawComponent* law, int n, float dt) {
    // Time is handed to the component directly, so cooldowns and the zone check advance by exact
    // amounts and no test has to wait for a clock.
    for (int i = 0; i < n; ++i) law->Tick(dt);
  }

  FactionRegistry factions_;
  LawData lawData_;
  ZoneData zoneData_;
  ObjectPrototype* place_ = nullptr;
  ObjectPrototype* ship_ = nullptr;
  ObjectPrototype* station_ = nullptr;
  ObjectPrototype* pilot_ = nullptr;
  GameObjectHandle location_;
  LawPlace* locationInfo_ = nullptr;
  LawRegistryComponent* registry_ = nullptr;
  std::vector<GameObjectHandle> objects_;
  // These are constructed with the fixture, before SetUp runs, so the names are known by the time
  // AddPrototype uses them. The strings must match those given there.
  ComponentType<LawPlace> placeType_{"LawPlace", 2};
  ComponentType<LawShip> shipType_{"LawShip", 8};
  ComponentType<Responder> responderType_{"Responder", 4};
  ComponentType<Commander> commanderType_{"Commander", 2};
};

TEST(CrimeKinds, SuffixesHostilityAndTokensFollowTheKind) {
  struct Case {
    int32_t type;
    const char* name;
    const char* suffix;
    bool hostile;
  };
  const Case cases[] = {
      {CrimeType_Assault, "assault", "_for_assault", true},
      {CrimeType_DisobeyPolice, "disobeyPolice", "_for_disobaying_police", false},
      {CrimeType_DockingMinorBlockingAirlock, "dockingMinorBlockingAirlock", "_for_blocking_airlock", false},
      {CrimeType_DockingMajorBlockingAirlock, "dockingMajorBlockingAirlock", "_for_blocking_airlock", true},
      {CrimeType_DockingMajorTresspass, "dockingMajorTresspass", "_for_tresspass", true},
      {CrimeType_Generic, "generic", "", true},
      {16, "generic", "", true},
      {-1, "generic", "", true},
  };
  // Numbers outside the known kinds, here 16 and -1, must behave like the generic kind in all
  // three functions. Suffixes are compared letter for letter because they become part of the
  // message token, as in "$INFO_earned_fine" followed by "_for_fire_in_no_fire_zone".
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    EXPECT_STREQ(CrimeTypeName(c.type), c.name);
    EXPECT_STREQ(CrimeAndLawComponent::MessageSuffix(c.type), c.suffix);
    EXPECT_EQ(CrimeAndLawComponent::IsHostileKind(c.type), c.hostile);
  }
  // A fine alone gives the fine form; a bounty always the bounty form.
  EXPECT_STREQ(CrimeAndLawComponent::EarnedToken(CrimeType_FireInNoFireZone, 400, 0, oStringA()).Text(),
               "$INFO_earned_fine_for_fire_in_no_fire_zone:#amount=400;");
  // With both penalties present the token carries the bounty of 200, and the fine of 50 does not
  // appear in it. The victim is a field of its own before the amount; with an empty name, as in
  // the check above, that field is left out.
  EXPECT_STREQ(CrimeAndLawComponent::EarnedToken(CrimeType_Assault, 50, 200, oStringA("Jo")).Text(),
               "$INFO_earned_bounty_for_assault:#victim=Jo:#amount=200;");
}

// Two rules run side by side. The responders are called when the kind is hostile or a bounty was
// earned; the AI is told when there is any penalty at all. So a fine for firing in the zone
// reaches the AI alone, while a generic offence without a penalty reaches the responders alone.
TEST_F(CrimeAndLawWorld, AComputerShipKeepsItsBountiesAndTheRespondersHearHostileOrBountiedOffences) {
  Responder* responder = MakeResponder();
  Ship ship = MakeShip();
  struct Case {
    int32_t type;
    uint32_t bountyAfter;  // the jurisdiction's, summed
    bool responders;
    bool ai;
  };
  const Case cases[] = {
      {CrimeType_Assault, 200, true, true},            // bounty, hostile
      {CrimeType_FireInNoFireZone, 200, false, true},  // fine only: no map entry, not hostile
      {CrimeType_Piracy, 200, false, false},           // {0, 0}: no penalty, not hostile
      {CrimeType_Generic, 200, true, false},           // penalty {0, 0}, hostile
      {CrimeType_Assault, 400, true, true},            // the sum of both bounties
      {42, 400, true, false},                          // out of range: generic
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    // Both lists are emptied for each case, but the bounty is not, so the expected bounty is a
    // running sum: 200 after the first assault and 400 after the second.
    responder->heard.clear();
    ship.ship->aiTold.clear();
    ship.law->CommitCrime(c.type, GameObjectHandle(), oStringA());
    EXPECT_EQ(ship.law->GetBountyForFaction(kJurisdiction), c.bountyAfter);
    EXPECT_EQ(responder->heard.size(), c.responders ? 1u : 0u);
    EXPECT_EQ(ship.ship->aiTold.size(), c.ai ? 1u : 0u);
  }
  EXPECT_EQ(ship.law->GetLocalBounty(), 400u);
  EXPECT_EQ(ship.law->GetTotalBounty(), 400u);
  EXPECT_TRUE(ship.law->IsWanted());
  EXPECT_EQ(ship.ship->messages.size(), 0u);  // no pilot: nobody is told
  ship.law->AddBountyForFaction(7, 30);
  // The list starts with 7 already in it. The ship has bounties with 7 and 12, and the result
  // holds each once, so the call adds the missing factions to the caller's list and makes no
  // duplicates.
  std::vector<uint64_t> factions{7};
  ship.law->ListBountyFactions(factions);
  EXPECT_EQ(factions, (std::vector<uint64_t>{7, kJurisdiction}));
  EXPECT_EQ(ship.law->GetTotalBounty(), 430u);
}

TEST_F(CrimeAndLawWorld, APlayersCrimesGoToTheCommanderWithTheTokenAndTheJurisdictionsBounty) {
  const GameObjectHandle pilot = MakeLive(*pilot_, GameObjectHandle());
  auto* commander = static_cast<Commander*>(Query<IPlayerCharacter>(pilot));
  Ship ship = MakeShip(pilot, true);
  const Ship victim = MakeShip();
  ship.law->CommitCrime(CrimeType_Assault, victim.handle, oStringA("Jo"));
  ship.law->CommitCrime(CrimeType_FireInNoFireZone, GameObjectHandle(), oStringA());
  // Piracy has the penalty {0, 0} here, so this call must leave no trace: no crime for the
  // commander, no message and no word to the AI.
  ship.law->CommitCrime(CrimeType_Piracy, GameObjectHandle(), oStringA());
  EXPECT_EQ(commander->crimes, (std::vector<std::string>{"assault 0 200 12 21 -1", "fireInNoFireZone 400 0 12 21 -1"}));
  EXPECT_EQ(ship.ship->messages,
            (std::vector<std::string>{"1 $INFO_earned_bounty_for_assault:#victim=Jo:#amount=200;",
                                      "1 $INFO_earned_fine_for_fire_in_no_fire_zone:#amount=400;"}));
  // The second number is the bounty standing with the jurisdiction, not the one earned by this
  // offence. Firing in the zone costs only a fine, yet the AI hears "5/200" because the 200 from
  // the assault still stands.
  EXPECT_EQ(ship.ship->aiTold, (std::vector<std::string>{"0/200", "5/200"}));
  // The record is the commander's: the ship's own map is not used.
  ship.law->AddBountyForFaction(kJurisdiction, 1000);
  // Had the 1000 been added to the commander's record, this would read 1200. The ship answers from
  // the commander, and the direct addition has no effect on that answer.
  EXPECT_EQ(ship.law->GetLocalBounty(), 200u);
  EXPECT_EQ(ship.law->GetBountyMap(), (CrimeBountyMap{{kJurisdiction, 200}}));
}

TEST_F(CrimeAndLawWorld, ZeroLawsRecordNothingButHostileOffencesStillNotifyAndAWarZoneSuspendsEverything) {
  Responder* responder = MakeResponder();
  Ship ship = MakeShip();
  // All penalties are cleared after the ship is live, which works because the law is looked up
  // when an offence is committed.
  for (CrimePenalty& law : locationInfo_->laws) law = CrimePenalty();
  ship.law->CommitCrime(CrimeType_Murder, GameObjectHandle(), oStringA());
  ship.law->CommitCrime(CrimeType_FireInNoFireZone, GameObjectHandle(), oStringA());
  EXPECT_EQ(ship.law->GetTotalBounty(), 0u);
  // Murder is hostile and is reported although it now costs nothing. Firing in the zone is not
  // hostile and has no bounty, so nobody is called.
  EXPECT_EQ(responder->heard, (std::vector<int32_t>{CrimeType_Murder}));
  EXPECT_TRUE(ship.ship->aiTold.empty());

  locationInfo_->laws[CrimeType_Murder] = {0, 900};
  // Suspension comes before everything else: even a hostile kind with a bounty of 900 gives no
  // bounty and no report. The same call counts in full as soon as the flag is cleared, so nothing
  // is carried over from the suspended time.
  locationInfo_->SetCrimesSuspended(true);
  ship.law->CommitCrime(CrimeType_Murder, GameObjectHandle(), oStringA());
  EXPECT_EQ(ship.law->GetTotalBounty(), 0u);
  EXPECT_EQ(responder->heard.size(), 1u);
  locationInfo_->SetCrimesSuspended(false);
  ship.law->CommitCrime(CrimeType_Murder, GameObjectHandle(), oStringA());
  EXPECT_EQ(ship.law->GetTotalBounty(), 900u);
  EXPECT_EQ(responder->heard.size(), 2u);
}

TEST_F(CrimeAndLawWorld, DockingOffencesMapKindAndMajorAndNeedTheLawEnforced) {
  Responder* responder = MakeResponder();
  Ship ship = MakeShip();
  struct Case {
    int32_t kind;
    bool major;
    int32_t type;
  };
  const Case cases[] = {
      {0, false, CrimeType_DockingMinorBlockingAirlock},
      {0, true, CrimeType_DockingMajorBlockingAirlock},
      {1, false, CrimeType_DockingMinorBlockingLandingPad},
      {1, true, CrimeType_DockingMajorBlockingLandingPad},
      {2, false, CrimeType_DockingMinorTresspass},
      {2, true, CrimeType_DockingMajorTresspass},
      {3, false, CrimeType_Generic},
      {-1, true, CrimeType_Generic},
  };
  // The responders hear the hostile (major and generic) kinds, which shows
  // the kind each docking offence became.
  std::vector<int32_t> expected;
  for (const Case& c : cases) {
    ship.law->OnDockingOffence(c.kind, c.major);
    // The expected list is built with the component's own rule for hostile kinds. It holds because
    // no minor docking kind has a bounty in LawPlace; giving one a bounty would make the
    // responders hear it as well, and this list would no longer match.
    if (CrimeAndLawComponent::IsHostileKind(c.type)) expected.push_back(c.type);
  }
  EXPECT_EQ(responder->heard, expected);
  // The offence repeated below is a major one that was heard a moment ago, so the unchanged list
  // can only come from switching enforcement off.
  ship.law->SetLawEnforced(false);
  ship.law->OnDockingOffence(0, true);
  EXPECT_EQ(responder->heard, expected);
}

TEST_F(CrimeAndLawWorld, FiringInAStationIsAnOffenceAtMostOncePerCooldown) {
  Responder* responder = MakeResponder();
  Ship ship = MakeShip();
  ship.ship->inStation = true;
  const GameObjectHandle hardpoint = ship.handle;
  int offences = 0;
  // Judges each shot by whether the responder's list grew. This works because firing in a station
  // carries a bounty of 300, so every counted offence is also reported.
  auto fire = [&] {
    const size_t before = responder->heard.size();
    ship.law->OnWeaponFired(hardpoint);
    offences += responder->heard.size() > before ? 1 : 0;
  };
  // The fire timer has to be below 0 for a shot to count, and a new ship's timer is not there yet.
  // One short frame takes it under, which is why the tests that fire tick the ship first.
  Frames(ship.law, 1, 0.016f);
  fire();  // the first shot after a frame counts
  EXPECT_EQ(offences, 1);
  // The counted shot sets the timer to 5, and the five frames take it to 4, 3, 2, 1 and 0. Whole
  // seconds are exact in a float, so the last shot meets a timer of precisely 0, which is not
  // below 0. The shots in between must not restart the cooldown, or the next check would fail.
  for (int second = 0; second < 5; ++second) {
    Frames(ship.law, 1, 1.0f);  // 1 s to 5 s after the first shot: the timer is not below 0 yet
    fire();
  }
  EXPECT_EQ(offences, 1);
  // 5.1 seconds after the counted shot the timer stands at about -0.1, and a shot is an offence
  // again.
  Frames(ship.law, 1, 0.1f);
  fire();
  EXPECT_EQ(offences, 2);
  EXPECT_EQ(responder->heard, (std::vector<int32_t>{CrimeType_FireInStation, CrimeType_FireInStation}));
  // Not fired from a live hardpoint: not judged.
  Frames(ship.law, 1, 10.0f);
  // Ten seconds have passed, so the cooldown cannot be what keeps this shot from counting; the
  // empty hardpoint handle is.
  ship.law->OnWeaponFired(GameObjectHandle());
  EXPECT_EQ(responder->heard.size(), 2u);
}

// Needs a ship with a pilot, since a computer ship gets no zone. The test moves one ship along x
// and reads two things after each check: the station the component has stored and the notices it
// has sent. The steps build on one another, because a notice depends on the station stored by the
// check before.
TEST_F(CrimeAndLawWorld, TheZoneCheckFindsTheStationStrictlyInsideItsRadiusAndTellsEnteringAndLeaving) {
  GameObjectHandle near;
  MakeResponder(&near, 0.0f);
  const GameObjectHandle pilot = MakeLive(*pilot_, GameObjectHandle());
  Ship ship = MakeShip(pilot, true);
  auto check = [&] { Frames(ship.law, 4, 1.0f); };  // one check at 4 s (more than 3 s)
  ship.ship->position = 1000.0f;                    // exactly at the radius: outside
  check();
  EXPECT_FALSE(ship.law->GetNoFireZoneStation().IsSet());
  EXPECT_TRUE(ship.ship->notices.empty());
  ship.ship->position = 999.0f;
  check();
  EXPECT_TRUE(ship.law->GetNoFireZoneStation() == near);
  // Changed while the ship is already inside. The next check finds the same station and must stay
  // silent, so the single notice below is still the one for entering with hardpoints stowed.
  ship.ship->hardpointsDeployed = true;  // told only on entering
  check();
  EXPECT_EQ(ship.ship->notices, (std::vector<std::string>{"6 $STATION_NoFireZone_entered;"}));
  // Into an overlapping zone: the station changes without a message.
  GameObjectHandle far;
  MakeResponder(&far, 1500.0f);
  // At 900 the ship is 900 from the first station and 600 from the second, so it is inside both
  // radii of 1000.
  ship.ship->position = 900.0f;
  check();
  EXPECT_TRUE(ship.law->GetNoFireZoneStation() == far);
  EXPECT_EQ(ship.ship->notices.size(), 1u);
  // Firing there is a zone offence; dumping cargo one near a station.
  ship.law->OnWeaponFired(ship.handle);
  ship.law->OnCargoDumped(CargoEntry());
  auto* commander = static_cast<Commander*>(Query<IPlayerCharacter>(pilot));
  EXPECT_EQ(commander->crimes,
            (std::vector<std::string>{"fireInNoFireZone 400 0 12 21 -1", "dumpingNearStation 75 0 12 21 -1"}));
  // Leaving while the interior holds messages back: tracked, not told.
  ship.ship->quiet = true;
  ship.ship->position = 5000.0f;
  check();
  EXPECT_FALSE(ship.law->GetNoFireZoneStation().IsSet());
  EXPECT_EQ(ship.ship->notices.size(), 1u);
  ship.ship->quiet = false;
  ship.ship->position = 800.0f;  // inside both: the later one in the parent's order
  check();
  // Entering again with hardpoints out picks the deployed form of the message; the flag was set
  // above and is read at the moment of entering.
  EXPECT_EQ(ship.ship->notices.back(), "6 $STATION_NoFireZone_entered_deployed;");
  EXPECT_TRUE(ship.ship->noticeSenders.back() == far);
  ship.ship->position = 5000.0f;
  check();
  EXPECT_EQ(ship.ship->notices.back(), "6 $STATION_NoFireZone_exited;");
  // The notice for leaving comes from the station that was left, so the old station has to be
  // still at hand when it is sent, although the ship now has none.
  EXPECT_TRUE(ship.ship->noticeSenders.back() == far);
}

TEST_F(CrimeAndLawWorld, AComputerShipHasNoZone) {
  MakeResponder(nullptr, 0.0f);
  Ship ship = MakeShip();
  // The ship stands at the centre of the zone and runs the same four seconds that give a player's
  // ship its check, so only the missing pilot can explain the empty result.
  Frames(ship.law, 4, 1.0f);
  EXPECT_FALSE(ship.law->GetNoFireZoneStation().IsSet());
}

TEST_F(CrimeAndLawWorld, AHitIsOneAssaultAndTheVictimMayFightBack) {
  Responder* responder = MakeResponder();
  Ship attacker = MakeShip();
  Ship victim = MakeShip();
  // The first hit records the victim, which is what makes the second one free. The bounty of
  // exactly 200 below confirms that one assault was charged and not two.
  attacker.law->OnDamageDealt(victim.handle);
  attacker.law->OnDamageDealt(victim.handle);    // the second hit is no second assault
  attacker.law->OnDamageDealt(attacker.handle);  // the own ship never
  EXPECT_EQ(responder->heard, (std::vector<int32_t>{CrimeType_Assault}));
  EXPECT_EQ(attacker.law->GetLocalBounty(), 200u);
  // The victim may now fire back without offence.
  victim.law->OnDamageDealt(attacker.handle);
  EXPECT_EQ(responder->heard.size(), 1u);
  // True although the attacker still exists: the question is whether its destruction would go
  // without a charge, not whether it is dead.
  EXPECT_TRUE(victim.law->IsVictimKilled(attacker.handle));
}

// The ship hears the deeds of its own publisher: a hit on a clean ship is
// an assault, a shot inside a station a fire offence; a deed of another
// ship's publisher is not its own.
TEST_F(CrimeAndLawWorld, TheDeedsOfTheShipsOwnHardpointsAreJudged) {
  // The deed module and the publisher type belong to this test and not to the fixture. Every
  // object that uses them must therefore be gone before the test returns, which is why it ends
  // with its own cleanup.
  DeedModule::Register();
  ComponentType<DeedPublisherComponent> publishers{DeedPublisherComponent::kClassName, 4};
  ObjectPrototype* deedShip = AddPrototype("DeedShip", {"LawShip"});
  ASSERT_TRUE(deedShip->AddComponentByKey(CrimeAndLawComponent::kClassKey, &lawData_, sizeof lawData_));
  const DeedPublisherDefinition definition{8, 1};
  ASSERT_TRUE(deedShip->AddComponent(oStringA(DeedPublisherComponent::kClassName), &definition, sizeof definition));
  const GameObjectHandle attacker = MakeLive(*deedShip, location_);
  const GameObjectHandle other = MakeLive(*deedShip, location_);
  Ship victim = MakeShip();
  // Queues the deed on the given ship's publisher and pumps it at once, so the law component has
  // reacted by the time the call returns and the bounty can be read on the next line. A failed
  // assertion in here leaves just the lambda, not the test.
  const auto publish = [&](const GameObjectHandle& ship, const Deed& deed) {
    auto* publisher = static_cast<DeedPublisherComponent*>(Query<IDeedSink>(ship));
    ASSERT_TRUE(publisher->QueueDeed(deed));
    publisher->Pump();
  };
  HardpointDamageDealtDeed hit;
  hit.source = attacker;
  hit.target = victim.handle;
  publish(attacker, hit);
  auto* law = Query<ICrimeAndLaw>(attacker);
  EXPECT_EQ(law->GetLocalBounty(), 200u);
  static_cast<LawShip*>(Query<IShipControl>(attacker))->inStation = true;
  Frames(static_cast<CrimeAndLawComponent*>(law), 1, 0.1f);  // the fire timer below 0
  HardpointFiredDeed shot;
  shot.source = attacker;
  publish(attacker, shot);
  // 200 from the assault plus 300 for firing in a station.
  EXPECT_EQ(law->GetLocalBounty(), 500u);
  // The other ship's deed changes nothing here.
  hit.source = other;
  publish(other, hit);
  EXPECT_EQ(law->GetLocalBounty(), 500u);
  EXPECT_EQ(Query<ICrimeAndLaw>(other)->GetLocalBounty(), 200u);
  for (const GameObjectHandle& h : {attacker, other}) h.KillObject(0);
  PassUntil([&] { return !attacker.IsSet() || GameObject::FromHandle(attacker) == nullptr; });
  // Kills everything the fixture made, waits until the world is empty and then clears the list, so
  // TearDown finds nothing left to kill. Only after that may the deed module be unregistered.
  for (auto it = objects_.rbegin(); it != objects_.rend(); ++it) it->KillObject(0);
  PassUntil([&] { return system_->ObjectCount() == 0; });
  objects_.clear();
  DeedModule::Unregister();
}

TEST_F(CrimeAndLawWorld, AWantedVictimOfAHostileShipIsNoAssaultAndADestroyedOneGivesAVoucherNotAMurder) {
  Responder* responder = MakeResponder();
  const GameObjectHandle pilot = MakeLive(*pilot_, GameObjectHandle());
  Ship hunter = MakeShip(pilot, true);
  Ship wanted = MakeShip();
  // A bounty with the jurisdiction is what makes this ship wanted here. The same 700 comes back as
  // the amount on the voucher.
  wanted.law->AddBountyForFaction(kJurisdiction, 700);
  // A commander's ship: hitting a wanted ship that is not its target is
  // still no assault (nothing is judged).
  hunter.law->OnDamageDealt(wanted.handle);
  EXPECT_TRUE(responder->heard.empty());
  // The second hit is made with the victim as the current target and a threat level set. Both hits
  // must go unpunished, so the outcome does not hang on the targeting state.
  hunter.ship->target = wanted.handle;
  hunter.ship->threat = 3;
  hunter.law->OnDamageDealt(wanted.handle);
  EXPECT_TRUE(responder->heard.empty());
  // Destructions arrive on the ship-destroyed hub, as the destroyed ship
  // announces them.
  wanted.ship->killer = hunter.handle;
  RaiseShipDestroyed(wanted.handle);
  // The whole list is compared, so this also proves that the two hits before it showed no message.
  // The voucher uses kind 3, while earned fines and bounties use kind 1.
  EXPECT_EQ(hunter.ship->messages,
            (std::vector<std::string>{"3 $INFO_earned_voucher_for_bounty:#amount=700:#victim=;"}));
  EXPECT_TRUE(responder->heard.empty());
  // A clean ship destroyed is a murder; one killed by another ship is not
  // this ship's.
  Ship clean = MakeShip();
  clean.ship->killer = hunter.handle;
  RaiseShipDestroyed(clean.handle);
  Ship other = MakeShip();
  // This ship has no killer set, so nobody is charged for it, and the list below still holds the
  // one murder.
  RaiseShipDestroyed(other.handle);
  EXPECT_EQ(responder->heard, (std::vector<int32_t>{CrimeType_Murder}));
  // A ship whose authority lies on another machine has its destructions
  // judged there, not here; back on this machine the same one is a murder.
  oNet2::Transport transport{NetworkConfig{}};
  // Made through the factory rather than MakeShip because the test needs the object's network
  // record to move its authority. It has to be added to objects_ by hand so that TearDown kills
  // it.
  const GameObjectHandle shared = factory_->CreateFromPrototype(*ship_, false, location_);
  objects_.push_back(shared);
  Object(shared)->GoLive();
  PassUntil([&] { return shared.IsLive(); });
  Ship prey = MakeShip();
  prey.ship->killer = shared;
  shared.Record()->SetAuthorityMachine(transport.FindOrCreateMachine(oNet2::MakeAddress(127, 0, 0, 1, 40001)));
  ASSERT_FALSE(shared.HasLocalAuthority());
  // The announcement does not remove the ship, so the same prey can be announced twice. The first
  // time it must neither be charged nor be remembered as a victim, or the second announcement
  // would no longer count as a murder.
  RaiseShipDestroyed(prey.handle);
  EXPECT_EQ(responder->heard, (std::vector<int32_t>{CrimeType_Murder}));
  shared.Record()->SetAuthorityMachine(context_->LocalMachine());
  RaiseShipDestroyed(prey.handle);
  EXPECT_EQ(responder->heard, (std::vector<int32_t>{CrimeType_Murder, CrimeType_Murder}));
  // The commander counts the bounty collected and the murder.
  const auto* stats = Query<ICharacterStats>(pilot);
  // Only the hunter flies for this commander: one wanted ship and one clean ship destroyed. The
  // murder by the shared ship is heard by the responders but has no pilot to be counted for, and
  // hits on a wanted ship add no assault.
  EXPECT_EQ(stats->GetCount(ICharacterStats::kNumBountiesCollected), 1);
  EXPECT_EQ(stats->GetCount(ICharacterStats::kNumMurdersCommitted), 1);
  EXPECT_EQ(stats->GetCount(ICharacterStats::kNumAssaultsCommitted), 0);
}

TEST_F(CrimeAndLawWorld, ScanRecordsComeBackFirstInFirstOutAndPeersMayAddLegitimateTargets) {
  Ship ship = MakeShip();
  EXPECT_FALSE(ship.law->HasScanRecords());
  // An empty queue answers with null, so FrontScanRecord has to be checked, or HasScanRecords
  // asked first, before the record is read. Popping an empty queue is allowed.
  EXPECT_EQ(ship.law->FrontScanRecord(), nullptr);
  ship.law->PopScanRecord();  // empty: nothing happens
  ScanRecord first;
  first.locationId = 11;
  ScanRecord second;
  second.locationId = 12;
  ship.law->PushScanRecord(first);
  ship.law->PushScanRecord(second);
  ASSERT_NE(ship.law->FrontScanRecord(), nullptr);
  // The front record stays in the queue until it is popped; reading and removing are separate
  // steps.
  EXPECT_EQ(ship.law->FrontScanRecord()->locationId, 11u);
  ship.law->PopScanRecord();
  EXPECT_EQ(ship.law->FrontScanRecord()->locationId, 12u);
  ship.law->PopScanRecord();
  EXPECT_FALSE(ship.law->HasScanRecords());

  // Legitimate targets may be attacked and destroyed without offence.
  std::vector<GameObjectHandle> made;
  for (int i = 0; i < 3; ++i) made.push_back(MakeShip().handle);
  for (const GameObjectHandle& h : made) ship.law->AddLegitimateTarget(h);
  // No shot was fired at these ships. Adding a target enters it as already assaulted, the same
  // mark that keeps a second hit from being an offence.
  for (const GameObjectHandle& h : made) EXPECT_TRUE(ship.law->IsVictimAssaulted(h));
}

TEST(AutoBounty, SkillIndexScalingAndDrawsFollowTheirRules) {
  const struct {
    float skill;
    uint32_t index;
  } skills[] = {{1.0f, 8}, {0.0f, 0}, {0.5f, 4}, {0.01f, 1}, {1.5f, 8}, {-1.0f, 8}, {std::nanf(""), 8}};
  // The values fit eighths rounded up: 0.5 * 8 is 4, and 0.01 * 8 is 0.08, which becomes 1.
  // Anything outside 0 to 1 gives the top index 8, and so does NaN, which compares false with
  // every bound.
  for (const auto& c : skills) {
    SCOPED_TRACE(c.skill);
    EXPECT_EQ(CrimeAndLawComponent::SkillIndex(c.skill), c.index);
  }
  // The tested points lie on a line of 0.3 plus 0.15 per index: index 8 gives 1.5 and index 5
  // gives 1.05, so 40 becomes 42. The lower limit of 100 applies to amounts above 0; an amount of
  // 0 stays 0.
  EXPECT_EQ(CrimeAndLawComponent::ScaleAutoBounty(1000, 8), 1500u);
  EXPECT_EQ(CrimeAndLawComponent::ScaleAutoBounty(1000, 0), 300u);
  EXPECT_EQ(CrimeAndLawComponent::ScaleAutoBounty(40, 5), 100u);  // 42 is raised to 100
  EXPECT_EQ(CrimeAndLawComponent::ScaleAutoBounty(0, 8), 0u);
  EXPECT_EQ(CrimeAndLawComponent::DrawAmount(500, 500, 100), 500u);
  EXPECT_EQ(CrimeAndLawComponent::DrawAmount(500, 500, 0), 500u);
  EXPECT_EQ(CrimeAndLawComponent::DrawAmount(150, 180, 100), 150u);  // no step between: the minimum
  bool sawLow = false;
  bool sawHigh = false;
  // Draws are multiples of 100 within the range, so 150 to 1000 allows 200 to 1000 and not 150
  // itself. The loop stops once both ends have been seen; 2000 tries over nine possible values
  // leave practically no chance of missing one.
  for (int i = 0; i < 2000 && !(sawLow && sawHigh); ++i) {
    const uint32_t drawn = CrimeAndLawComponent::DrawAmount(150, 1000, 100);
    ASSERT_EQ(drawn % 100, 0u);
    ASSERT_GE(drawn, 200u);
    ASSERT_LE(drawn, 1000u);
    sawLow = sawLow || drawn == 200;
    sawHigh = sawHigh || drawn == 1000;
  }
  EXPECT_TRUE(sawLow && sawHigh);
  for (int i = 0; i < 200; ++i) {
    // Without that rule a step of 0 would mean a division by zero. With a step of 1 the possible
    // results are 3, 4 and 5.
    const uint32_t drawn = CrimeAndLawComponent::DrawAmount(3, 5, 0);  // granularity 0 counts as 1
    ASSERT_GE(drawn, 3u);
    ASSERT_LE(drawn, 5u);
  }
  const std::vector<std::string> slots = {"Rivirerovi", "Rivirerovi", "Rivirerovi", "Vazodo",
                                          "Vazodo",     "Vazodo",     "Reveduze"};
  // The table gives the three superpowers a weight of 3, 3 and 1 out of seven slots.
  for (uint32_t slot = 0; slot < 7; ++slot) EXPECT_EQ(CrimeAndLawComponent::SuperpowerOfSlot(slot), slots[slot]);
}

TEST_F(CrimeAndLawWorld, AnAutoBountyIsScaledBySkillAtActivationAndGoesToASuperpowerWhereThereAreNoLaws) {
  Ship scaled = MakeShip(GameObjectHandle(), false, [](LawShip* ship, ICrimeAndLaw* law) {
    *PayloadOf<ParamBool>(ship->params.GetOrCreate("ShipCustomisationComponent:AutoBounty", ParamBool::Kind()).Get()) =
        true;
    *PayloadOf<ParamFloat>(ship->params.GetOrCreate("AIPilot:Skill", ParamFloat::Kind()).Get()) = 0.5f;
    law->SetAutoBounty(1000, 0, 2.0f);
  });
  // Skill 0.5 gives index 4, a factor of 0.9, so 1000 becomes 900. The 2.0 passed as the last
  // argument is stored and returned but does not multiply the bounty, which would otherwise be
  // 1800.
  EXPECT_EQ(scaled.law->GetBountyForFaction(kJurisdiction), 900u);
  EXPECT_EQ(scaled.law->AutoBountyFactor(), 2.0f);
  // Without the customisation the amounts stay as given.
  Ship plain =
      MakeShip(GameObjectHandle(), false, [](LawShip*, ICrimeAndLaw* law) { law->SetAutoBounty(40, 0, 1.0f); });
  // Stays at 40: the lower limit of 100 belongs to the scaling and does not apply when the ship is
  // not customised.
  EXPECT_EQ(plain.law->GetBountyForFaction(kJurisdiction), 40u);
  // No laws: the whole of it goes to one of the superpowers.
  for (CrimePenalty& law : locationInfo_->laws) law = CrimePenalty();
  Ship lawless =
      MakeShip(GameObjectHandle(), false, [](LawShip*, ICrimeAndLaw* law) { law->SetAutoBounty(300, 200, 1.0f); });
  EXPECT_EQ(lawless.law->GetBountyForFaction(kJurisdiction), 0u);
  const CrimeBountyMap map = lawless.law->GetBountyMap();
  // The superpower is drawn at random, so the test accepts any id from 1 to 3. What is fixed is
  // that both amounts go to the same one, 300 + 200 = 500, and that the jurisdiction gets nothing.
  ASSERT_EQ(map.size(), 1u);
  EXPECT_GE(map.begin()->first, 1u);
  EXPECT_LE(map.begin()->first, 3u);
  EXPECT_EQ(map.begin()->second, 500u);
}

TEST_F(CrimeAndLawWorld, PrototypeDataSetsTheLawFixedBountiesByNameAndTheAutomaticAmounts) {
  // Builds the record by byte offset. The word at 8 points to the list of fixed bounties at 48 and
  // the word at 12 is its length. Each entry takes 12 bytes: the name, the lowest and the highest
  // amount. The words at 16 and 20 are the range of the local amount. Lowest and highest are equal
  // throughout, so the random draw can give just one result.
  CrimeDataLayout layout(128);
  layout.SetWord(4, 0);  // not enforced
  layout.SetWord(8, layout.OffsetAt(48));
  layout.SetWord(12, 2);
  layout.SetWord(16, 250);
  layout.SetWord(20, 250);
  layout.SetFloat(32, 0.5f);
  layout.SetWord(36, 0);
  layout.SetWord(48, layout.Text(80, "Reveduze"));
  layout.SetWord(52, 500);
  layout.SetWord(56, 500);
  layout.SetWord(60, layout.Text(96, "Nobody"));
  layout.SetWord(64, 70);
  layout.SetWord(68, 70);
  bool applied = false;
  Ship ship = MakeShip(GameObjectHandle(), false, [&](LawShip*, ICrimeAndLaw* law) {
    // Applied before the ship goes live, because the local amount is turned into a bounty at
    // activation.
    applied = ApplyCrimePrototypeData(static_cast<CrimeAndLawComponent*>(law)->GetOwnerHandle(), layout.Record(),
                                      layout.Bytes());
  });
  ASSERT_TRUE(applied);
  EXPECT_FALSE(ship.law->IsLawEnforced());
  EXPECT_EQ(ship.law->GetBountyForFaction(3), 500u);
  EXPECT_EQ(ship.law->GetBountyForFaction(kFactionIdNone), 70u);  // an unknown name: all ones
  EXPECT_EQ(ship.law->GetBountyForFaction(kJurisdiction), 250u);  // the local amount at activation
  EXPECT_EQ(ship.law->AutoBountyFactor(), 0.5f);
  // Not enforced: docking offences are not detected.
  ship.law->OnDockingOffence(0, true);
  // Blocking an airlock in a major way carries a bounty of 250, so a detected offence would have
  // raised this to 500.
  EXPECT_EQ(ship.law->GetBountyForFaction(kJurisdiction), 250u);
  // A refused record changes nothing.
  layout.SetWord(12, 1000);
  EXPECT_FALSE(ApplyCrimePrototypeData(ship.handle, layout.Record(), layout.Bytes()));
  EXPECT_EQ(ship.law->GetTotalBounty(), 820u);
}

// A ship made where no faction registry is reachable keeps none of its
// record (no law flag, no bounties, no automatic amounts, so its local
// bounty stays 0 once live) and the log says why.
TEST_F(CrimeAndLawWorld, WithoutAReachableRegistryTheRecordIsRefusedAndTheLogSaysWhy) {
  // Takes the place of the registration made in SetUp, for this test alone.
  global_.Register(InterfaceIdFor<IFactionRegistry>(), nullptr);
  CrimeDataLayout layout(64);
  layout.SetWord(4, 0);
  layout.SetWord(16, 500);
  layout.SetWord(20, 500);
  // Has to exist before the ship is made, since the refusal is logged while the hook runs.
  object_test::LogLines log;
  // Starts as true, so the check for false also proves that the hook ran and the record was
  // refused.
  bool applied = true;
  Ship ship = MakeShip(GameObjectHandle(), false, [&](LawShip*, ICrimeAndLaw* law) {
    applied = ApplyCrimePrototypeData(static_cast<CrimeAndLawComponent*>(law)->GetOwnerHandle(), layout.Record(),
                                      layout.Bytes());
  });
  EXPECT_FALSE(applied);
  EXPECT_EQ(log.CountContaining("CrimePrototypeData refused: no faction registry is reachable"), 1u);
  // The record asks for the law to be off, while the component's own data has it on. It staying on
  // shows that the flag was not taken over before the refusal.
  EXPECT_TRUE(ship.law->IsLawEnforced());
  EXPECT_EQ(ship.law->GetLocalBounty(), 0u);
  EXPECT_EQ(ship.law->GetTotalBounty(), 0u);
}

// An activity owner on one object.
class ObjectOwner final : public IActivityOwner {
 public:
  // Keeps a plain pointer and does not own the object, so the object must outlive this owner and
  // any activity that uses it.
  explicit ObjectOwner(GameObject* object) : object_(object) {}
  GameObject* GetGameObject() const override { return object_; }
  void* LookupInterface(InterfaceId id) const override { return object_->ProvideInterface(id); }

 private:
  GameObject* object_;
};

TEST_F(CrimeAndLawWorld, WhileAWarZoneRunsNoOffenceIsRecordedAndAfterItStopsTheyAreAgain) {
  Responder* responder = MakeResponder();
  Ship ship = MakeShip();
  // Declared before the activity, and so destroyed after it, because the activity is given a
  // pointer to it.
  ObjectOwner owner(Object(ship.handle));  // found through the ship's parents
  WarzoneActivity warzone(&owner, nullptr, 0);
  EXPECT_STREQ(warzone.TypeName(), "WarzoneActivity");
  // Started on the ship and not on the location, yet it has to suspend crimes for the whole place.
  // The murder below would otherwise give a bounty of 1000 and a report.
  warzone.Start();
  ship.law->CommitCrime(CrimeType_Murder, GameObjectHandle(), oStringA());
  EXPECT_EQ(ship.law->GetTotalBounty(), 0u);
  EXPECT_TRUE(responder->heard.empty());
  warzone.Stop();
  ship.law->CommitCrime(CrimeType_Murder, GameObjectHandle(), oStringA());
  EXPECT_EQ(ship.law->GetTotalBounty(), 1000u);
  EXPECT_EQ(responder->heard.size(), 1u);
}

TEST(ShipScanReply, NumbersAreDecimalOrHexAndAnythingElseCountsAsZero) {
  const struct {
    const char* text;
    uint32_t value;
  } cases[] = {{"42", 42},  {"0x1F", 31}, {" 7 ", 7}, {"0xFFFFFFFF", 4294967295u}, {"-1", 0}, {"4294967296", 0},
               {"12ab", 0}, {"", 0},      {"0x", 0},  {"0x100000000", 0}};
  // The whole text has to be a number, apart from blanks around it: "12ab" is 0 and not 12. The
  // largest value that fits is 4294967295; one more gives 0 rather than wrapping or stopping at
  // the limit, in decimal and in hex alike.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(ReadScanNumber(c.text), c.value);
  }
}

TEST_F(CrimeAndLawWorld, AScanReplyGoesToTheCommanderAndOnlyABountyAlarmsTheResponders) {
  Responder* responder = MakeResponder();
  const GameObjectHandle pilot = MakeLive(*pilot_, GameObjectHandle());
  auto* commander = static_cast<Commander*>(Query<IPlayerCharacter>(pilot));
  Ship ship = MakeShip(pilot, true);
  struct Case {
    const char* reply;
    const char* added;    // empty: nothing added
    const char* message;  // empty: none shown
    bool responders;
  };
  const Case cases[] = {
      {"<scan><newFines>300</newFines><newBounties>0</newBounties></scan>", "12 300 0",
       "1 $INFO_earned_fine_for_illegal_cargo:#amount=300;", false},
      {"<scan><newFines>0x10</newFines><newBounties>250</newBounties></scan>", "12 16 250",
       "1 $INFO_earned_bounty_for_illegal_cargo:#amount=250;", true},
      {"<scan><newFines>-5</newFines></scan>", "12 0 0", "", false},
      {"<scan", "", "", false},
  };
  for (const Case& c : cases) {
    // All four recorders are cleared so that each reply is judged alone. In the third case -5 and
    // the absent bounty both read as 0: the commander is still called, with "12 0 0", but no
    // message is shown. In the last case the text cannot be parsed, and the commander is not
    // called at all.
    SCOPED_TRACE(c.reply);
    commander->added.clear();
    ship.ship->messages.clear();
    ship.ship->aiTold.clear();
    responder->heard.clear();
    ship.law->HandleShipScanReply(oStringA(c.reply));
    EXPECT_EQ(commander->added, *c.added != '\0' ? std::vector<std::string>{c.added} : std::vector<std::string>{});
    EXPECT_EQ(ship.ship->messages,
              *c.message != '\0' ? std::vector<std::string>{c.message} : std::vector<std::string>{});
    // The AI is told in exactly the cases that show a message, that is, when the reply holds a
    // fine or a bounty above 0.
    EXPECT_EQ(ship.ship->aiTold.size(), *c.message != '\0' ? 1u : 0u);
    EXPECT_EQ(responder->heard, c.responders ? std::vector<int32_t>{CrimeType_IllegalCargo} : std::vector<int32_t>{});
  }
  // A computer ship's reply changes nobody's record.
  Ship computer = MakeShip();
  // The same fine of 300 gave the player a message in the first case above; without a pilot there
  // is no commander to receive it.
  computer.law->HandleShipScanReply(oStringA("<scan><newFines>300</newFines></scan>"));
  EXPECT_TRUE(computer.ship->messages.empty());
  // No scan is asked for by a ship the local player does not fly.
  computer.law->RequestShipScan();
  EXPECT_FALSE(computer.law->IsShipScanPending());
}

}  // namespace
