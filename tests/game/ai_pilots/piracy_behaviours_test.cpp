// The piracy behaviours over recording fakes: values of holds and the
// satisfaction threshold, the victim's answers to a demand (chance, entry
// counts, illegal cargo, a linked ship), dumping on low shields and hull,
// the hold's set-up, and the pirate's attack until enough cargo floats.
#include "game/ai_pilots/piracy_behaviours.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/objects/game_object.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/param_value.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "galaxy/systems/ship_physics_interface.h"
#include "game/interfaces/ai_knowledge.h"
#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/cargo_canister.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/group_controller.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/mining.h"
#include "game/interfaces/refinery.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/tactic_sets.h"
#include "game/interfaces/target_calculation.h"
#include "game/interfaces/unit_controller.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/text/symbol.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/game/ai_pilots/behaviour_fakes.h"
#include "tests/game/ai_pilots/command_fixture.h"
#include "tests/game/ai_pilots/steering_fixture.h"
#include "tests/game/factions/recording_faction_member.h"
#include "tests/game/hud/cargo_hold_fake.h"
#include "tests/support/arena_data_block.h"

namespace piracy_behaviours_test {
namespace {

using Pilot = ai_test::RecordingPilot;
using Comms = ai_test::RecordingComms;
using Chatter = ai_test::RecordingChatter;
using Tactics = ai_test::RecordingTactics;
using Targeting = ai_test::CurrentTargeting;

// Items whose market record (definition word 5) holds a value figure;
// "Junk" has no such record, any other name is no item.
class Items final : public IItemDatabase {
 public:
  Items() : scope_(new Scope()) {}
  // The references are dropped for the whole map first, then the items go, and the database's own
  // scope is released last. Handles given out by FindItem point into these items, so they must not
  // be used after this runs.
  ~Items() {
    for (auto& item : items_) item.second->entry.definition = ResourceRef();
    items_.clear();
    scope_->Release();
  }
  Items(const Items&) = delete;
  Items& operator=(const Items&) = delete;

  // Builds an item the way its readers meet it: a definition that leads to a root table of
  // kRecordSlots words, in which slot 5 may lead on to a one-word record. A null figure leaves
  // slot 5 at zero, which makes an item that exists but has no market record. The figure is
  // copied, so the caller's variable need not outlive the call, and adding a name again replaces
  // the earlier item.
  void Add(const char* name, const uint32_t* figure) {
    auto item = std::make_unique<Item>();
    ResourceArena* arena = ResourceArena::Get();
    item->root = static_cast<uint32_t*>(arena->Allocate(4 * ItemEntry::kRecordSlots));
    item->record = static_cast<uint32_t*>(arena->Allocate(4));
    // The root is zeroed before any slot is set, so that the slots other than 5 read as zero and
    // not as whatever the arena block held before. The record needs no such step, because nothing
    // refers to it when there is no figure.
    std::memset(item->root, 0, 4 * ItemEntry::kRecordSlots);
    if (figure != nullptr) {
      item->record[0] = *figure;
      // The root's words are 32 bits wide, so the record is stored as its offset in the arena and
      // not as a pointer. The matching recordWords entry of 1 says that the record is one word
      // long, which is the four bytes allocated above.
      item->root[5] = arena->OffsetOf(item->record);
      item->entry.recordWords[5] = 1;
    }
    item->entry.name = name;
    item->entry.key = ItemKeyOfName(name);
    item->scope = new Scope();
    // The scope's entry has to carry the root before a definition is made on that scope, since a
    // lookup through the scope ends in Scope::Find and hands back this entry.
    item->scope->entry.dataWord = reinterpret_cast<uintptr_t>(item->root);
    item->entry.definition = ResourceRef(oStringA((std::string(name) + ":item").c_str()), item->scope);
    items_[name] = std::move(item);
  }
  ItemHandle FindItemByDefinition(uintptr_t) const override { return ItemHandle(); }
  ItemHandle FindItemByKey(uint32_t) const override { return ItemHandle(); }
  ItemHandle FindItemByName(const oStringA& name) const override { return FindItem(name.Text()); }
  // A null name is looked up as the empty string, and a name that was not added gives an empty
  // handle. A returned handle points at an entry owned through a unique_ptr, so it stays valid
  // while further names are added to the map.
  ItemHandle FindItem(const char* name) const override {
    const auto found = items_.find(name != nullptr ? name : "");
    return found != items_.end() ? ItemHandle::FromEntry(&found->second->entry) : ItemHandle();
  }
  std::vector<ItemEntry*> Entries() const override { return {}; }
  bool IsIdle() const override { return true; }
  void LoadClientBalancing() override {}
  bool IsReady() const override { return true; }
  void HoldUnloads(bool) override {}

 private:
  struct Scope : ResourceObject {
    // The name and the other arguments are ignored and the one entry is returned. This works
    // because Add gives each item a scope of its own.
    ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
    ResourceEntry entry;
  };
  struct Item {
    // The definition is reset first, while the scope it refers to is still held. The scope
    // follows, and the arena blocks are freed last, because the scope's entry points at the root
    // and the root at the record.
    ~Item() {
      entry.definition = ResourceRef();
      if (scope != nullptr) scope->Release();
      ResourceArena::Get()->Free(record);
      ResourceArena::Get()->Free(root);
    }
    ItemEntry entry;
    Scope* scope = nullptr;
    uint32_t* root = nullptr;
    uint32_t* record = nullptr;
  };
  Scope* scope_;
  std::map<std::string, std::unique_ptr<Item>> items_;
};

// A hold that records what leaves it and how it is to be filled.
class Hold final : public hud_test::CargoHoldFake {
 public:
  void Put(uint64_t unit, const char* item) { Add(unit, item, ~0ull, 0); }
  // Removes one unit and notes its id in the order of leaving, which lets a test compare both
  // which units were dumped and in what order. Unlike RemoveUnitById it pays no heed to keeps.
  // Returning right after the erase means that the shifted indices are not walked any further.
  bool EjectUnit(uint64_t unit, uint8_t) override {
    for (uint32_t i = 0; i < units.Count(); ++i) {
      if (units[i].line.unitId != unit) continue;
      ejected.push_back(unit);
      units.EraseAt(i);
      return true;
    }
    return false;
  }
  // The ids are copied out before the units are cleared. The call is counted even when the hold is
  // empty, whereas ejected grows only by what was really there.
  void EjectAll() override {
    for (const CargoEntry& entry : units) ejected.push_back(entry.line.unitId);
    units.Clear();
    ++ejectAlls;
  }
  // Takes a unit out without adding it to ejected, so a test can tell cargo removed quietly from
  // cargo thrown into space. With keeps set it returns false and changes nothing, as a hold does
  // that will not give a unit up.
  bool RemoveUnitById(uint64_t unit) override {
    if (keeps) return false;
    for (uint32_t i = 0; i < units.Count(); ++i) {
      if (units[i].line.unitId == unit) {
        units.EraseAt(i);
        return true;
      }
    }
    return false;
  }
  // The four values are stored as a whole, so an empty vector means that no fill was asked for and
  // a size of 4 means that one was. A second call replaces the first.
  void SetInitialFill(float level, float a, float b, float c) override { fill = {level, a, b, c}; }
  // A full hold holds no more and reserves nothing.
  bool AddEntry(const CargoEntry& entry, CargoReservation&) override {
    if (full) return false;
    units.Append(entry);
    return true;
  }
  bool HasFreeSlot() const override { return !full; }
  // The new count doubles as the reservation's id, and a full hold still grants one. Neither
  // AddEntry nor a refusal lowers the count, so reserved returns to 0 only when the caller gives
  // back what it took, whether or not the cargo went in.
  int32_t Reserve() override { return ++reserved; }
  void ReleaseReservation(int32_t) override { --reserved; }

