/*
 * Checks how sensed game objects turn into the contacts the HUD shows: which ones are listed, and
 * with what scan level, bounty, texts, rank and damage. The component classes play ships, pilots,
 * wakes, modules and munitions, and a data byte in the prototype chooses which interfaces some of
 * them offer. The fixture builds objects from those prototypes, enters the sensed ones in a map,
 * and hands the fake sensors, targeting and scanner to the contact source. A test sets the fields
 * of these fakes first and then asks the source, a ContactList or the text functions for the
 * result.
 */
#include "game/hud/ship_contact_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "galaxy/systems/ship_control.h"
#include "game/frontend/contact_texts.h"
#include "game/hud/hud_movie_calls.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/damage_summary.h"
#include "game/interfaces/hyperspace_cloud.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location_info.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/reputation.h"
#include "game/interfaces/scanner_state.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_module.h"
#include "game/interfaces/targeting.h"
#include "game/interfaces/weapon_objects.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/hud/hud_fixture.h"

namespace ship_contact_source_test {

// A contact: its control block, crime record and damage summary, each
// offered only when switched on before the contact goes live.
class ContactParts final : public ComponentBase,
                           public IShipControl,
                           public ICrimeAndLaw,
                           public IDamageSummary,
                           public IKinematicRig,
                           public IKinematicRigBounds {
 public:
  // The prototype's data byte is read as bits: 1 for the crime record, 2 for the damage summary, 4
  // for the rig, so 5 offers the first and the last. Without data none of the three is offered.
  ContactParts(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    const uint8_t offers = data != nullptr ? *static_cast<const uint8_t*>(data) : 0;
    law = (offers & 1) != 0;
    damage = (offers & 2) != 0;
    rig = (offers & 4) != 0;
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // The control block is registered whatever the flags say, because Parts finds the component
    // through it. The other registrations follow flags set once in the constructor, so a call with
    // clearing set takes the same branches as one without.
    RegisterInterface<IShipControl>(registry, this, clearing);
    if (law) RegisterInterface<ICrimeAndLaw>(registry, this, clearing);
    if (damage) RegisterInterface<IDamageSummary>(registry, this, clearing);
    if (rig) {
      RegisterInterface<IKinematicRig>(registry, this, clearing);
      RegisterInterface<IKinematicRigBounds>(registry, this, clearing);
    }
  }
  bool IsFlownByLocalPlayer() const override { return false; }
  uint32_t GetLocalBounty() const override { return local; }
  uint64_t GetTotalBounty() const override { return total; }
  uint64_t GetBountyForFaction(uint64_t) const override { return 0; }
  void SetLawEnforced(bool) override {}
  DamageSummary GetDamageSummary() const override { return summary; }
  bool ReportState() const override { return true; }
  oStringA GetTextureName() const override { return oStringA("hull.dds"); }
  const KinematicOutput* FindOutput(const char*) const override { return nullptr; }
  float GetBoundsRadius() const override { return radius; }
  float GetBoundsSecondValue() const override { return 0.0f; }
  bool GetBoundsFlag() const override { return false; }

  bool law = false;
  bool damage = false;
  bool rig = false;
  float radius = 0.0f;
  uint32_t local = 0;
  uint64_t total = 0;
  DamageSummary summary;
};

// A pilot answering the commander's ranks.
class PilotRanks final : public ComponentBase, public IReputation {
 public:
  PilotRanks(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IReputation>(registry, this, clearing);
  }
  float GetStanding(uint64_t, uint64_t) const override { return 0.0f; }
  bool GetStandingAgo(float*, uint64_t, uint64_t, uint64_t) const override { return false; }
  void RequestReputation() override {}
  // Only index 0 gives 5, so a read of another rank shows up as 1.
  int32_t GetRank(uint32_t index) const override { return index == 0 ? 5 : 1; }
  int32_t GetRankLimit(uint32_t) const override { return 0; }
};

// A frame shift wake named by its energy.
class WakeParts final : public ComponentBase, public IHyperspaceCloud {
 public:
  WakeParts(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IHyperspaceCloud>(registry, this, clearing);
  }
  bool IsHidden() const override { return false; }
  oStringA GetDisplayName() const override { return oStringA("$StandInWake_high;"); }
};

// An object named by what it offers, chosen by the bits of its data byte:
// a module (1; with no item 2), a mined chunk with a name (8; without 16),
// a location with a display name (32; without 64) and a frame shift wake
// (128). A munition (4) is a component of its own.
class NamedParts final : public ComponentBase,
                         public IModule,
                         public IMiningChunk,
                         public ILocationInfo,
                         public IHyperspaceCloud {
 public:
  NamedParts(GameObject* owner, const void* data)
      : ComponentBase(owner, data), offers_(data != nullptr ? *static_cast<const uint8_t*>(data) : 0) {
    moduleItem_.nameKey = "$StandInModule_name;";
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    // Each mask of two bits registers the interface for either one, but only the lower bit gives
    // it an item or a name. Thus 2 makes a module without an item, 16 a chunk without a name and
    // 64 a location without one.
    if ((offers_ & 3) != 0) RegisterInterface<IModule>(registry, this, clearing);
    if ((offers_ & 24) != 0) RegisterInterface<IMiningChunk>(registry, this, clearing);
    if ((offers_ & 96) != 0) RegisterInterface<ILocationInfo>(registry, this, clearing);
    if ((offers_ & 128) != 0) RegisterInterface<IHyperspaceCloud>(registry, this, clearing);
  }
  ItemHandle GetItem() const override {
    return (offers_ & 1) != 0 ? ItemHandle::FromEntry(&moduleItem_) : ItemHandle();
  }
  void AddMineral(const ItemHandle&, float) override {}
  const oArray<FragmentShare>* GetContents() const override { return nullptr; }
  void SetKind(ChunkKind) override {}
  void SetLinkedObject(const GameObjectHandle&) override {}
  GameObjectHandle GetLinkedObject() const override { return GameObjectHandle(); }
  // An unnamed chunk returns the address of an empty string, not null.
  const oStringA* GetDisplayToken() const override { return (offers_ & 8) != 0 ? &chunkName_ : &unnamed_; }
  bool HasName() const override { return (offers_ & 32) != 0; }
  const oStringA& GetName() const override { return (offers_ & 32) != 0 ? placeName_ : unnamed_; }
  void SetInfo(const oStringA&, bool, const LocationInfoRecord&) override {}
  const LocationInfoRecord& GetInfo() const override { return info_; }
  bool IsHidden() const override { return false; }
  oStringA GetDisplayName() const override { return oStringA("$StandInWake_high;"); }

 private:
  uint8_t offers_;
  mutable ItemEntry moduleItem_;
  oStringA chunkName_{"$StandInChunk_metal;"};
  oStringA placeName_{"$StandInSignal_name;"};
  oStringA unnamed_;
  LocationInfoRecord info_;
};

// Offers a munition with an item whatever its data byte holds; a test adds this component to a
// prototype to switch the munition on.
class MunitionParts final : public ComponentBase, public IMunition {
 public:
  MunitionParts(GameObject* owner, const void* data) : ComponentBase(owner, data) {
    item_.nameKey = "$StandInMissile_name;";
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IMunition>(registry, this, clearing);
  }
  uint8_t GetFlag() const override { return 0; }
  ItemHandle GetItem() const override { return ItemHandle::FromEntry(&item_); }

 private:
  mutable ItemEntry item_;
};

// The map is filled by Sense and handed out by address, so a contact sensed later is seen by a
// source that already exists.
struct Sensors final : ISensorContacts {
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  const RadarContactMap* GetContactMap() const override { return &map; }
  RadarContactMap map;
};

struct Targeting final : ITargeting {
  GameObjectHandle GetWeaponsTarget() const override { return GameObjectHandle(); }
  void NotifyContactHeld(const GameObjectHandle&, int32_t) override {}
  int32_t GetIdentificationLevel(const GameObjectHandle& contact) override {
    auto it = levels.find(contact.GetId());
    return it != levels.end() ? it->second : 0;
  }
  std::map<uint64_t, int32_t> levels;
};

struct Scanner final : IScannerState {
  int32_t GetScanState(const GameObjectHandle& target, int32_t kind) const override {
    // A scan of another kind reads 0 even when the test set a state, so only a query for the crime
    // scan can see it.
    if (kind != kCrimeScan) return 0;
    auto it = states.find(target.GetId());
    return it != states.end() ? it->second : 0;
  }
  std::map<uint64_t, int32_t> states;
};

using CallList = std::vector<std::string>;

class ShipContactSourceTest : public hud_test::HudTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HudTest::SetUp());
    // The arena runs before any object is built and is stopped in TearDown after all of them are
    // released, with only the base fixture's teardown following.
    ASSERT_EQ(ResourceArena::Start(16), ResourceArena::StartResult::kStarted);
    context_ = std::make_unique<oNetObjectContext>();
    context_->GetIdProvider().SetBlockSource(&blocks_);
    // The system is built from the context and the factory from the system, so they are created in
    // this order and released in the reverse one.
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    // The index of a prototype equals its offer bits, 0 to 7, and Sense picks by that number. A
    // later test appends its own prototypes behind these eight, which leaves the numbers valid.
    for (uint8_t offers = 0; offers < 8; ++offers) {
      prototypes_.push_back(std::make_unique<ObjectPrototype>("Contact"));
      ASSERT_TRUE(prototypes_.back()->AddComponent("ContactParts", &offers, 1));
    }
    pilotPrototype_ = std::make_unique<ObjectPrototype>("Pilot");
    const char byte = 0;
    ASSERT_TRUE(pilotPrototype_->AddComponent("PilotRanks", &byte, 1));
    ShipContactSources own;
    own.sensors = &sensors_;
    own.targeting = &targeting_;
    own.scanner = &scanner_;
    source_ = std::make_unique<ShipContactListSource>(own);
  }
  void TearDown() override {
    source_.reset();
    // The map's keys and objects_ both hold handles, so they are emptied while the system the
    // objects were made in still exists.
    sensors_.map.ClearReleasingKeys();
    objects_.clear();
    pilotPrototype_.reset();
    wakePrototype_.reset();
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    ResourceArena::Stop();
    HudTest::TearDown();
  }
  // A contact offering a crime record (law) and a damage summary (damage),
  // sensed with the signal; never made live when live is false.
  GameObjectHandle Sense(float signal, bool law = false, bool damage = false, bool live = true, bool rig = false) {
    const auto& prototype = *prototypes_[(law ? 1 : 0) | (damage ? 2 : 0) | (rig ? 4 : 0)];
    const GameObjectHandle handle = Make(prototype, live);
    RadarContact value;
    value.signal = signal;
    value.relation = -90.0f;
    // The contact is entered in the map even if it was not made live, so the source itself has to
    // leave it out.
    sensors_.map.FindOrInsert(handle)->value = value;
    return handle;
  }
  GameObjectHandle Make(const ObjectPrototype& prototype, bool live) {
    const GameObjectHandle handle = factory_->CreateFromPrototype(prototype, true, GameObjectHandle());
    if (live) {
      GameObject::FromHandle(handle)->GoLive();
      // Going live takes passes of the system. The limit of 20 turns an object that never gets
      // there into a failed expectation and not an endless loop.
      for (int i = 0; i < 20 && !handle.IsLive(); ++i) system_->RunPass(0.016f);
      EXPECT_TRUE(handle.IsLive());
    }
    objects_.push_back(handle);
    return handle;
  }
  // The cast goes from the interface back to the component and gives null for a control block of
  // another class.
  static ContactParts* Parts(const GameObjectHandle& h) {
    return dynamic_cast<ContactParts*>(h.GetInterfacePlain<IShipControl>());
  }

  // The names given here are those the prototypes use in AddComponent, so both have to change
  // together. Being declared first, these types are destroyed after the system and the prototypes.
  ComponentType<ContactParts> partsType_{"ContactParts", 16};
  ComponentType<PilotRanks> ranksType_{"PilotRanks", 4};
  ComponentType<WakeParts> wakeType_{"WakeParts", 2};
  ComponentType<NamedParts> namedType_{"NamedParts", 16};
  ComponentType<MunitionParts> munitionType_{"MunitionParts", 4};
  std::unique_ptr<ObjectPrototype> wakePrototype_;
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  std::unique_ptr<ObjectPrototype> pilotPrototype_;
  std::vector<GameObjectHandle> objects_;
  Sensors sensors_;
  Targeting targeting_;
  Scanner scanner_;
  std::unique_ptr<ShipContactListSource> source_;
};