  std::vector<uint64_t> ejected;
  int32_t reserved = 0;  // reservations not given back
  std::vector<float> fill;
  int ejectAlls = 0;
  bool keeps = false;  // refuses every removal
};

using Law = ai_test::LinkedShipLaw;

using Place = ai_test::SlavesIllegalPlace;

// Starts undamaged. The two figures run in opposite directions: health falls from 1 as the hull
// suffers, while shieldDamage rises from 0, so a shieldDamage of 0.51 means that 0.49 of the
// shields is left.
class Damage final : public IDamageStatus {
 public:
  bool HasShields() const override { return true; }
  float GetHealth() const override { return health; }
  float GetAverageShieldDamage() const override { return shieldDamage; }
  float health = 1.0f;
  float shieldDamage = 0.0f;
};

// Writes are logged as a letter and a number, without the object: SetValueC with -1 becomes "C-1".
// This lets a test check the order of the writes in one comparison. The logged values are not read
// back, since the three getters return -1 whatever was set.
class Knowledge final : public IAIKnowledge {
 public:
  void SetValueA(const GameObjectHandle& o, int32_t v) override { Set(o, 'A', v); }
  void SetValueB(const GameObjectHandle& o, int32_t v) override { Set(o, 'B', v); }
  void SetValueC(const GameObjectHandle& o, int32_t v) override { Set(o, 'C', v); }
  // Entries are appended without a check for duplicates, so marking the same object twice shows up
  // as two entries and a test that expects one notices it.
  void AddFlagged(const GameObjectHandle& o, uint8_t flag) override { flagged.push_back({o, flag}); }
  int32_t GetValueA(const GameObjectHandle&) const override { return -1; }
  int32_t GetValueB(const GameObjectHandle&) const override { return -1; }
  int32_t GetValueC(const GameObjectHandle&) const override { return -1; }
  bool IsKnown(const GameObjectHandle&) const override { return known; }
  uint32_t FlaggedCount() const override { return static_cast<uint32_t>(flagged.size()); }
  // An index past the end returns false and leaves both outputs untouched, so a caller must look
  // at the result before it uses them.
  bool GetFlagged(uint32_t index, GameObjectHandle* object, uint8_t* flag) const override {
    if (index >= flagged.size()) return false;
    *object = flagged[index].first;
    *flag = flagged[index].second;
    return true;
  }
  void Set(const GameObjectHandle&, char which, int32_t v) {
    writes.push_back(std::string(1, which) + std::to_string(v));
  }
  std::vector<std::string> writes;
  std::vector<std::pair<GameObjectHandle, uint8_t>> flagged;
  bool known = false;  // every ship is in the register
};

// The member set stays empty unless a test fills it, and each hostile declaration is appended, so
// a repeated declaration would be visible to the comparison.
class Group final : public IGroupController {
 public:
  const GroupMemberSet& GetMembers() const override { return set; }
  void DeclareHostile(const GameObjectHandle& object) override { hostile.push_back(object); }
  GroupMemberSet set;
  std::vector<GameObjectHandle> hostile;
};

using Radar = ai_test::ShipsRadar;

// A canister in space: the ship that dropped it and what it carries.
class Canister final : public ComponentBase, public ICargoCanister {
 public:
  Canister(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICargoCanister>(registry, this, clearing);
  }
  const CargoEntry& GetCargoUnit() const override { return unit; }
  void SetCargoUnit(const CargoEntry& u) override { unit = u; }
  ItemHandle GetCargoItem() const override { return item; }
  void SetEjectingShip(const GameObjectHandle& ship, const oMatrix44*) override { dropper = ship; }
  void SetStateName(const oStringA&) override {}
  GameObjectHandle GetEjectingShip() const override { return dropper; }
  void SetClaimant(const GameObjectHandle&) override {}
  GameObjectHandle GetClaimant() const override { return GameObjectHandle(); }
  void Destroy() override {}
  void SetPhysicsDriven(uint8_t) override {}
  uint8_t GetMark() const override { return 0; }
  void SetMark(uint8_t) override {}
  void SetLeakRate(float) override {}
  CargoEntry unit;
  ItemHandle item;
  GameObjectHandle dropper;
};

// The figures are chosen so that sums show which entries were counted: two gold and one tin make
// 230, four gold make 400. kNothing gives "Dust" a market record whose figure is zero, which is a
// different case from "Junk", an item with no record.
constexpr uint32_t kGold = 100;
constexpr uint32_t kTin = 30;
constexpr uint32_t kNothing = 0;

// Holds the recording fakes and offers them to the behaviours through owner_, from which a
// behaviour gets its collaborators. The fakes are shared by all the cases of a table within one
// test, so a loop has to clear what an earlier case recorded before it compares anything.
class PiracyTest : public object_test::ObjectWorld {
 protected:
  // The base is set up first, because the data block and the items below need the running arena.
  // The symbol table acquired here is given back at the end of BeforeArenaStops, so the two calls
  // must stay paired.
  void SetUp() override {
    ObjectWorld::SetUp();
    ASSERT_NE(oSymbolTable::Acquire(), nullptr);
    data_ = std::make_unique<ArenaDataBlock>();
    items_ = std::make_unique<Items>();
    items_->Add("Gold", &kGold);
    items_->Add("Tin", &kTin);
    items_->Add("Slaves", &kTin);
    items_->Add("Dust", &kNothing);
    items_->Add("Junk", nullptr);
    table_ = std::make_unique<GenericParamTable>();
    owner_.OfferId(InterfaceIdFor<ActivityUpdateHub>(), &hub_);
    owner_.Offer<IAIPilot>(&pilot_);
    owner_.Offer<IShipComms>(&comms_);
    owner_.Offer<IChatterSpeaker>(&chatter_);
    owner_.Offer<ICargoContainer>(&hold_);
    owner_.Offer<ICrimeAndLaw>(&law_);
    owner_.Offer<ILocationInformation>(&place_);
    owner_.Offer<IDamageStatus>(&damage_);
    owner_.Offer<ITacticSets>(&tactics_);
    owner_.Offer<ITargetCalculation>(&targeting_);
    owner_.Offer<IAIKnowledge>(&knowledge_);
    owner_.Offer<IGroupController>(&group_);
    owner_.Offer<ISensorContacts>(&radar_);
    owner_.Offer<IItemDatabase>(items_.get());
    owner_.Offer<GenericParamTable>(table_.get());
    owner_.span = data_->Span();
    pilot_.ship = Object();
  }
  // Lets go of handles and arena memory while the arena still runs. The parameter table, the items
  // and the data block are destroyed in that order and the symbol table is released last. A
  // derived fixture drops its own behaviours and handles first and then calls this, since they
  // rely on what is torn down here.
  void BeforeArenaStops() override {
    pilot_.ship.Reset();
    radar_.contacts.ClearReleasingKeys();
    radar_.ships.ClearReleasingKeys();
    table_.reset();
    items_.reset();
    data_.reset();
    oSymbolTable::ReleaseGlobal();
  }

  // Advances the time of the subscribed behaviours by dt seconds and runs them once. No real clock
  // is involved, so every timer in these tests is moved on by the sum of the values passed here.
  void Frame(float dt) { hub_.Run(&dt); }
  // A record is a row of 32-bit words, so a float goes in by its bit pattern and not by its value:
  // 0.5 becomes 0x3F000000, where a plain cast would store 0.
  static uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }
  // One response takes five words: the addressing mode, three words left at zero and the text of
  // the chatter event as a word from data_. The event name is what the pilot fake later reports,
  // as in "RespondAt Comply at one".
  std::vector<uint32_t> Response(const char* chatterEvent) {
    return {PilotResponse::kAddressTarget, 0, 0, 0, data_->Text(chatterEvent)};
  }
  // Lays the responses behind the head fields without a gap. The number that each behaviour gets
  // along with its block is the length in words and has to match: six head words and two responses
  // of five make the 16 passed to AIPiracyResponse, and three head words with one response make
  // the 8 of AIScoopCargo.
  const uint32_t* Record(std::vector<uint32_t> head, const std::vector<std::vector<uint32_t>>& responses = {}) {
    for (const auto& r : responses) head.insert(head.end(), r.begin(), r.end());
    return data_->Words(head);
  }
  // Gives a distinct ship to compare handles with. It has no components and is not sent live, so
  // it suits tests that need only an identity and no hold or place.
  GameObjectHandle Object() { return Create(Prototype("Ship", {})); }
  // A live canister among the radar's contacts.
  GameObjectHandle Drop(const GameObjectHandle& dropper, const char* item) {
    ObjectPrototype& prototype = Prototype("Canister", {});
    EXPECT_TRUE(prototype.AddComponent("Canister"));
    const GameObjectHandle handle = Create(prototype);
    GameObject::FromHandle(handle)->GoLive();
    // Going live is not complete when GoLive returns, so the world is run until the handle reports
    // it. Only then is the component fetched and filled in.
    PassUntil([&] { return handle.IsLive(); });
    // The cast down is right only because this prototype has Canister as its single component, so
    // the interface can come from no other class.
    auto* canister = static_cast<Canister*>(handle.GetInterface<ICargoCanister>());
    canister->dropper = dropper;
    canister->item = items_->FindItem(item);
    radar_.contacts.FindOrInsert(handle);
    return handle;
  }