TEST_F(ShipContactSourceTest, OnlyLiveFullyResolvedContactsAreListedWithTheirScanLevels) {
  const GameObjectHandle resolved = Sense(1.0f);
  const GameObjectHandle faint = Sense(0.99f);
  const GameObjectHandle notLive = Sense(1.0f, false, false, false);
  const GameObjectHandle scanned = Sense(1.5f);
  targeting_.levels[scanned.GetId()] = 3;
  // A scan level does not make up for a signal below 1: this contact must stay off the list
  // although it has one.
  targeting_.levels[faint.GetId()] = 2;
  (void)notLive;

  std::vector<ListedContact> listed;
  source_->Listed(&listed);
  std::map<uint64_t, int32_t> levels;
  for (const ListedContact& c : listed) {
    levels[c.id] = c.scanLevel;
    EXPECT_FALSE(c.hasRig);
  }
  EXPECT_EQ(levels, (std::map<uint64_t, int32_t>{{resolved.GetId(), 0}, {scanned.GetId(), 3}}));

  // Without sensors nothing is listed; without targeting every level is 0.
  ShipContactListSource blind(ShipContactSources{});
  // The vector still holds two contacts from above, so the empty result also shows that Listed
  // clears its output first.
  blind.Listed(&listed);
  EXPECT_TRUE(listed.empty());
  // The contact with level 3 is still listed but reads 0, as that level is known only to the
  // targeting.
  ShipContactListSource unaimed(ShipContactSources{&sensors_, nullptr, &scanner_});
  unaimed.Listed(&listed);
  ASSERT_EQ(listed.size(), 2u);
  for (const ListedContact& c : listed) EXPECT_EQ(c.scanLevel, 0);
}

TEST_F(ShipContactSourceTest, TheBountyFollowsTheCrimeScanAndTheClassTheJurisdiction) {
  struct Case {
    const char* name;
    bool law;
    bool dockable;
    int32_t scan;
    uint32_t local;
    uint64_t total;
    bool locationFlag;
    int32_t value;
    int32_t bountyClass;
  };
  // For a contact with a crime record that is not dockable, value and class are decided
  // separately. The value is the total bounty at scan state 3 and the local one otherwise; the
  // class looks at the local bounty. So 0 local and 900 total give value 900 with class 2, the
  // location flag changes the class to 1 but keeps 900, and a total of 2 to the power 40 is held
  // at INT32_MAX.
  const Case cases[] = {
      {"no crime record", false, false, 3, 0, 0, false, 0, 1},
      {"dockable", true, true, 3, 500, 900, false, 0, 1},
      {"not scanned: the local bounty", true, false, 0, 500, 900, false, 500, 4},
      {"scan under way: the local bounty", true, false, 2, 500, 900, false, 500, 4},
      {"scanned: the total bounty", true, false, 3, 500, 900, false, 900, 4},
      {"wanted elsewhere only", true, false, 3, 0, 900, false, 900, 2},
      {"clean", true, false, 3, 0, 0, false, 0, 2},
      {"the location flag", true, false, 3, 500, 900, true, 900, 1},
      {"a total past int32", true, false, 3, 1, 1ull << 40, false, INT32_MAX, 4},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    const GameObjectHandle contact = Sense(1.0f, k.law);
    ContactParts* parts = Parts(contact);
    ASSERT_NE(parts, nullptr);
    parts->dockable = k.dockable;
    parts->local = k.local;
    parts->total = k.total;
    scanner_.states[contact.GetId()] = k.scan;
    const ContactBounty bounty = ReadContactBounty(contact, &scanner_, k.locationFlag);
    EXPECT_EQ(bounty.value, k.value);
    EXPECT_EQ(bounty.bountyClass, k.bountyClass);
  }
  // Without a scanner the crime scan reads 0: the local bounty.
  const GameObjectHandle unscanned = Sense(1.0f, true);
  // The two bounties differ so that the expectation can tell which one was read.
  Parts(unscanned)->local = 7;
  Parts(unscanned)->total = 70;
  EXPECT_EQ(ReadContactBounty(unscanned, nullptr, false).value, 7);
  EXPECT_EQ(ReadContactBounty(GameObjectHandle(), &scanner_, false).value, 0);
}