  ComponentType<Canister> canisterType_{"Canister", 16};
  std::unique_ptr<ArenaDataBlock> data_;
  std::unique_ptr<Items> items_;
  std::unique_ptr<GenericParamTable> table_;
  SubscriberHub hub_;
  Pilot pilot_;
  Comms comms_;
  Chatter chatter_;
  Hold hold_;
  Law law_;
  Place place_;
  Damage damage_;
  Tactics tactics_;
  Targeting targeting_;
  Knowledge knowledge_;
  Group group_;
  Radar radar_;
  ai_test::FakeOwner owner_;
};

// Checks the two figures on which the robberies rest: what a hold is worth, and how much floating
// cargo contents the pirate.
TEST_F(PiracyTest, AHoldIsWorthOneValueFigureAnEntryAndTheThresholdFollowsSkillAndTemperament) {
  Hold hold;
  EXPECT_EQ(piracy::HoldValue(&hold, items_.get()), 0);
  hold.Put(1, "Gold");
  hold.Put(2, "Gold");
  hold.Put(3, "Tin");
  hold.Put(4, "Junk");
  hold.Put(5, "NoSuchItem");
  // The sum is 100 + 100 + 30. The junk without a market record and the name that is no item add
  // nothing and do not spoil the sum of the others.
  EXPECT_EQ(piracy::HoldValue(&hold, items_.get()), 230);
  EXPECT_EQ(piracy::HoldValue(&hold, nullptr), 0);

  struct Case {
    int32_t value;
    float temperament, skill, threshold;
  };
  // The expected figures all follow a quarter of the value times (1 + temperament - skill). For
  // 400 with temperament 0.2 and skill 1.6 that is 100 x -0.4 = -40, so the result is not held at
  // zero and callers must cope with a negative threshold.
  const Case cases[] = {
      {400, 0.0f, 0.0f, 100.0f}, {400, 1.0f, 0.0f, 200.0f},  // half the cargo's value
      {400, 0.5f, 0.5f, 100.0f}, {400, 0.0f, 1.0f, 0.0f},
      {400, 0.2f, 1.6f, -40.0f},  // more skilled than 1 + temperament
      {0, 1.0f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.value << " " << c.temperament << " " << c.skill);
    EXPECT_FLOAT_EQ(piracy::SatisfactionThreshold(c.value, c.temperament, c.skill), c.threshold);
  }
}

// The hold lists gold, slaves, tin and gold as units 1 to 4, and the place makes slaves illegal.
// Two entries asked for therefore give units 1 and 3: the illegal one is passed over and does not
// use up the count. Asking for nine gives 1, 3 and 4, which is the end of the legal cargo and not
// a failure.
TEST_F(PiracyTest, AVictimMeetsADemandByItsChanceDumpingLegalEntriesUnlessItsRecordIsLinked) {
  struct Case {
    const char* name;
    float minimum, maximum, temperament;
    int32_t fewest, most;
    bool linked, law;
    std::vector<uint64_t> ejected;
    const char* answer;
  };
  const Case cases[] = {
      {"two entries, the illegal one skipped", 1.0f, 1.0f, 0.0f, 2, 2, false, true, {1, 3}, "RespondAt Comply at one"},
      {"more asked than held", 1.0f, 1.0f, 0.0f, 9, 9, false, true, {1, 3, 4}, "RespondAt Comply at one"},
      {"chance by temperament: 0 + 1 x (1 - 0)", 0.0f, 1.0f, 1.0f, 1, 1, false, true, {1}, "RespondAt Comply at one"},
      {"chance 0 refuses", 0.0f, 0.0f, 1.0f, 2, 2, false, true, {}, "RespondAt Refuse at one"},
      {"a linked ship complies without dumping", 1.0f, 1.0f, 0.0f, 2, 2, true, true, {}, "RespondAt Comply at one"},
      {"no law record: nothing dumped", 1.0f, 1.0f, 0.0f, 2, 2, false, false, {}, "RespondAt Comply at one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hold_.units.Clear();
    hold_.ejected.clear();
    hold_.Put(1, "Gold");
    hold_.Put(2, "Slaves");
    hold_.Put(3, "Tin");
    hold_.Put(4, "Gold");
    pilot_.calls.clear();
    pilot_.cargoContacts.clear();
    pilot_.temperament = c.temperament;
    law_.linked = c.linked ? Object() : GameObjectHandle();
    // Offering null withdraws the law record for the case that needs it gone, and the next case
    // that wants it offers it again. The victim then still answers the demand but has no ground on
    // which to choose cargo.
    owner_.Offer<ICrimeAndLaw>(c.law ? &law_ : nullptr);
    // Words 2 and 3 are the bounds of the chance and words 4 and 5 the bounds of the number of
    // entries. The cases use equal bounds, or a chance that comes out at 0 or 1, so that no result
    // depends on a random draw.
    const uint32_t* block =
        Record({0, 0, Bits(c.minimum), Bits(c.maximum), static_cast<uint32_t>(c.fewest), static_cast<uint32_t>(c.most)},
               {Response("Comply"), Response("Refuse")});
    AIPiracyResponse behaviour(&owner_, block, 16);
    behaviour.Start();
    const GameObjectHandle pirate = Object();
    // A message of another kind must leave the victim silent. It is sent first, so that an answer
    // to it would not be hidden by the answer to the real demand.
    comms_.Deliver(pirate, 8);
    EXPECT_TRUE(pilot_.calls.empty());
    comms_.Deliver(pirate, piracy::kDemandMessage);
    EXPECT_EQ(behaviour.DemandingShip(), pirate);
    EXPECT_EQ(hold_.ejected, c.ejected);
    EXPECT_EQ(pilot_.calls, std::vector<std::string>{c.answer});
    // Complying and dumping are separate results. The linked ship and the ship without a law
    // record both answer "Comply" yet dump nothing, and only a real dump tells the pilot about a
    // cargo contact.
    const bool dumped = c.answer == std::string("RespondAt Comply at one") && c.law && !c.linked;
    EXPECT_EQ(pilot_.cargoContacts.size(), dumped ? 1u : 0u);
    behaviour.Stop();
    // The behaviour is destroyed at the end of this pass while comms_ lives on, so a listener left
    // behind by Stop would point at a dead object when the next case delivers its message.
    EXPECT_TRUE(comms_.listeners.empty());
  }
  owner_.Offer<ICrimeAndLaw>(&law_);
}

// Flag 0x2 turns the shield check on and 0x4 the hull check. The shield threshold is compared with
// what is left: damage of 0.51 leaves 0.49, which is below 0.5, while damage of exactly 0.5 is not
// enough. When both are low, the first check empties the hold and the second has nothing to do.
TEST_F(PiracyTest, EjectCargoDumpsOnDemandAndOnLowShieldsOrHullAtMostAllOnce) {
  struct Case {
    const char* name;
    uint32_t flags;
    float shieldDamage, health;
    int dumps;  // polls that found cargo to dump
  };
  // Thresholds 0.5 of shields and 0.25 of hull, compared strictly.
  const Case cases[] = {
      {"healthy", 0x6, 0.0f, 1.0f, 0},
      {"shields at 0.5 exactly", 0x6, 0.5f, 1.0f, 0},
      {"shields below 0.5", 0x6, 0.51f, 1.0f, 1},
      {"shields low, their check off", 0x4, 0.9f, 1.0f, 0},
      {"hull at 0.25 exactly", 0x6, 0.0f, 0.25f, 0},
      {"hull below 0.25", 0x6, 0.0f, 0.24f, 1},
      {"both low: the second finds nothing", 0x6, 0.9f, 0.1f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hold_.units.Clear();
    hold_.ejected.clear();
    hold_.ejectAlls = 0;
    hold_.Put(1, "Gold");
    hold_.Put(2, "Tin");
    pilot_.cargoContacts.clear();
    damage_.shieldDamage = c.shieldDamage;
    damage_.health = c.health;
    const GameObjectHandle target = Object();
    targeting_.current.object = target;
    // The last two head words are the shield and the hull threshold. Both 0.5 and 0.25 have exact
    // float values, so the cases that sit right on a threshold test the comparison itself and not
    // rounding.
    const uint32_t* block = Record({0, c.flags, Bits(1.0f), Bits(0.5f), Bits(0.25f)}, {Response("Comply")});
    AIEjectCargo behaviour(&owner_, block, 10);
    behaviour.Start();
    Frame(0.1f);
    EXPECT_EQ(hold_.ejected.size(), c.dumps != 0 ? 2u : 0u);
    // The check waits half a second before it looks again.
    hold_.Put(3, "Gold");
    // These two frames add up to 0.49 s since the first check, just short of the half second, so
    // the new unit must still be aboard. The 0.02 s that follow bring the sum to 0.51 and the
    // third unit goes. A healthy ship keeps it throughout.
    Frame(0.3f);
    Frame(0.19f);
    EXPECT_EQ(hold_.ejected.size(), c.dumps != 0 ? 2u : 0u);
    Frame(0.02f);
    EXPECT_EQ(hold_.ejected.size(), c.dumps != 0 ? 3u : 0u);
    // Without a demanding ship the cargo was dropped for the target.
    EXPECT_EQ(pilot_.cargoContacts,
              c.dumps != 0 ? std::vector<GameObjectHandle>{target} : std::vector<GameObjectHandle>{});
    behaviour.Stop();
  }
  // targeting_ is a member of the fixture and PiracyTest's teardown does not clear its target, so
  // the test lets go of the handle itself before the world ends.
  targeting_.current.object = GameObjectHandle();
}

// Flag 0x1 alone decides whether a demand is heard. A target is set as well, to show that the
// cargo is credited to the ship that made the demand and not to the current target.
TEST_F(PiracyTest, EjectCargoAnswersADemandOnlyWithItsFlagAndForTheDemandingShip) {
  for (const uint32_t flags : {0x0u, 0x1u}) {
    SCOPED_TRACE(flags);
    hold_.units.Clear();
    hold_.ejected.clear();
    hold_.Put(1, "Gold");
    pilot_.calls.clear();
    pilot_.cargoContacts.clear();
    targeting_.current.object = Object();
    // Both thresholds are 0 and the two condition checks are off, so the demand is the only thing
    // here that can cause a dump.
    const uint32_t* block = Record({0, flags, Bits(1.0f), Bits(0.0f), Bits(0.0f)}, {Response("Comply")});
    AIEjectCargo behaviour(&owner_, block, 10);
    behaviour.Start();
    const GameObjectHandle pirate = Object();
    comms_.Deliver(pirate, 7);
    EXPECT_TRUE(hold_.ejected.empty());
    comms_.Deliver(pirate, piracy::kDemandMessage);
    // No frame is run between the message and this check: the dump and the answer have to happen
    // inside the delivery.
    EXPECT_EQ(hold_.ejected, flags != 0 ? std::vector<uint64_t>{1} : std::vector<uint64_t>{});
    EXPECT_EQ(pilot_.calls,
              flags != 0 ? std::vector<std::string>{"RespondAt Comply at one"} : std::vector<std::string>{});
    EXPECT_EQ(pilot_.cargoContacts,
              flags != 0 ? std::vector<GameObjectHandle>{pirate} : std::vector<GameObjectHandle>{});
    behaviour.Stop();
    EXPECT_TRUE(comms_.listeners.empty());
  }
  targeting_.current.object = GameObjectHandle();
}

// The flags combine: 0x1 empties, 0x2 fills and 0x8 mixes the fill, which makes 0xB all three
// together. The fake does not add cargo when it is asked to fill, so the unit count shows the
// emptying alone.
TEST_F(PiracyTest, CargoManagementEmptiesAndFillsTheHoldByItsFlags) {
  struct Case {
    const char* name;
    uint32_t flags;
    float minimum, maximum;
    bool emptied, filled, mixed;
  };
  const Case cases[] = {
      {"nothing", 0x0, 0.2f, 0.8f, false, false, false},
      {"empty", 0x1, 0.2f, 0.8f, true, false, false},
      {"fill between", 0x2, 0.2f, 0.8f, false, true, false},
      {"fill, maximum not larger", 0x2, 0.6f, 0.6f, false, true, false},
      {"empty, fill and mix", 0xB, 0.2f, 0.8f, true, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hold_.units.Clear();
    hold_.fill.clear();
    hold_.Put(1, "Gold");
    hold_.Put(2, "Tin");
    const uint32_t* block = Record({0, c.flags, Bits(c.minimum), Bits(c.maximum)});
    AICargoManagement behaviour(&owner_, block, 4);
    behaviour.Start();
    EXPECT_EQ(hold_.units.Count(), c.emptied ? 0u : 2u);
    ASSERT_EQ(hold_.fill.size(), c.filled ? 4u : 0u);
    if (!c.filled) continue;
    EXPECT_GE(hold_.fill[0], c.minimum);
    // The level is drawn from the minimum up to but not including the maximum. When the maximum is
    // not larger there is no range to draw from, and the minimum is used as it stands.
    EXPECT_TRUE(c.maximum > c.minimum ? hold_.fill[0] < c.maximum : hold_.fill[0] == c.minimum);
    // With mixing, one share is drawn from 0.3 up to 0.7 and the other is what remains of 1, so a
    // draw of 0.4 leaves 0.6. Without mixing the first share is the whole and the second is zero.
    if (c.mixed) {
      EXPECT_GE(hold_.fill[2], 0.3f);
      EXPECT_LT(hold_.fill[2], 0.7f);
      EXPECT_FLOAT_EQ(hold_.fill[1], 1.0f - hold_.fill[2]);
    } else {
      EXPECT_EQ(hold_.fill[1], 1.0f);
      EXPECT_EQ(hold_.fill[2], 0.0f);
    }
    EXPECT_EQ(hold_.fill[3], 0.0f);
    behaviour.Stop();
  }
  // A hold that keeps what it is asked to give up ends the emptying.
  hold_.Put(1, "Gold");
  hold_.Put(2, "Tin");
  hold_.keeps = true;
  // The record ends after the flags, since emptying alone needs neither a level nor a range. A
  // loop that ran until the hold was empty would not return from Start here, so the first refused
  // removal has to end it.
  AICargoManagement stubborn(&owner_, Record({0, 0x1}), 2);
  stubborn.Start();
  EXPECT_EQ(hold_.units.Count(), 2u);
  hold_.keeps = false;
}

// A ship's hold as a component of the ship.
class ShipHold final : public ComponentBase, public hud_test::CargoHoldFake {
 public:
  ShipHold(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // Registering the hold under ICargoContainer is what lets a behaviour reach the cargo through
  // the ship's handle. The fixture's hold_ belongs to the pilot under test and is reached through
  // owner_ instead.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ICargoContainer>(registry, this, clearing);
  }
};

// A victim with four gold entries (worth 400) targeted by the pirate.
class AttackTargetTest : public PiracyTest {
 protected:
  // The victim is a real live object and not a bare handle, because the behaviour looks up its
  // hold to set the threshold. It is made the current target before any behaviour starts, since
  // the target is read at Start.
  void SetUp() override {
    PiracyTest::SetUp();
    ObjectPrototype& prototype = Prototype("Victim", {});
    ASSERT_TRUE(prototype.AddComponent("ShipHold"));
    victim_ = Create(prototype);
    GameObject::FromHandle(victim_)->GoLive();
    PassUntil([&] { return victim_.IsLive(); });
    auto* hold = static_cast<ShipHold*>(victim_.GetInterface<ICargoContainer>());
    ASSERT_NE(hold, nullptr);
    for (uint64_t unit = 1; unit <= 4; ++unit) hold->Add(unit, "Gold", ~0ull, 0);
    targeting_.current.object = victim_;
  }
  // The handles to the victim are released before the base tears down the world that owns it.
  void BeforeArenaStops() override {
    targeting_.current.object = GameObjectHandle();
    victim_.Reset();
    PiracyTest::BeforeArenaStops();
  }
  // Gives null as long as the parameter has not been written, so a test asserts the pointer before
  // it reads the number.
  const int32_t* CargoToCollect() const { return PayloadOf<ParamInt32>(table_->Get("AIPirate:CargoToCollect").Get()); }

  ComponentType<ShipHold> holdType_{"ShipHold", 4};
  GameObjectHandle victim_;
};

// The third word chooses what is attacked, the tracker's target or the pilot's own ship. In both
// cases it is the tracker's target that keeps the attack alive: once that is gone, the next frame
// returns the pilot to its default state and ends the subscription.
TEST_F(AttackTargetTest, TheAttackStartsOnTheTrackersTargetOrTheOwnShipAndEndsWithTheTarget) {
  for (const uint32_t ownShip : {0u, 1u}) {
    SCOPED_TRACE(ownShip);
    tactics_.attacks.clear();
    pilot_.calls.clear();
    targeting_.current.object = victim_;
    AIAttackTarget behaviour(&owner_, Record({0, 1, ownShip}), 3);
    behaviour.Start();
    ASSERT_EQ(tactics_.attacks.size(), 1u);
    EXPECT_EQ(tactics_.attacks[0].weight, 2.0f);
    EXPECT_EQ(tactics_.attacks[0].member, pilot_.ship);
    EXPECT_EQ(tactics_.attacks[0].target, ownShip != 0 ? pilot_.ship : victim_);
    EXPECT_EQ(tactics_.attacks[0].slot, 0);
    EXPECT_FALSE(tactics_.attacks[0].disabled);
    Frame(0.1f);
    EXPECT_EQ(behaviour.Slot().slot.GetState(), SubscriberSlot::kLive);
    targeting_.current.object = GameObjectHandle();
    Frame(0.1f);
    EXPECT_EQ(pilot_.calls, std::vector<std::string>{"EnterDefaultState"});
    EXPECT_EQ(behaviour.Slot().slot.GetState(), SubscriberSlot::kNone);
    behaviour.Stop();
  }
  // Without a target nothing is attacked.
  tactics_.attacks.clear();
  AIAttackTarget idle(&owner_, Record({0, 1, 0}), 3);
  idle.Start();
  EXPECT_TRUE(tactics_.attacks.empty());
  idle.Stop();
  // Each of the three behaviours, including the one that found no target, leaves one clearing of
  // slot 0 behind.
  EXPECT_EQ(tactics_.cleared, (std::vector<uint32_t>{0, 0, 0}));
}

// The threshold is 100, a quarter of the victim's 400. The counted sums go 30, 60 and then 160, so
// the first two bring a complaint and the third contents the pirate. The stranger's gold must stay
// out, or the first count would already reach 130.
TEST_F(AttackTargetTest, DroppedCanistersAreCountedEverySecondUntilTheyMeetTheThreshold) {
  AIAttackTarget behaviour(&owner_, Record({0, 1, 0}), 3);
  behaviour.Start();
  EXPECT_EQ(behaviour.TargetCargoValue(), 400);
  EXPECT_FLOAT_EQ(behaviour.Threshold(), 100.0f);
  const GameObjectHandle other = Object();
  Drop(other, "Gold");  // someone else's
  Drop(victim_, "Tin");
  Frame(0.1f);
  EXPECT_EQ(chatter_.lines, std::vector<std::string>{"Pirate_OnUnsatisfactoryCargoDropped to one"});
  // Nothing more is counted before the second is up.
  Drop(victim_, "Tin");
  // The halves have exact float values, so the two frames make precisely one second. That is not
  // yet enough for the next count, and the 0.1 s that follow are.
  Frame(0.5f);
  Frame(0.5f);
  EXPECT_EQ(chatter_.lines.size(), 1u);
  Frame(0.1f);
  EXPECT_EQ(chatter_.lines.size(), 2u);
  // The same sum again says nothing.
  Frame(1.1f);
  EXPECT_EQ(chatter_.lines.size(), 2u);
  Drop(victim_, "Dust");  // worth nothing: not collected
  const GameObjectHandle gold = Drop(victim_, "Gold");
  Frame(1.1f);
  EXPECT_EQ(chatter_.lines.back(), "Pirate_OnSatisfactoryCargoDropped to one");
  EXPECT_TRUE(behaviour.Satisfied());
  // The three values are reset to -1, in this order. Along with the hostile declaration and the
  // cleared target this is what satisfaction leaves behind.
  EXPECT_EQ(knowledge_.writes, (std::vector<std::string>{"C-1", "A-1", "B-1"}));
  EXPECT_EQ(group_.hostile, std::vector<GameObjectHandle>{victim_});
  EXPECT_FALSE(targeting_.current.object.IsSet());
  ASSERT_NE(CargoToCollect(), nullptr);
  // The three are both tins and the gold. This parameter and the mark of 1 are what AIScoopCargo
  // works from afterwards: it looks for canisters with the mark and counts the parameter down as
  // it takes them.
  EXPECT_EQ(*CargoToCollect(), 3);
  ASSERT_EQ(knowledge_.flagged.size(), 3u);
  bool goldFlagged = false;
  for (const auto& flagged : knowledge_.flagged) {
    EXPECT_EQ(flagged.second, 1);
    goldFlagged = goldFlagged || flagged.first == gold;
  }
  EXPECT_TRUE(goldFlagged);
  EXPECT_EQ(pilot_.calls, std::vector<std::string>{"EnterDefaultState"});
  EXPECT_EQ(behaviour.Slot().slot.GetState(), SubscriberSlot::kNone);
}

// With skill 1.6 and temperament 0.2 the threshold is 100 x (1 + 0.2 - 1.6) = -40. A sum of 0
// already exceeds that, so without the demand for one counted canister the pirate would be content
// before anything was dropped. Dust does not count, because it is worth nothing.
TEST_F(AttackTargetTest, AThresholdOfZeroOrBelowStillWantsOneCountedCanisterAndFlagZeroNeverCounts) {
  struct Case {
    const char* name;
    uint32_t flags;
    float skill;
    bool satisfiedByDust, satisfiedByTin;
  };
  const Case cases[] = {
      {"threshold -40", 0x1, 1.6f, false, true},
      {"watching off", 0x0, 1.6f, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Canisters of the previous case come from the same victim and would be counted again. The
    // target also has to be set anew, because a satisfied pirate clears it.
    radar_.contacts.ClearReleasingKeys();
    targeting_.current.object = victim_;
    pilot_.skill = c.skill;
    pilot_.temperament = 0.2f;
    AIAttackTarget behaviour(&owner_, Record({0, c.flags, 0}), 3);
    behaviour.Start();
    EXPECT_FLOAT_EQ(behaviour.Threshold(), -40.0f);
    Frame(0.1f);
    EXPECT_FALSE(behaviour.Satisfied());
    Drop(victim_, "Dust");
    Frame(1.1f);
    EXPECT_EQ(behaviour.Satisfied(), c.satisfiedByDust);
    Drop(victim_, "Tin");
    Frame(1.1f);
    EXPECT_EQ(behaviour.Satisfied(), c.satisfiedByTin);
    behaviour.Stop();
  }
}

// A ship in space for the pirate: where it is, its control block and its
// unit's pilot.
class PirateShipBody final : public ComponentBase, public ILocation, public IUnitController, public IShipControl {
 public:
  PirateShipBody(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  // One component stands for the place, the unit and the control block, so a behaviour finds all
  // three on the same ship handle and Body can get back to the component from any one of them.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IUnitController>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
  }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  void SetState(const char*) override {}
  bool IsInState(const char*) const override { return false; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  // Null stands for a ship without an AI pilot, which the pirate's search treats differently from
  // a piloted one.
  IAIPilot* GetPilot() const override { return aiPilot; }
  void SetPilot(IAIPilot* p) override { aiPilot = p; }
  void ClearPilot() override { aiPilot = nullptr; }
  oStringA PreviousMotivationName() const override { return oStringA(); }
  Duty* GetActiveMotivation() const override { return nullptr; }
  bool IsFlownByLocalPlayer() const override { return false; }
  oMatrix44 transform = oMatrix44::Identity();
  IAIPilot* aiPilot = nullptr;
};

// An object of the location with a faction: the relation updates it is
// given.
class FactionObject final : public ComponentBase, public RecordingFactionMember {
 public:
  FactionObject(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IFactionMember>(registry, this, clearing);
  }
  // Calls are appended with their arguments, so a test sees both what was reported and how often.
  void UpdateRelationFor(const GameObjectHandle& ship, float amount, bool flag) override {
    updates.push_back({ship, amount, flag});
  }
  struct Update {
    GameObjectHandle ship;
    float amount;
    bool flag;
  };
  std::vector<Update> updates;
};

// Record fields from +4, as the tests vary them.
struct PirateData {
  // The fields stand in the order in which Make writes them, and the two must change together. The
  // tests use further bits: 1 << 2 lets police be robbed, 1 << 3 asks for a pilot aboard and 1 <<
  // 5 refuses piloted ships.
  uint32_t flags = (1u << 1) | (1u << 4);  // rob, hurry
  uint32_t mask = 0;
  float demandTime = 10.0f;
  int32_t minCargo = 0, altMinCargo = 0;
  uint32_t minKnown = 0, altMinKnown = 0;
  // A chance of 1 lets each ship go and 0 lets none go, so the tests use these two ends to stay
  // clear of random results.
  float letGo = 0.0f;
  float approach = 1000.0f;
};

class PirateTest : public PiracyTest {
 protected:
  // The ship of the pilot is replaced by one that has a place, which the distances need. It stands
  // at z = 0, so another ship's z is also its distance, and it is kept out of the contacts so that
  // it cannot become its own candidate.
  void SetUp() override {
    PiracyTest::SetUp();
    owner_.Offer<IShipControl>(&control_);
    owner_.Offer<ISpaceLocationAdmin>(&admin_);
    pilot_.ship = Ship("Pirate", 0.0f, false);
  }
  // The behaviour goes first, while the fakes and the objects it refers to still exist, and then
  // the location's list of handles.
  void BeforeArenaStops() override {
    behaviour_.reset();
    admin_.ships.clear();
    PiracyTest::BeforeArenaStops();
  }
  // A live ship at z, its hold filled with the items, flown by an AI pilot
  // unless told otherwise, and listed among the contacts with the signal
  // and relation.
  GameObjectHandle Ship(const char* name, float z, bool contact = true, bool aiPilot = true,
                        std::vector<const char*> cargo = {"Gold", "Gold", "Gold", "Gold"}, float signal = 1.0f,
                        float relation = 0.0f) {
    ObjectPrototype& prototype = Prototype(name, {});
    EXPECT_TRUE(prototype.AddComponent("PirateShipBody"));
    EXPECT_TRUE(prototype.AddComponent("ShipHold"));
    const GameObjectHandle handle = Create(prototype);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    // The ship can be placed only after it is live, because Body reaches the component through an
    // interface lookup and the result is used without a check for null.
    Place(handle, z);
    auto* hold = static_cast<ShipHold*>(handle.GetInterface<ICargoContainer>());
    uint64_t unit = 1;
    for (const char* item : cargo) hold->Add(unit++, item, ~0ull, 0);
    if (aiPilot) {
      // The body keeps a plain pointer, which stays good as the vector grows because the pilots
      // are allocated one by one. The newest ship's pilot is at the back, and tests rely on that
      // to change it right after the ship is made.
      pilots_.push_back(std::make_unique<Pilot>());
      Body(handle)->aiPilot = pilots_.back().get();
    }
    if (contact) {
      RadarContact value;
      value.signal = signal;
      value.relation = relation;
      radar_.contacts.FindOrInsert(handle)->value = value;
    }
    return handle;
  }
  // The interface is cast across to the whole component, so this serves only ships built by
  // Ship(). For an object whose ILocation is another class it gives null.
  static PirateShipBody* Body(const GameObjectHandle& ship) {
    return dynamic_cast<PirateShipBody*>(ship.GetInterface<ILocation>());
  }
  static void Place(const GameObjectHandle& ship, float z) {
    Body(ship)->transform.translation = oVector4(0.0f, 0.0f, z, 1.0f);
  }
  // Builds the new behaviour, destroys the previous one as the pointer is assigned, and only then
  // calls Start. A reference from an earlier call is dead after that. The ten head words and the
  // two responses of five make the 20 passed as the length.
  AIPirate& Make(const PirateData& d) {
    behaviour_ = std::make_unique<AIPirate>(
        &owner_,
        Record({0, d.flags, d.mask, Bits(d.demandTime), static_cast<uint32_t>(d.minCargo),
                static_cast<uint32_t>(d.altMinCargo), d.minKnown, d.altMinKnown, Bits(d.letGo), Bits(d.approach)},
               {Response("Demand"), Response("Release")}),
        20);
    behaviour_->Start();
    return *behaviour_;
  }

  ComponentType<PirateShipBody> pirateBodyType_{"PirateShipBody", 16};
  ComponentType<FactionObject> factionObjectType_{"FactionObject", 4};
  ai_test::ShipsAdmin admin_;
  ComponentType<ShipHold> pirateHoldType_{"ShipHold", 4};
  std::vector<std::unique_ptr<Pilot>> pilots_;
  steering_test::Control control_;
  std::unique_ptr<AIPirate> behaviour_;
};

// Follows one robbery from the choice to the payment. The farther ship is made first, so choosing
// the nearer one cannot be an accident of order.
TEST_F(PirateTest, ThePirateDemandsFromTheNearestShipAndTakesHalfItsCargosValueAtTemperamentOne) {
  pilot_.temperament = 1.0f;
  pilot_.skill = 0.0f;
  const GameObjectHandle far = Ship("Far", 3000.0f);
  const GameObjectHandle near = Ship("Near", 2000.0f);
  AIPirate& pirate = Make(PirateData());
  Frame(0.1f);
  ASSERT_EQ(pirate.Candidate(), near);
  ASSERT_EQ(tactics_.formations.size(), 1u);
  // The flight is aimed 100 m short of the candidate, on the pirate's side: 2000 - 100 = 1900. The
  // hold distance of 900 lies inside the approach distance of 1000, so a pirate that keeps it is
  // near enough to make its demand.
  EXPECT_EQ(tactics_.formations[0].speed, 350.0f);
  EXPECT_EQ(tactics_.formations[0].reference, near);
  EXPECT_FLOAT_EQ(tactics_.formations[0].point.z(), 1900.0f);
  EXPECT_EQ(chatter_.lines, std::vector<std::string>{"Pirate_Arrival to all"});
  const float* hold = PayloadOf<ParamFloat>(table_->Get("HoldDistanceFromTarget:Dist").Get());
  ASSERT_NE(hold, nullptr);
  EXPECT_FLOAT_EQ(*hold, 900.0f);

  // Within the approach distance the candidate becomes the victim.
  Place(near, 999.0f);
  Frame(0.1f);
  EXPECT_EQ(pirate.Victim(), near);
  EXPECT_FALSE(pirate.Candidate().IsSet());
  // With temperament 1 and skill 0 the threshold is 400 / 4 x (1 + 1 - 0) = 200, half of the
  // cargo's value.
  EXPECT_FLOAT_EQ(pirate.Threshold(), 200.0f);
  EXPECT_EQ(pilot_.calls, std::vector<std::string>{"RespondAt Demand at one"});
  EXPECT_TRUE(control_.hardpointsDeployed);

  chatter_.lines.clear();
  Drop(near, "Gold");
  // Were this gold counted, the sum would be 200 at once and the pirate content too early. Only
  // the victim's own 100 may count here.
  Drop(far, "Gold");  // another ship's
  Frame(0.1f);
  EXPECT_EQ(chatter_.lines, std::vector<std::string>{"Pirate_OnUnsatisfactoryCargoDropped to one"});
  Frame(0.1f);
  EXPECT_EQ(chatter_.lines.size(), 1u);  // the same sum is said once
  // The second gold brings the sum to exactly 200, and reaching the threshold is enough. Unlike
  // AIAttackTarget, which waits a second between counts, the pirate has noticed each drop in the
  // very next frame.
  Drop(near, "Gold");
  Frame(0.1f);
  EXPECT_EQ(chatter_.lines.back(), "Pirate_OnSatisfactoryCargoDropped to one");
  EXPECT_FALSE(pirate.Victim().IsSet());
  EXPECT_EQ(pilot_.calls.back(), "EnterDefaultState");
  const int32_t* toCollect = PayloadOf<ParamInt32>(table_->Get("AIPirate:CargoToCollect").Get());
  ASSERT_NE(toCollect, nullptr);
  EXPECT_EQ(*toCollect, 2);
  EXPECT_EQ(knowledge_.writes, (std::vector<std::string>{"C-1", "A-1", "B-1"}));
}

// The first frame chooses the ship and the second, since 500 is inside the approach distance,
// makes the demand or lets the ship go. With a chance of 1 the release comes in place of the
// demand, so no "Demand" is recorded.
TEST_F(PirateTest, AWorthlessVictimRunsTheDemandOutAndAChanceOfOneLetsEveryShipGo) {
  struct Case {
    const char* name;
    std::vector<const char*> cargo;
    float letGo;
    float waited;  // after the demand
    std::vector<std::string> calls;
  };
  const Case cases[] = {
      {"cargo worth nothing: the demand runs out",
       {"Dust"},
       0.0f,
       10.5f,
       {"RespondAt Demand at one", "RespondAt Release at one"}},
      {"a worthless victim still within its time", {"Dust"}, 0.0f, 9.5f, {"RespondAt Demand at one"}},
      {"a chance of 1 lets it go", {"Gold"}, 1.0f, 0.0f, {"RespondAt Release at one"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    pilot_.calls.clear();
    radar_.contacts.ClearReleasingKeys();
    const GameObjectHandle ship = Ship("Trader", 500.0f, true, true, c.cargo);
    PirateData d;
    d.letGo = c.letGo;
    AIPirate& pirate = Make(d);
    Frame(0.1f);
    Frame(0.1f);
    // Steps of 0.5 s have no rounding error, so 10.5 gives 21 frames and 9.5 gives 19, which lie
    // on either side of the 10 s demand time. A wait of 0 runs no frame.
    for (float t = 0.0f; t + 0.5f <= c.waited; t += 0.5f) Frame(0.5f);
    EXPECT_EQ(pilot_.calls, c.calls);
    EXPECT_FALSE(pirate.Candidate().IsSet());
    (void)ship;
  }
}

// Each row departs from the accepted trader in what its name says, so a failure points at one
// rule. The ship stands at 2000, beyond the approach distance, so a chosen ship is still the
// candidate after the single frame and not yet the victim.
TEST_F(PirateTest, TheSearchPassesOverShipsItMayNotRob) {
  struct Case {
    const char* name;
    uint32_t flags;
    bool aiPilot, police;
    float signal, relation, shieldDamage;
    bool chosen;
  };
  // Robbery with hurry. Hurry matters to the other rows, because without it the ship must be known
  // to the knowledge, and the fake knows no ship unless told.
  constexpr uint32_t kBase = (1u << 1) | (1u << 4);
  const Case cases[] = {
      {"a trader", kBase, true, false, 1.0f, 0.0f, 0.0f, true},
      {"a weak signal of a piloted ship", kBase, true, false, 0.5f, 0.0f, 0.0f, false},
      {"an allied standing", kBase, true, false, 1.0f, 85.0f, 0.0f, false},
      {"police", kBase, true, true, 1.0f, 0.0f, 0.0f, false},
      {"police allowed", kBase | (1u << 2), true, true, 1.0f, 0.0f, 0.0f, true},
      {"no pilot, pilots needed", kBase | (1u << 3), false, false, 0.5f, 0.0f, 0.0f, false},
      {"no pilot", kBase, false, false, 0.5f, 0.0f, 0.0f, true},
      {"piloted ships refused", kBase | (1u << 5), true, false, 1.0f, 0.0f, 0.0f, false},
      {"unknown to the knowledge without hurry", 1u << 1, true, false, 1.0f, 0.0f, 0.0f, false},
      {"own shields down: no search", kBase, true, false, 1.0f, 0.0f, 1.0f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    radar_.contacts.ClearReleasingKeys();
    damage_.shieldDamage = c.shieldDamage;
    const GameObjectHandle ship = Ship("Other", 2000.0f, true, c.aiPilot, {"Gold"}, c.signal, c.relation);
    // This marks the pilot of the ship just made, not the pirate's own, so it is the intended prey
    // that belongs to the police.
    if (c.police) pilots_.back()->lawEnforcement = true;
    PirateData d;
    d.flags = c.flags;
    AIPirate& pirate = Make(d);
    Frame(0.1f);
    EXPECT_EQ(pirate.Candidate() == ship, c.chosen);
  }
  damage_.shieldDamage = 0.0f;

  // The minimum cargo value comes from the pilot's parameter when it is not
  // negative.
  EXPECT_EQ(Make(PirateData()).MinimumCargoValue(), 0);
  *table_->GetOrInsertInt("AIPirate:MinCargoValue") = 250;
  // The parameter is read when a behaviour is made and started, so each check makes a new one.
  // With 250 in the table the record's value is set aside, while -1 counts as not given and the
  // record's 40 applies.
  EXPECT_EQ(Make(PirateData()).MinimumCargoValue(), 250);
  *table_->GetOrInsertInt("AIPirate:MinCargoValue") = -1;
  PirateData d;
  d.minCargo = 40;
  EXPECT_EQ(Make(d).MinimumCargoValue(), 40);
}

// Covers a victim that refuses and the remark on other ships. The demand still has most of its 10
// s to run when the refusal arrives, so the release in the next frame can come only from the
// refusal.
TEST_F(PirateTest, ARefusalEndsTheDemandAndOtherShipsAreNoticedOncePerStart) {
  const GameObjectHandle victim = Ship("Victim", 500.0f);
  AIPirate& pirate = Make(PirateData());
  Frame(0.1f);
  Frame(0.1f);
  ASSERT_EQ(pirate.Victim(), victim);
  comms_.Deliver(victim, AIPirate::kRefusing);
  pilot_.calls.clear();
  Frame(0.1f);
  EXPECT_EQ(pilot_.calls, std::vector<std::string>{"RespondAt Release at one"});
  EXPECT_FALSE(pirate.DemandTimer() > 0.0f);

  chatter_.lines.clear();
  // The victim is entered among the radar's ships alone first, to show that it is no cause for
  // alarm. Two strangers then follow and two frames run, yet only one remark may be made.
  radar_.ships.FindOrInsert(victim);
  Frame(0.1f);
  EXPECT_TRUE(chatter_.lines.empty());  // the victim is not an enemy
  radar_.ships.FindOrInsert(Ship("Hunter", 4000.0f, false));
  radar_.ships.FindOrInsert(Ship("Second", 4500.0f, false));
  Frame(0.1f);
  Frame(0.1f);
  EXPECT_EQ(chatter_.lines, std::vector<std::string>{"Pirate_OnEnemyShipDetection to one"});
  pirate.Stop();
  EXPECT_TRUE(comms_.listeners.empty());
}

// Without hurry the candidate must be known, hence the flag on the knowledge at the start. The
// first approach is ordered with a speed of -1, and the renewal asks for 350.
TEST_F(PirateTest, TheApproachIsRenewedEveryFiveSecondsAtFullSpeedTowardsWhereTheCandidateIsNow) {
  knowledge_.known = true;
  const GameObjectHandle trader = Ship("Trader", 3000.0f);
  PirateData d;
  d.flags = 1u << 1;  // robbery, no hurry
  AIPirate& pirate = Make(d);
  Frame(0.1f);
  ASSERT_EQ(pirate.Candidate(), trader);
  ASSERT_EQ(tactics_.formations.size(), 1u);
  EXPECT_EQ(tactics_.formations[0].speed, -1.0f);
  EXPECT_TRUE(chatter_.lines.empty());  // only a hurrying pirate announces itself
  Place(trader, 2500.0f);
  for (int i = 0; i < 4; ++i) Frame(1.0f);
  EXPECT_EQ(tactics_.formations.size(), 1u);
  Frame(1.0f);  // past 5 s since the choice
  ASSERT_EQ(tactics_.formations.size(), 2u);
  EXPECT_EQ(tactics_.formations[1].speed, 350.0f);
  EXPECT_EQ(tactics_.formations[1].reference, trader);
  // The point is reckoned from the trader's new place, 2500 - 100. Had the place at the time of
  // the choice been kept, it would be 2900.
  EXPECT_FLOAT_EQ(tactics_.formations[1].point.z(), 2400.0f);
}

// Here it is the pirate's own pilot that is or is not of the law, and the chance of 1 makes it
// release the trader at once.
TEST_F(PirateTest, APoliceShipLettingACandidateGoTellsTheLocationsFactionObjects) {
  struct Case {
    const char* name;
    bool police;
    size_t updates;
  };
  const Case cases[] = {{"police or military", true, 1}, {"any other pilot", false, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    radar_.contacts.ClearReleasingKeys();
    pilot_.lawEnforcement = c.police;
    ObjectPrototype& outpost = Prototype("Outpost", {});
    ASSERT_TRUE(outpost.AddComponent("FactionObject"));
    const GameObjectHandle faction = Create(outpost);
    GameObject::FromHandle(faction)->GoLive();
    PassUntil([&] { return faction.IsLive(); });
    // The bystander has no faction component, so the round of the location's objects has to pass
    // over it and still reach the outpost.
    admin_.ships = {faction, Ship("Bystander", 9000.0f, false)};
    const GameObjectHandle trader = Ship("Trader", 500.0f);
    PirateData d;
    d.flags = (1u << 1) | (1u << 2) | (1u << 4);
    d.letGo = 1.0f;
    Make(d);
    Frame(0.1f);
    Frame(0.1f);
    const auto& updates = dynamic_cast<FactionObject*>(faction.GetInterface<IFactionMember>())->updates;
    ASSERT_EQ(updates.size(), c.updates);
    if (c.updates == 0) continue;
    EXPECT_EQ(updates[0].ship, trader);
    EXPECT_EQ(updates[0].amount, 1.0f);
    EXPECT_TRUE(updates[0].flag);
  }
  pilot_.lawEnforcement = false;
}

// The threshold is 200 and the single gold is worth 100, so the victim has paid something but not
// enough. The release must not be repeated, and the canister that was dropped is still marked for
// collection.
TEST_F(PirateTest, PatienceRunningOutReleasesTheVictimOnceAndMarksWhatItDropped) {
  pilot_.temperament = 1.0f;
  pilot_.skill = 0.0f;
  const GameObjectHandle victim = Ship("Victim", 500.0f);
  AIPirate& pirate = Make(PirateData());  // 10 s of demand and of patience
  Frame(0.1f);
  Frame(0.1f);
  ASSERT_EQ(pirate.Victim(), victim);
  const GameObjectHandle dropped = Drop(victim, "Gold");  // short of the threshold
  pilot_.calls.clear();
  knowledge_.flagged.clear();
  // Nine seconds after the demand both timers still run. The next five pass the 10 s mark with
  // time to spare, so a release repeated on later frames would show up as extra calls.
  for (int i = 0; i < 9; ++i) Frame(1.0f);
  EXPECT_TRUE(pilot_.calls.empty());  // still patient
  for (int i = 0; i < 5; ++i) Frame(1.0f);
  EXPECT_EQ(pilot_.calls, std::vector<std::string>{"RespondAt Release at one"});
  ASSERT_EQ(knowledge_.flagged.size(), 1u);
  EXPECT_EQ(knowledge_.flagged[0].first, dropped);
  EXPECT_EQ(knowledge_.flagged[0].second, 1);
  EXPECT_FALSE(pirate.DemandTimer() > 0.0f);
  EXPECT_EQ(pirate.Victim(), victim);  // left engaged, idle
}

// Something to scoop: a canister or a mining chunk at a place.
class Scoopable final : public ComponentBase, public ILocation, public ICargoCanister, public IMiningChunk {
 public:
  Scoopable(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    // The choice is static because the interface is registered while the object is being made,
    // before a test can reach it. Set it before creating the object, and leave it alone while such
    // objects exist, since each call of this method reads it anew.
    if (chunk) {
      RegisterInterface<IMiningChunk>(registry, this, clearing);
    } else {
      RegisterInterface<ICargoCanister>(registry, this, clearing);
    }
  }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  const CargoEntry& GetCargoUnit() const override { return unit; }
  void SetCargoUnit(const CargoEntry& u) override { unit = u; }
  ItemHandle GetCargoItem() const override { return item; }
  void SetEjectingShip(const GameObjectHandle& ship, const oMatrix44*) override { dropper = ship; }
  void SetStateName(const oStringA&) override {}
  GameObjectHandle GetEjectingShip() const override { return dropper; }
  void SetClaimant(const GameObjectHandle& ship) override { claimant = ship; }
  GameObjectHandle GetClaimant() const override { return claimant; }
  // Only the call is noted. The object stays live and listed, which lets a test find out that it
  // was taken and then use it again.
  void Destroy() override { destroyed = true; }
  void SetPhysicsDriven(uint8_t) override {}
  uint8_t GetMark() const override { return 0; }
  void SetMark(uint8_t) override {}
  void SetLeakRate(float) override {}
  void AddMineral(const ItemHandle& material, float fraction) override {
    shares.Append(FragmentShare{material, fraction});
  }
  const oArray<FragmentShare>* GetContents() const override { return &shares; }
  void SetKind(ChunkKind) override {}
  void SetLinkedObject(const GameObjectHandle& object) override { producer = object; }
  GameObjectHandle GetLinkedObject() const override { return producer; }
  const oStringA* GetDisplayToken() const override { return nullptr; }

  static bool chunk;
  oMatrix44 transform = oMatrix44::Identity();
  CargoEntry unit;
  ItemHandle item;
  GameObjectHandle dropper, claimant, producer;
  oArray<FragmentShare> shares;
  bool destroyed = false;
};
bool Scoopable::chunk = false;

class Physics final : public IShipPhysics {
 public:
  float GetMass() const override { return 1.0f; }
  void GetLinearVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oPhysics::RigidBody* GetActiveBody() const override { return nullptr; }
  // The radius of 40 sets how near a pickup must be before it is taken: 1.25 x 40 = 50 m.
  oVector4 GetBoundingRadius() const override { return oVector4::Splat(40.0f); }
};

class ScoopTest : public PirateTest {
 protected:
  void SetUp() override {
    PirateTest::SetUp();
    owner_.Offer<IShipPhysics>(&physics_);
    // A static outlives the fixture, so the test that uses chunks would otherwise change what the
    // following tests create.
    Scoopable::chunk = false;
  }
  void BeforeArenaStops() override {
    scoop_.reset();
    knowledge_.flagged.clear();
    PirateTest::BeforeArenaStops();
  }
  // A live canister at z holding the item, in the knowledge's set with the
  // mark.
  GameObjectHandle Canister(float z, uint8_t mark, const char* item = "Tin") {
    ObjectPrototype& prototype = Prototype("Floating", {});
    EXPECT_TRUE(prototype.AddComponent("Scoopable"));
    const GameObjectHandle handle = Create(prototype);
    GameObject::FromHandle(handle)->GoLive();
    PassUntil([&] { return handle.IsLive(); });
    Thing(handle)->transform.translation = oVector4(0.0f, 0.0f, z, 1.0f);
    Thing(handle)->item = items_->FindItem(item);
    // Canisters are found through the knowledge's marked set and chunks through the radar's
    // contacts, so a chunk is not listed here and its test adds it to the contacts.
    if (!Scoopable::chunk) knowledge_.flagged.push_back({handle, mark});
    return handle;
  }
  static Scoopable* Thing(const GameObjectHandle& object) {
    return dynamic_cast<Scoopable*>(object.GetInterface<ILocation>());
  }
  // The tests use these bits: 1 << 1 respects the claims of others, 1 << 2 takes marked canisters,
  // 1 << 3 unmarked ones, 1 << 4 unmarked ones by attack, and 1 << 5 mining chunks. Like the
  // pirate's Make, this destroys the previous behaviour.
  AIScoopCargo& Make(uint32_t flags, float range = 1000.0f) {
    scoop_ = std::make_unique<AIScoopCargo>(&owner_, Record({0, flags, Bits(range)}, {Response("Collect")}), 8);
    scoop_->Start();
    return *scoop_;
  }
  const int32_t* Count(const char* name) const { return PayloadOf<ParamInt32>(table_->Get(name).Get()); }

  ComponentType<Scoopable> scoopableType_{"Scoopable", 16};
  Physics physics_;
  std::unique_ptr<AIScoopCargo> scoop_;
};

// The unmarked canister is the nearest at 300, so choosing the one at 500 shows that the mark is
// judged before the distance.
TEST_F(ScoopTest, TheNearestMarkedCanisterIsFlownToScoopedAndCountedOff) {
  *table_->GetOrInsertInt("AIPirate:CargoToCollect") = 2;
  const GameObjectHandle far = Canister(800.0f, 1);
  const GameObjectHandle near = Canister(500.0f, 1);
  Canister(300.0f, 0);  // unmarked
  AIScoopCargo& scoop = Make(1u << 2);
  Frame(0.1f);
  ASSERT_EQ(scoop.Pickup(), near);
  EXPECT_EQ(Thing(near)->claimant, pilot_.ship);
  ASSERT_EQ(tactics_.formations.size(), 1u);
  EXPECT_EQ(tactics_.formations[0].weight, 2.0f);
  EXPECT_EQ(tactics_.formations[0].speed, -1.0f);
  EXPECT_EQ(tactics_.formations[0].reference, near);
  EXPECT_EQ(pilot_.calls, std::vector<std::string>{"Respond Collect"});

  // Within 200 m the scoop goes down; the canister is taken inside 50 m
  // (1.25 x the 40 m radius).
  Thing(near)->transform.translation = oVector4(0.0f, 0.0f, 150.0f, 1.0f);
  Frame(0.1f);
  EXPECT_TRUE(control_.cargoScoopLowered);
  // The time starts to count within 200 m and not when the pickup is chosen, so a long flight does
  // not use up the 15 s allowed for the scooping.
  EXPECT_FLOAT_EQ(scoop.TimeNear(), 0.1f);
  EXPECT_FALSE(Thing(near)->destroyed);
  // The name is put on the cargo unit and not only on the item, because the unit is what must
  // arrive in the hold.
  Thing(near)->unit.line.itemName = oStringA("Tin");
  hold_.units.Clear();
  // 49 is just inside the 50 m. In one frame the canister is stowed and destroyed, the reservation
  // given back, the scoop raised and the count lowered from 2 to 1.
  Thing(near)->transform.translation = oVector4(0.0f, 0.0f, 49.0f, 1.0f);
  Frame(0.1f);
  EXPECT_TRUE(Thing(near)->destroyed);
  ASSERT_EQ(hold_.units.Count(), 1u);
  EXPECT_STREQ(hold_.units[0].line.itemName.Text(), "Tin");
  EXPECT_EQ(hold_.reserved, 0);
  EXPECT_FALSE(control_.cargoScoopLowered);
  EXPECT_FALSE(scoop.Pickup().IsSet());
  EXPECT_EQ(*Count("AIPirate:CargoToCollect"), 1);
  EXPECT_EQ(pilot_.calls.back(), "EnterDefaultState");

  // A pickup not taken within 15 s of coming near is given up for good.
  Frame(0.6f);
  ASSERT_EQ(scoop.Pickup(), near);  // still listed and live
  Thing(near)->destroyed = false;
  // At 150 the canister is near enough for the time to run but too far to be taken, so 16 s pass
  // the limit of 15. It is then left out of later searches, and the farther one is chosen although
  // this one is still closer.
  Thing(near)->transform.translation = oVector4(0.0f, 0.0f, 150.0f, 1.0f);
  for (int i = 0; i < 16; ++i) Frame(1.0f);
  EXPECT_FALSE(scoop.Pickup() == near);
  Frame(0.6f);
  EXPECT_EQ(scoop.Pickup(), far);
}

// The canister may be destroyed only once the hold has accepted it, or the cargo would be lost.
// The failed attempt must also give back its reservation, raise the scoop and drop the pickup.
TEST_F(ScoopTest, ACanisterTheHoldCannotTakeStaysInSpaceAndIsGivenUp) {
  const GameObjectHandle canister = Canister(500.0f, 1);
  const GameObjectHandle other = Canister(700.0f, 1);
  AIScoopCargo& scoop = Make(1u << 2);
  Frame(0.1f);
  ASSERT_EQ(scoop.Pickup(), canister);
  // The hold fills up on the way.
  hold_.full = true;
  hold_.units.Clear();
  Thing(canister)->transform.translation = oVector4(0.0f, 0.0f, 49.0f, 1.0f);
  Frame(0.1f);
  EXPECT_FALSE(Thing(canister)->destroyed);
  EXPECT_TRUE(hold_.units.IsEmpty());
  EXPECT_EQ(hold_.reserved, 0);
  EXPECT_FALSE(scoop.Pickup().IsSet());
  EXPECT_FALSE(control_.cargoScoopLowered);

  // With room again the other canister is chosen, never the given-up one.
  hold_.full = false;
  Frame(0.6f);
  EXPECT_EQ(scoop.Pickup(), other);
}

// Pickups are sought within 1000 m, so 1500 is out of range unless the canister was dropped by the
// ship the pilot last watched. A full hold or a current target stops the search whatever the
// canister is like.
TEST_F(ScoopTest, WhichCanistersCountByMarkClaimAndTheLastTarget) {
  struct Case {
    const char* name;
    uint32_t flags;
    uint8_t mark;
    float z;
    bool claimed, droppedByTarget, full, hasTarget;
    bool chosen, attack;
  };
  const Case cases[] = {
      {"marked, marked wanted", 1u << 2, 1, 500.0f, false, false, false, false, true, false},
      {"marked, only unmarked wanted", 1u << 3, 1, 500.0f, false, false, false, false, false, false},
      {"unmarked, unmarked wanted", 1u << 3, 0, 500.0f, false, false, false, false, true, false},
      {"unmarked, by attack", 1u << 4, 0, 500.0f, false, false, false, false, true, true},
      {"claimed by another, claims respected", (1u << 2) | (1u << 1), 1, 500.0f, true, false, false, false, false,
       false},
      {"claimed by another, claims ignored", 1u << 2, 1, 500.0f, true, false, false, false, true, false},
      {"out of range", 1u << 2, 1, 1500.0f, false, false, false, false, false, false},
      {"out of range but the last target's", 1u << 2, 1, 1500.0f, false, true, false, false, true, false},
      {"the hold is full", 1u << 2, 1, 500.0f, false, false, true, false, false, false},
      {"the ship has a target", 1u << 2, 1, 500.0f, false, false, false, true, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Canisters of earlier cases are still live, so they are taken out of the set and the one made
    // below is the only choice.
    knowledge_.flagged.clear();
    tactics_.attacks.clear();
    const GameObjectHandle canister = Canister(c.z, c.mark);
    if (c.claimed) Thing(canister)->claimant = Ship("Claimant", 900.0f, false);
    pilot_.watched = GameObjectHandle();
    if (c.droppedByTarget) {
      pilot_.watched = Ship("LastTarget", 1200.0f, false);
      Thing(canister)->dropper = pilot_.watched;
    }
    hold_.full = c.full;
    targeting_.current.object = c.hasTarget ? Ship("Target", 700.0f, false) : GameObjectHandle();
    AIScoopCargo& scoop = Make(c.flags);
    Frame(0.1f);
    EXPECT_EQ(scoop.Pickup() == canister, c.chosen);
    // Only the flag for unmarked cargo by attack sets the collecting state and orders an attack.
    // With the other flags the pickup is chosen without one.
    EXPECT_EQ(scoop.Collecting(), c.attack);
    EXPECT_EQ(tactics_.attacks.size(), c.attack ? 1u : 0u);
  }
  hold_.full = false;
  targeting_.current.object = GameObjectHandle();
  pilot_.watched = GameObjectHandle();
}

// The tin is added second and has the larger share, 0.7 against 0.3, so taking simply the first
// mineral would give the wrong name.
TEST_F(ScoopTest, AScoopedMiningChunkRecordsItsMainMineralAndTheChunkCounts) {
  *table_->GetOrInsertInt("MiningDuty:ChunksToCollect") = 3;
  Scoopable::chunk = true;
  const GameObjectHandle chunk = Canister(40.0f, 0);
  Thing(chunk)->producer = pilot_.ship;
  Thing(chunk)->AddMineral(items_->FindItem("Gold"), 0.3f);
  Thing(chunk)->AddMineral(items_->FindItem("Tin"), 0.7f);
  radar_.contacts.FindOrInsert(chunk);
  // No producer is set on this chunk, so it does not count as the ship's own. At 30 it is closer
  // than the right one at 40, which shows that the producer is checked before the distance.
  const GameObjectHandle other = Canister(30.0f, 0);  // another ship's chunk
  radar_.contacts.FindOrInsert(other);
  AIScoopCargo& scoop = Make(1u << 5);
  // At 40 the chunk is already inside the 50 m, so the first frame chooses it and the next one
  // takes it.
  Frame(0.1f);
  ASSERT_EQ(scoop.Pickup(), chunk);
  tactics_.calls.clear();
  Frame(0.1f);
  EXPECT_FALSE(scoop.Pickup().IsSet());
  const oStringA* mined = PayloadOf<ParamText>(table_->Get("MiningDuty:LastMinedItem").Get());
  ASSERT_NE(mined, nullptr);
  EXPECT_STREQ(mined->Text(), "Tin");
  EXPECT_EQ(*Count("MiningDuty:ChunksToCollect"), 2);
  // This parameter was not in the table before and starts from nothing, so it reads 1 while the
  // number still to collect falls from 3 to 2.
  EXPECT_EQ(*Count("MiningDuty:UnconvertedChunksCollected"), 1);
  EXPECT_EQ(tactics_.calls, std::vector<std::string>{"ClearFormation"});
}

}  // namespace
}  // namespace piracy_behaviours_test