TEST_F(ShipContactSourceTest, TheListSentShowsEachContactsTextsByItsScanLevel) {
  Open("ExternalDataPanel");
  ExternalDataPanelProxy* external = GetHudPanelProxies(*this).external;
  ASSERT_NE(external, nullptr);
  const GameObjectHandle wanted = Sense(1.0f, true);
  // The semicolon and the hash each become an underscore in the text sent.
  Parts(wanted)->SetName(oStringA("Vireo;#one"));
  Parts(wanted)->local = 250;
  Parts(wanted)->total = 250;
  targeting_.levels[wanted.GetId()] = 3;
  scanner_.states[wanted.GetId()] = 3;
  const GameObjectHandle glimpsed = Sense(1.0f);
  // The name is set but must not show at scan level 0; the search for it below makes sure of that.
  Parts(glimpsed)->SetName(oStringA("Hoopoe"));

  ContactList list;
  list.Reset();
  // The first update after Reset sends the whole list in one call; the second, with the same
  // contacts, sends none.
  list.UpdateList(false, *source_, external);
  const CallList calls = Calls(1);
  ASSERT_EQ(calls.size(), 1u);
  const std::string& c = calls[0];
  SCOPED_TRACE(c);
  EXPECT_EQ(c.rfind("ExternalDataPanel.SetContactList([", 0), 0u);
  // The scanned contact: its cleaned name, the rank of a ship without a
  // pilot, its bounty, no faction; hostile in the sensors' standing (2).
  EXPECT_NE(c.find("relationship: 2, pilotName: \"&Vireo__one\", canBeAttacked: true, bounty: 250, "
                   "faction: \"$faction_none;\", rank: \"$Rank_Type1_0;\"}"),
            std::string::npos);
  // The unscanned one: type texts only, its debug name without a rig.
  const std::string prototype = glimpsed.GetDebugName().Text();
  EXPECT_NE(c.find("texture: \"" + prototype + "\", prototype: \"" + prototype + "\", relationship: 2}"),
            std::string::npos);
  EXPECT_EQ(c.find("Hoopoe"), std::string::npos);
  // Nothing changed: nothing is sent again.
  list.UpdateList(false, *source_, external);
  EXPECT_EQ(Calls(0), CallList{});
}

// Rigged contacts carry their bounds radius (one that is not finite as 0)
// and their model's texture, and come first in the list, larger first.
TEST_F(ShipContactSourceTest, RiggedContactsShowTheirTextureAndSortByTheirRadius) {
  Open("ExternalDataPanel");
  ExternalDataPanelProxy* external = GetHudPanelProxies(*this).external;
  ASSERT_NE(external, nullptr);
  // Sensed first although it must end up last, so the order cannot come just from that of sensing.
  const GameObjectHandle plain = Sense(1.0f);
  const GameObjectHandle odd = Sense(1.0f, false, false, true, true);
  // NaN compares false with every number, which no sort by size can work with; the source is
  // expected to give 0 for it, still with hasRig true.
  Parts(odd)->radius = std::nanf("");
  const GameObjectHandle big = Sense(1.0f, false, false, true, true);
  Parts(big)->radius = 40.0f;

  std::vector<ListedContact> listed;
  source_->Listed(&listed);
  std::map<uint64_t, std::pair<bool, float>> rigs;
  for (const ListedContact& c : listed) rigs[c.id] = {c.hasRig, c.radius};
  EXPECT_EQ(rigs, (std::map<uint64_t, std::pair<bool, float>>{
                      {plain.GetId(), {false, 0.0f}}, {odd.GetId(), {true, 0.0f}}, {big.GetId(), {true, 40.0f}}}));

  ContactList list;
  list.Reset();
  list.UpdateList(false, *source_, external);
  const CallList calls = Calls(1);
  ASSERT_EQ(calls.size(), 1u);
  const std::string& c = calls[0];
  const size_t first = c.find("texture: \"hull.dds\"");
  ASSERT_NE(first, std::string::npos) << c;
  // Both rigged contacts carry the same texture, so the search resumes one character after the
  // first match to reach the second.
  const size_t second = c.find("texture: \"hull.dds\"", first + 1);
  ASSERT_NE(second, std::string::npos) << c;
  // A contact without a rig shows its debug name as its texture, which makes that name the mark of
  // its place in the list.
  EXPECT_LT(second, c.find(plain.GetDebugName().Text())) << "contacts without a rig come last";
}

TEST_F(ShipContactSourceTest, DetailsAreTheDamageSummaryOfTheContactOfThatId) {
  const GameObjectHandle damaged = Sense(1.0f, false, true);
  // The shield value 2 comes back as 2.0f: Details does not hold it to 1.
  Parts(damaged)->summary = DamageSummary{true, 0.5f, {{2, 1}, {0, 3}}};
  // This contact has a summary left at its defaults, the next offers none at all. Both are found,
  // so Details returns true, but neither has damage to show.
  const GameObjectHandle invalid = Sense(1.0f, false, true);
  const GameObjectHandle plain = Sense(1.0f);
  targeting_.levels[damaged.GetId()] = 2;

  // A value no level here takes, so that a missing write would show.
  int32_t level = -5;
  ContactDetails out;
  ASSERT_TRUE(source_->Details(damaged.GetId(), &level, &out));
  EXPECT_EQ(level, 2);
  EXPECT_TRUE(out.present);
  EXPECT_EQ(out.hull, 0.5f);
  EXPECT_EQ(out.shields, (std::vector<ShieldEntry>{{2.0f, 1}, {0.0f, 3}}));

  // On the first pass out still holds the two shields of the damaged contact, so an empty list
  // shows that Details clears it.
  for (const GameObjectHandle& h : {invalid, plain}) {
    ASSERT_TRUE(source_->Details(h.GetId(), &level, &out));
    EXPECT_FALSE(out.present);
    EXPECT_TRUE(out.shields.empty());
  }
  // An id the sensors do not list, and id 0.
  EXPECT_FALSE(source_->Details(damaged.GetId() + 1000, &level, &out));
  EXPECT_FALSE(source_->Details(0, &level, &out));
}

TEST_F(ShipContactSourceTest, ARankNeedsALiveShipWithAControlBlock) {
  // A start value no rank here takes: it has to survive a call that finds no rank.
  int32_t rank = -7;
  EXPECT_EQ(ContactTexts::FormatPilotRankKey(GameObjectHandle(), &rank), oStringA());
  EXPECT_EQ(rank, -7);
  const GameObjectHandle pending = Sense(1.0f, false, false, false);
  EXPECT_EQ(ContactTexts::FormatPilotRankKey(pending, &rank), oStringA());
  EXPECT_EQ(rank, -7);
  // A pilot without ranks gives 0; a commander its combat rank.
  const GameObjectHandle ship = Sense(1.0f);
  // This pilot is an object without IReputation, so the rank falls back to 0; it is made without
  // being sensed.
  Parts(ship)->pilot = Make(*prototypes_[0], true);
  EXPECT_EQ(ContactTexts::FormatPilotRankKey(ship, &rank), oStringA("$Rank_Type1_0;"));
  EXPECT_EQ(rank, 0);
  Parts(ship)->pilot = Make(*pilotPrototype_, true);
  EXPECT_EQ(ContactTexts::FormatPilotRankKey(ship, &rank), oStringA("$Rank_Type1_5;"));
  EXPECT_EQ(rank, 5);
  // Not live: no type text at all.
  EXPECT_EQ(ContactTexts::GetPrototype(pending), oStringA());
  EXPECT_EQ(ContactTexts::GetTexture(pending), oStringA());
}

// The type text takes the first that applies of the item carried (a
// module's before a munition's), a mined chunk's name, a location's
// display name and a wake's name; one without a name or item passes on to
// the next, and an object offering none is named by its debug name.
TEST_F(ShipContactSourceTest, TheTypeTextTakesTheFirstNameTheObjectOffers) {
  // With 2 | 4 | 8 the module is there but has no item, so the munition's name wins over the
  // chunk's. With 16 | 64 a chunk and a location are there without names, and the null text asks
  // for the debug name.
  const struct {
    uint8_t offers;
    const char* text;
  } rows[] = {
      {1 | 4 | 8 | 32 | 128, "$StandInModule_name;"},
      {2 | 4 | 8, "$StandInMissile_name;"},
      {2 | 8, "$StandInChunk_metal;"},
      {8 | 32 | 128, "$StandInChunk_metal;"},
      {16 | 32 | 128, "$StandInSignal_name;"},
      {64 | 128, "$StandInWake_high;"},
      {16 | 64, nullptr},  // the debug name
  };
  for (const auto& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.offers));
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Named"));
    ASSERT_TRUE(prototypes_.back()->AddComponent("NamedParts", &row.offers, 1));
    // Bit 4 is not read by NamedParts; it adds a second component to the same object.
    if ((row.offers & 4) != 0) {
      ASSERT_TRUE(prototypes_.back()->AddComponent("MunitionParts", &row.offers, 1));
    }
    const GameObjectHandle object = Make(*prototypes_.back(), true);
    EXPECT_EQ(ContactTexts::GetPrototype(object), row.text != nullptr ? oStringA(row.text) : object.GetDebugName());
  }
}

// A frame shift wake is typed by its own name (also its texture, having no
// rig), not by its debug name; one not yet live has no type text.
TEST_F(ShipContactSourceTest, AFrameShiftWakeIsTypedByItsOwnName) {
  // Kept in the fixture so that TearDown can release it after the objects made from it and before
  // the factory.
  wakePrototype_ = std::make_unique<ObjectPrototype>("Wake");
  const char byte = 0;
  ASSERT_TRUE(wakePrototype_->AddComponent("WakeParts", &byte, 1));
  const GameObjectHandle wake = Make(*wakePrototype_, true);
  EXPECT_EQ(ContactTexts::GetPrototype(wake), oStringA("$StandInWake_high;"));
  EXPECT_EQ(ContactTexts::GetTexture(wake), oStringA("$StandInWake_high;"));
  // The same prototype, but left short of live, so the missing text is due to that alone.
  const GameObjectHandle pending = Make(*wakePrototype_, false);
  EXPECT_EQ(ContactTexts::GetPrototype(pending), oStringA());
}

}  // namespace ship_contact_source_test
