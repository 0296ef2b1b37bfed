// The live station world of the station stores' tests: the stand-in web
// API in process (replies scripted per path), a commander object with its
// character, wallet and trade route cache, the ship it flies (control,
// hull item, docking, location, a recording hold and two fuel tanks)
// docked at a station object, the modules a test fits to it (by index),
// and recorders of the sounds, the station voice and the game
// flow's disconnect reports.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <strings.h>

#include "engine/objects/component_type.h"
#include "engine/webservices/http_client.h"
#include "engine/webservices/web_api_connection.h"
#include "engine/webservices/web_api_interfaces.h"
#include "engine/webservices/web_api_request.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/player_character.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/cargo_container.h"
#include "game/interfaces/cockpit_replacement.h"
#include "game/interfaces/commander_data_service.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/fire_groups.h"
#include "game/interfaces/frame_shift_drive.h"
#include "game/interfaces/fuel_manager.h"
#include "game/interfaces/fuel_tanks.h"
#include "game/interfaces/jump_range_function.h"
#include "game/interfaces/market_stats.h"
#include "game/interfaces/module_slot_locks.h"
#include "game/interfaces/owned_ships.h"
#include "game/interfaces/owner_audio.h"
#include "game/interfaces/power_plant.h"
#include "game/interfaces/reputation.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/ship_livery.h"
#include "game/interfaces/ship_mass.h"
#include "game/interfaces/space_ship.h"
#include "game/interfaces/station_voice.h"
#include "game/interfaces/stats_group.h"
#include "game/interfaces/trade_route_cache.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/engine/webservices/web_api_fakes.h"
#include "tests/game/items/item_fixture.h"
#include "tests/game/market_stats_stub.h"
#include "tests/game/stationservices/station_test_fixture.h"
#include "tests/game/trade_route_cache_stub.h"
#include "tools/standin_store/standin_store.h"
#include "tools/webapi_standin/webapi_standin.h"

namespace live_station_test {

using oWeb::test::FakeLogin;
using oWeb::test::FakeServerTime;
using oWeb::test::WaitUntil;

// Sent compares a recorded request's path with the whole string it is given, so these constants
// carry the version prefix and have no leading slash. A test that passes a shortened path gets an
// empty list back, not an error.
constexpr const char* kListPath = "1.5/vantor/market/list";
constexpr const char* kTradePath = "1.5/vantor/market/trade";

// The transport's waits between attempts pass at once.
inline double FastClock() {
  // The static starts at 0 and grows by 10 on each call, so the first reading is 10 and the next
  // 20. It is never reset, so time keeps rising from one test to the next within a process and a
  // test can rely on differences only, not on absolute readings.
  static double now = 0;
  return now += 10.0;
}

// A hold of plain units (name, owner object, mission), recording the
// inventory replies it was handed.
class TestHold final : public ICargoContainer {
 public:
  // The predicate decides alone: neither the owner object nor the mission is looked at unless the
  // predicate itself does so.
  int32_t CountMatching(const CargoPredicate& p) const override {
    return static_cast<int32_t>(
        std::count_if(units.begin(), units.end(), [&](const CargoEntry& e) { return p.Accept(e); }));
  }
  // Matches on the commodity name without regard to case, so units added under a differently cased
  // name still count. Owner, value and mission play no part.
  int32_t CountItem(const ItemHandle& item) const override {
    return static_cast<int32_t>(std::count_if(units.begin(), units.end(), [&](const CargoEntry& e) {
      return oStringA::EqualsNoCase(e.line.commodityName, item.GetName());
    }));
  }
  bool HasUnit(uint64_t) const override { return false; }
  uint32_t GetFreeSlots(const ItemHandle&, const CargoReservation&) const override {
    // Counts down from a fixed 16 and stops at 0: 3 units leave 13 slots, 16 or more leave none.
    // The size test comes first because the unsigned subtraction would otherwise wrap to a huge
    // number once the hold has more than 16 units. The item and the reservation make no
    // difference.
    return units.size() < 16 ? static_cast<uint32_t>(16 - units.size()) : 0;
  }
  // The mean is an integer division, so fractions are dropped: accepted values of 50 and 53 give
  // 51. The sum is kept in 64 bits so that many dear units cannot overflow it, and n guards the
  // division when nothing is accepted.
  int32_t GetAverageValue(const CargoPredicate& p) const override {
    int64_t sum = 0, n = 0;
    for (const CargoEntry& e : units) {
      if (!p.Accept(e)) continue;
      sum += e.line.value;
      ++n;
    }
    return n != 0 ? static_cast<int32_t>(sum / n) : 0;
  }
  // Puts in every unit asked for without checking for room, and stamps each with the hold's owner,
  // which is how bought units come to count as the commander's own in Count. The owner must
  // therefore be set before the first purchase; SetUpWorld does this.
  uint32_t AddUnits(const ItemHandle& item, uint32_t count, int32_t value, bool, CargoReservation&) override {
    for (uint32_t i = 0; i < count; ++i) Add(item.GetName().Text(), owner, value);
    return count;
  }
  // The entry is stored with the owner object and mission it arrives with, unlike AddUnits, which
  // sets the hold's own owner.
  bool AddEntry(const CargoEntry& entry, CargoReservation&) override {
    units.push_back(entry);
    return true;
  }
  uint32_t RemoveUnits(const CargoPredicate& p, uint32_t max) override { return RemoveUnitsWhere(p, max); }
  bool RemoveUnit(uint64_t) override { return false; }
  uint32_t AddMissionUnits(const ItemHandle&, uint32_t, int32_t, bool, uint64_t, CargoReservation&) override {
    return 0;
  }
  bool InsertEntry(const CargoEntry&, CargoReservation&) override { return false; }
  uint32_t RemoveUnitsWhere(const CargoPredicate& p, uint32_t max) override {
    uint32_t removed = 0;
    // The loop has no step of its own because erase already returns the unit after the removed
    // one; stepping again would skip a unit. Units go from the front until max are gone: with A,
    // B, A, A and a max of 2 for A, the hold keeps B, A and the result is 2. A max of 0 removes
    // nothing.
    for (auto it = units.begin(); it != units.end() && removed < max;) {
      if (p.Accept(*it)) {
        it = units.erase(it);
        ++removed;
      } else {
        ++it;
      }
    }
    return removed;
  }
  bool RemoveUnitById(uint64_t) override { return false; }
  void RewriteUnits(const std::function<CargoEntry(const CargoEntry&)>&) override {}
  int32_t GetUsedSlots() const override { return static_cast<int32_t>(units.size()); }
  float GetCapacityValue() const override { return 0.0f; }
  float GetCargoMass() const override { return 0.0f; }
  bool IsFull() const override { return false; }
  int32_t GetCapacity() const override { return capacity; }
  bool EjectUnit(uint64_t, uint8_t) override { return false; }
  void EjectAll() override {}
  void SpillCargo() override {}
  const oArray<CargoEntry>& GetContents() const override {
    // The list is rebuilt from units on each call, since tests change units directly. The
    // reference handed out always points to this one array, so a later call overwrites what an
    // earlier caller still holds.
    contents_.Clear();
    for (const CargoEntry& e : units) contents_.Append(e);
    return contents_;
  }
  // Appends to the caller's array without clearing it, so an array used twice holds the results of
  // both calls.
  void CollectUnits(const CargoPredicate& p, oArray<CargoEntry>& out, bool) const override {
    for (const CargoEntry& e : units) {
      if (p.Accept(e)) out.Append(e);
    }
  }
  float GetFillFraction() const override { return 0.0f; }
  bool IsCargoHatchOperational() const override { return false; }
  bool TestEjectModule() const override { return false; }
  GameObjectHandle GetEjectModule() const override { return GameObjectHandle(); }
  ICargoHatch* GetEjectModuleInterface() const override { return nullptr; }
  void SetEjectModule(const GameObjectHandle&) override {}
  void SyncWithInventoryText(const oStringA& xml, bool replace, bool report) override {
    // Only a reply that both replaces the hold and is to be reported is noted, and the text alone
    // is kept: units stay as they were, so a test that expects new contents has to look at
    // inventories.
    if (replace && report) inventories.push_back(xml.Text());
  }
  void SyncWithInventory(const oArray<CommodityLine>&, bool, bool) override {}
  void AddListener(ICargoListener*) override {}
  void RemoveListener(ICargoListener*) override {}
  void AttachRack(const GameObjectHandle&) override {}
  void DetachRack(const GameObjectHandle&) override {}
  void SetInitialFill(float, float, float, float) override {}
  bool HasFreeSlot() const override { return true; }
  int32_t Reserve() override { return 0; }
  void ReleaseReservation(int32_t) override {}

  // The name serves as both commodity name and item name. The owner is passed in rather than taken
  // from the hold, so a test can load units belonging to someone else.
  void Add(const char* name, const GameObjectHandle& by, int32_t value = 50, uint64_t mission = 0) {
    CargoEntry e;
    e.line.commodityName = oStringA(name);
    e.line.itemName = oStringA(name);
    e.line.value = value;
    e.line.missionId = mission;
    e.ownerObject = by;
    units.push_back(e);
  }
  // With own true it counts the units whose owner object is the hold's owner, with own false those
  // of anyone else. The two results together give the full number of units of that name, compared
  // without regard to case.
  int Count(const char* name, bool own) const {
    return static_cast<int>(std::count_if(units.begin(), units.end(), [&](const CargoEntry& e) {
      return oStringA::EqualsNoCase(e.line.commodityName, oStringA(name)) && (e.ownerObject == owner) == own;
    }));
  }

  std::vector<CargoEntry> units;
  // What GetCapacity reports. GetFreeSlots and HasFreeSlot do not read it, so changing it alters
  // the reported size only.
  int32_t capacity = 16;
  std::vector<std::string> inventories;
  GameObjectHandle owner;  // the commander, owner of bought units

 private:
  mutable oArray<CargoEntry> contents_;
};

// The commander object's single component, answering for the character, wallet, trade routes,
// reputation, fleet and statistics at once. Calls that would change the outside world are turned
// into text lines or list entries, while plain fields such as standing and takes steer the
// answers. SetUpWorld leaves a pointer to it in commander_.
class TestCommander final : public ComponentBase,
                            public IPlayerCharacter,
                            public MarketStatsStub,
                            public TradeRouteCacheStub,
                            public IReputation,
                            public IOwnedShips,
                            public ICharacterStats {
 public:
  TestCommander(GameObject* owner, const void* data) : ComponentBase(owner, data) { credits = 1000; }
  // The same list serves for registering and, with clearing set, for taking the interfaces back.
  // An interface missing here cannot be found through the object's handle even though the class
  // implements it.
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IPlayerCharacter>(registry, this, clearing);
    RegisterInterface<IMarketStats>(registry, this, clearing);
    RegisterInterface<ITradeRouteCache>(registry, this, clearing);
    RegisterInterface<ICharacterStats>(registry, this, clearing);
    RegisterInterface<IReputation>(registry, this, clearing);
    RegisterInterface<IOwnedShips>(registry, this, clearing);
  }
  // IOwnedShips: the fleet as a list; the new ship records handed over
  // (taken when `takes` says so; the character keeps its current ship).
  const std::vector<ShipSummary>& GetOwnedShips() const override { return fleet; }
  void AddOwnedShip(const ShipSummary& owned) override { fleet.push_back(owned); }
  bool RemoveOwnedShip(uint32_t shipId) override {
    // Erases all ships with this id, so duplicates go together, and reports false when there was
    // none.
    return std::erase_if(fleet, [&](const ShipSummary& s) { return s.id == shipId; }) != 0;
  }
  // Stops at the first ship with the id, and adds none when the id is unknown, so false means the
  // fleet is unchanged.
  bool UpdateOwnedShip(uint32_t shipId, uint64_t marketId, uint64_t systemAddress) override {
    for (ShipSummary& s : fleet) {
      if (s.id != shipId) continue;
      s.lastMarketId = marketId;
      s.lastSystemAddress = systemAddress;
      return true;
    }
    return false;
  }
  bool TakeNewShip(const std::shared_ptr<ShipRecord>& record, const GameObjectHandle&) override {
    // The record is kept before the answer is given, so a test can inspect a ship that was refused
    // as well as one that was taken.
    newShips.push_back(record);
    return takes;
  }
  GameObjectHandle GetFocusObject() const override { return focus; }
  // IReputation: one standing whatever the faction; the factions asked
  // about, "<faction> <linked>".
  float GetStanding(uint64_t faction, uint64_t linked) const override {
    askedStanding.push_back(std::to_string(faction) + " " + std::to_string(linked));
    return standing;
  }
  bool GetStandingAgo(float*, uint64_t, uint64_t, uint64_t) const override { return false; }
  void RequestReputation() override {}
  int32_t GetRank(uint32_t) const override { return 0; }
  int32_t GetRankLimit(uint32_t) const override { return 0; }
  // ICharacterStats: the canister rewards alone.
  int32_t GetCount(uint32_t index) const override {
    return index == kNumCanisterRewardsCollected ? canisterRewards : 0;
  }
  float GetTime(uint32_t) const override { return 0.0f; }
  // Hands out the address of the very field GetCount reads, so a write through the pointer shows
  // in the next count. Callers must be ready for null, which any other index gives.
  int32_t* CountRef(uint32_t index) override {
    return index == kNumCanisterRewardsCollected ? &canisterRewards : nullptr;
  }
  float* TimeRef(uint32_t) override { return nullptr; }
  GameObjectHandle GetCurrentShip() const override { return ship; }
  // The law records cleared: "bounty <faction> <active>", "fine ...".
  void RemoveBounty(uint64_t faction, bool active) override {
    // The lines go into the same list as those of RemoveFine, so the order in which bounties and
    // fines were cleared can be checked. Faction 7 with active false gives "bounty 7 dormant".
    cleared.push_back("bounty " + std::to_string(faction) + (active ? " active" : " dormant"));
  }
  void RemoveFine(uint64_t faction, bool active) override {
    cleared.push_back("fine " + std::to_string(faction) + (active ? " active" : " dormant"));
  }
  // The fines and bounties the scan and the crimes add: "<faction> <fine>
  // <bounty>".
  void AddBountyAndFine(uint64_t faction, uint32_t fine, uint32_t bounty) override {
    // Fine and bounty stay in one line even when one is zero: faction 7 with a fine of 200 and no
    // bounty gives "7 200 0".
    added.push_back(std::to_string(faction) + " " + std::to_string(fine) + " " + std::to_string(bounty));
  }
  bool HasCommanderId() const override { return hasId; }
  uint64_t GetCommanderId() const override { return 42; }
  // IMarketStats: every amount affordable (unless a test clears
  // affordAll: then what the credits cover), no change planned; the
  // balance reply's "credits" when it has one.
  bool CanAfford(uint64_t amount) const override { return affordAll || MarketStatsStub::CanAfford(amount); }
  void ReadBalanceReplyOrAdd(const oStringA& reply, int64_t amount, int64_t, bool) override {
    // The amount is noted whichever way the balance is then found, so changes shows what was asked
    // for while credits shows the outcome.
    changes.push_back(amount);
    const std::string text = reply.Text();
    const size_t at = text.find("<credits>");
    // The tag has 9 characters, so at + 9 is the first digit, and stoll stops at the closing tag.
    // A reply with "<credits>900</credits>" sets 900 whatever the amount; one without the tag
    // moves 1000 by -150 to 850. A tag with no number after it makes stoll throw.
    credits = at != std::string::npos ? std::stoll(text.substr(at + 9)) : credits + amount;
  }
  bool PlanCreditChange(int64_t, int64_t*, int64_t*, int64_t*, bool) const override { return false; }
  // ITradeRouteCache: the route stars of one system (routeSystem, once a
  // test gives it routes) and the directed amounts of `routes`.
  const TradeRouteStarSet* GetRouteStars(SystemAddress system) const override {
    // A routeSystem of 0 stands for no routes, so null comes back even when system 0 is asked
    // about. Any system other than routeSystem also gets null, not an empty set.
    return routeSystem != 0 && system.Value() == routeSystem ? &routeStars : nullptr;
  }
  // A route of the system's data: its stars join the system's route stars.
  void AddRoute(uint64_t from, uint64_t to, const char* commodity, float amount) {
    // The key has a direction and a commodity, so the way back needs a call of its own. Adding the
    // same key again overwrites the amount instead of summing it.
    const TradeRouteKey key{from, to, oSymbol(oStringA(commodity))};
    routes.FindOrInsert(key)->value = TradeRouteEntry{key, amount, 0};
    for (uint64_t star : {from, to}) {
      if (star != routeSystem) routeStars.FindOrInsert(star);
    }
  }

  GameObjectHandle ship;
  uint64_t routeSystem = 0;
  TradeRouteStarSet routeStars;
  bool hasId = true;
  bool affordAll = true;
  int32_t canisterRewards = 0;
  std::vector<std::string> cleared;
  std::vector<std::string> added;
  // Signed amounts in the order they were handed to ReadBalanceReplyOrAdd.
  std::vector<int64_t> changes;
  float standing = 0.0f;
  mutable std::vector<std::string> askedStanding;
  std::vector<ShipSummary> fleet;
  std::vector<std::shared_ptr<ShipRecord>> newShips;
  bool takes = false;
  GameObjectHandle focus;  // the point of focus (none unless a test sets it)
};

// What the ship objects made from now on offer besides the rest: the
// defence system and fire groups (outfitting waits for them), the hold,
// the figures of the outfitting summary.
inline bool gShipOffersDefence = false;
// Inline variables are shared by the whole test program and outlast each test, so a test that
// changes one of these switches has to put it back, or later tests get a different ship.
inline bool gShipOffersHold = true;
inline bool gShipOffersFigures = false;
inline bool gShipOffersLivery = false;

// The ship's livery: each call recorded as a line.
class TestLivery final : public IShipLivery {
 public:
  void ApplyDefaultPaintJob(bool) override { calls.push_back("default paint"); }
  // Slot and job go straight into a std::string and so must not be null. Slot "hull" with job
  // "red" is recorded as "paint hull red"; the flag is not recorded.
  void ApplyPaintJob(const char* slot, const char* job, bool) override {
    calls.push_back(std::string("paint ") + slot + " " + job);
  }
  void ApplyDefaultDecal(uint32_t place, bool) override { calls.push_back("default decal " + std::to_string(place)); }
  void ApplyDecal(uint32_t place, const char* placement, const char* decal, bool) override {
    calls.push_back("decal " + std::to_string(place) + " " + placement + " " + decal);
  }
  void ClearPaintJob(bool) override { calls.push_back("clear paint"); }
  void ClearDecal(uint32_t place, bool) override { calls.push_back("clear decal " + std::to_string(place)); }
  std::vector<std::string> calls;
};

// The mass registry, fuel manager, power plant and frame shift drive as
// the outfitting summary reads them: masses 50 (all) and 60 (flags 1 and
// 2), a 16 t tank half full, a demand of 3; the drive's ranges are 100 +
// cargo + fuel, 7 now, and with another drive item mass + fuel / 100,
// each such call recorded as "item mass fuel".
class TestShipFigures final : public IShipMass,
                              public IFuelManager,
                              public IPowerPlant,
                              public IFrameShiftDrive,
                              public IJumpRangeFunction {
 public:
  // The two known masks give different masses so that a test can tell from a result which of them
  // was asked for; any other mask weighs nothing.
  float GetMass(int32_t mask) const override { return mask == -1 ? 50.0f : mask == 3 ? 60.0f : 0.0f; }
  MassTicketRef AddMassEntry(float, int32_t) override { return MassTicketRef(); }
  bool RemoveMassEntry(int32_t) override { return false; }
  // Belongs with the tank capacity of 16 and the fraction of 0.5 below: 16 times 0.5 is 8. Change
  // the three together or the summary's figures contradict each other.
  float FuelAmount() const override { return 8.0f; }
  void SetActiveTank(const GameObjectHandle&) override {}
  void RemoveTank(const GameObjectHandle&, float, float, float) override {}
  float ActiveTankCapacity() const override { return 16.0f; }
  float FixedFuelAmount() const override { return 0.0f; }
  float GetMainTankFraction() const override { return 0.5f; }
  IPowerDistributor* GetDistributor() override { return nullptr; }
  int32_t GetChannelId(const char*) const override { return -1; }
  float Demand() const override { return 3.0f; }
  void SetSetupFlag(uint32_t) override {}
  // The offset of 100 makes the inputs readable from the result: a cargo of 4 and a fuel of 8 give
  // 112, well away from the current range of 7.
  float GetRangeFor(float cargo, float fuel) const override { return 100.0f + cargo + fuel; }
  float GetCurrentRange() const override { return 7.0f; }
  float GetRangeWith(const ItemHandle& drive, float mass, float fuel) const override {
    // snprintf cuts the line at 95 characters, so an overlong item name costs the figures behind
    // it but does not overrun the buffer. An empty drive handle is written as "none".
    char line[96];
    std::snprintf(line, sizeof line, "%s %g %g", drive.IsEmpty() ? "none" : drive.GetName().Text(),
                  static_cast<double>(mass), static_cast<double>(fuel));
    ranges.emplace_back(line);
    // Mass sits before the point and fuel behind it, so a mass of 60 with a fuel of 8 gives 60.08
    // and a test can see both in one number.
    return mass + fuel / 100.0f;
  }
  mutable std::vector<std::string> ranges;
};

// The ship object's main component. It answers most interfaces itself and passes the hold, the
// livery and the summary figures on to members, which therefore live exactly as long as the ship.
// Tests reach it through shipPart_ and set its public fields, while refuelling and module changes
// are recorded as text.
class TestShip final : public ComponentBase,
                       public IModuleProvider,
                       public IDefenceSystem,
                       public IFireGroups,
                       public IShipControl,
                       public ISpaceShip,
                       public IShipDocking,
                       public IFuelTanks,
                       public ILocation,
                       public ICockpitReplacement,
                       public IModuleSlotLocks {
 public:
  TestShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<ICockpitReplacement>(registry, this, clearing);
    RegisterInterface<IModuleProvider>(registry, this, clearing);
    RegisterInterface<IModuleSlotLocks>(registry, this, clearing);
    RegisterInterface<IFuelTanks>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<IShipDocking>(registry, this, clearing);
    // The switches are read here, when the object registers its interfaces, so a test must set
    // them before SetUpWorld makes the ship. They are read again on the clearing run and should
    // keep their values until the ship is gone, so that the same interfaces are taken back as were
    // offered.
    if (gShipOffersHold) RegisterInterface<ICargoContainer>(registry, &hold, clearing);
    if (gShipOffersLivery) RegisterInterface<IShipLivery>(registry, &livery, clearing);
    if (gShipOffersDefence) {
      RegisterInterface<IDefenceSystem>(registry, this, clearing);
      RegisterInterface<IFireGroups>(registry, this, clearing);
    }
    if (gShipOffersFigures) {
      RegisterInterface<IShipMass>(registry, &figures, clearing);
      RegisterInterface<IFuelManager>(registry, &figures, clearing);
      RegisterInterface<IPowerPlant>(registry, &figures, clearing);
      RegisterInterface<IFrameShiftDrive>(registry, &figures, clearing);
      RegisterInterface<IJumpRangeFunction>(registry, &figures, clearing);
    }
  }
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  int32_t GetCurrentGroup() const override { return 0; }
  bool HasWeapons(int32_t) const override { return false; }
  // IModuleProvider: the modules a test fits, by index.
  int32_t GetLastModuleIndex() const override { return static_cast<int32_t>(modules.size()) - 1; }
  // An index outside the list, negative ones included, gives an empty handle. The sign is tested
  // first, because a negative number cast to size_t would become a very large one.
  GameObjectHandle GetModuleHandle(int32_t index) const override {
    return index >= 0 && static_cast<size_t>(index) < modules.size() ? modules[static_cast<size_t>(index)]
                                                                     : GameObjectHandle();
  }
  // The rack's slots (none unless a test adds them): each with its name,
  // category mask, fitted item and module object and the items it takes.
  // Removals and replacements are recorded and applied at once.
  struct RackSlot {
    std::string name;
    uint64_t mask = 0;
    ItemHandle fitted;
    GameObjectHandle module;
    // Item names as CanFitItem compares them, exact in case. An empty list means the slot takes
    // nothing.
    std::vector<std::string> takes;
    uint32_t flags = 0;
    bool closed = false;  // closed to fitting
    bool fixed = false;   // its module may not be sold
  };
  bool IsClosedToFitting(uint32_t i) const override { return i < slots.size() && slots[i].closed; }
  bool IsModuleFixed(uint32_t i) const override { return i < slots.size() && slots[i].fixed; }
  uint32_t SlotCount() const override { return static_cast<uint32_t>(slots.size()); }
  uint32_t SlotFlags(uint32_t i) const override { return i < slots.size() ? slots[i].flags : 0; }
  // Ignores case and returns the first match, so slots whose names differ only in case cannot be
  // told apart. An unknown name gives -1, which must be tested before it is cast to an unsigned
  // index.
  int32_t SlotIndexByName(const char* name) const override {
    for (size_t i = 0; i < slots.size(); ++i) {
      if (strcasecmp(slots[i].name.c_str(), name) == 0) return static_cast<int32_t>(i);
    }
    return -1;
  }
  uint64_t SlotCategoryMask(uint32_t i) const override { return i < slots.size() ? slots[i].mask : 0; }
  oStringA SlotName(uint32_t i) const override { return oStringA(i < slots.size() ? slots[i].name.c_str() : ""); }
  bool IsSlotListed(uint32_t i) const override { return i < slots.size(); }
  // Both the slot and the item name must match exactly, case included, unlike SlotIndexByName.
  // Neither the closed flag nor the category mask is consulted; callers learn about those from
  // their own queries.
  bool CanFitItem(const ItemHandle& item, const char* slot) override {
    for (const RackSlot& s : slots) {
      if (s.name != slot) continue;
      for (const std::string& t : s.takes) {
        if (t == item.GetName().Text()) return true;
      }
    }
    return false;
  }
  bool ItemInSlot(uint32_t i, ItemHandle* item) const override {
    // On false the caller's item is left untouched, so it must not be read without checking the
    // result. An empty slot and an index past the end look the same here.
    if (i >= slots.size() || slots[i].fitted.IsEmpty()) return false;
    *item = slots[i].fitted;
    return true;
  }
  GameObjectHandle ModuleInSlot(uint32_t i) const override {
    return i < slots.size() ? slots[i].module : GameObjectHandle();
  }
  GameObjectHandle ModuleInSlotByName(const char* name) const override {
    const int32_t i = SlotIndexByName(name);
    return i >= 0 ? ModuleInSlot(static_cast<uint32_t>(i)) : GameObjectHandle();
  }
  // Unlike the queries above, this does not test the index, which must be below SlotCount. The
  // slot itself stays in the list, so the indexes of the others do not move.
  void RemoveModule(uint32_t i) override {
    rackCalls.push_back("remove " + std::to_string(i));
    slots[i].fitted = ItemHandle();
    slots[i].module = GameObjectHandle();
  }
  GameObjectHandle ReplaceModule(uint32_t i, const ItemHandle& item, bool, bool) override {
    rackCalls.push_back("replace " + std::to_string(i) + " " + item.GetName().Text());
    slots[i].fitted = item;
    // Without makeModule the slot keeps the module object it already had and that handle is
    // returned. After a RemoveModule it is empty, so a test that needs a fresh object has to set
    // makeModule.
    if (makeModule) slots[i].module = makeModule();
    return slots[i].module;
  }
  // Makes the module object of a replacement (none unless a test sets it).
  std::function<GameObjectHandle()> makeModule;
  bool IsSettled() const override { return settled; }
  // One listener is held at a time and a new one takes the place of the old. RemoveListener
  // compares first, so a listener that was already replaced cannot drop its successor.
  void AddListener(IModuleListener* l) override { listener = l; }
  void RemoveListener(IModuleListener* l) override {
    if (listener == l) listener = nullptr;
  }
  // Each notice, and whether the ship was no longer live (killed) then.
  void SetReplaced(bool replaced) override {
    cockpitCalls.push_back(std::string("cockpit replaced ") + (replaced ? "true" : "false") +
                           (GetOwnerHandle().IsLive() ? "" : " once not live"));
  }
  std::vector<std::string> cockpitCalls;
  std::vector<RackSlot> slots;
  std::vector<std::string> rackCalls;
  // Not called by the ship itself: a test uses it to send the module notices. It is not owned, and
  // is null while nobody listens.
  IModuleListener* listener = nullptr;
  bool settled = true;

  bool IsFlownByLocalPlayer() const override { return true; }
  ItemHandle GetShipItem() const override { return ItemHandle(); }
  bool IsLanded() const override { return true; }
  bool IsInsideStation() const override { return false; }
  bool IsApproaching() const override { return false; }
  bool IsLaunching() const override { return false; }
  GameObjectHandle GetStation() const override { return station; }
  // IFuelTanks: a 16 t main tank (unless a test sets another) and a 0.5 t
  // reservoir.
  float MainTankLevel() const override { return mainLevel; }
  float MainTankCapacity() const override { return mainCapacity; }
  float ReservoirLevel() const override { return reservoirLevel; }
  float ReservoirCapacity() const override { return 0.5f; }
  // Fills both tanks to 1.0 and records the fuel's name alone, which sets it apart from AddFuel,
  // whose line also carries the tons.
  void Refuel(const ItemHandle& fuel) override {
    refuelled.push_back(fuel.GetName().Text());
    mainLevel = reservoirLevel = 1.0f;
  }
  void AddFuel(const ItemHandle& fuel, float tons) override {
    // Only recorded; the levels do not move. to_string writes six decimals, so 2.5 t of a fuel
    // appears as its name followed by "2.500000".
    refuelled.push_back(std::string(fuel.GetName().Text()) + " " + std::to_string(tons));
  }
  oStringA GetShipType() const override { return oStringA(shipType.c_str()); }
  // ILocation: in the star system of systemAddress (0 unless a test sets
  // one).
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4(0.0f, 0.0f, 0.0f, 0.0f); }
  uint64_t GetSystemAddress() const override { return systemAddress; }
  GameObjectHandle station;
  uint64_t systemAddress = 0;
  TestHold hold;
  TestShipFigures figures;
  TestLivery livery;
  float mainLevel = 1.0f, reservoirLevel = 1.0f, mainCapacity = 16.0f;
  std::vector<std::string> refuelled;
  std::vector<GameObjectHandle> modules;
  std::string shipType = "Crane";
};

// Offers no interface of its own. It gives the station object a component, so that the ship's
// docking can point to a real, live object.
class TestDock final : public ComponentBase {
 public:
  TestDock(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
};

// Presents the one player object as both the local commander and the full list of players. The
// list has one entry even when player is empty, so a reader still has to check the handle.
class Commanders final : public ICommanderDataService {
 public:
  uint32_t GetLocalUserId() const override { return 0; }
  uint64_t GetTalkSessionId() const override { return 0; }
  GameObjectHandle GetCommanderObject() const override { return player; }
  std::vector<GameObjectHandle> GetPlayerObjects() const override { return {player}; }
  GameObjectHandle player;
};

// Sound events and voice calls share one list, so a test can check their order across the two
// interfaces. Sound names are stored bare, while voice calls get a leading word and their number,
// as in "voice 3 open".
class Sounds final : public IOwnerAudio, public IStationVoice {
 public:
  void PostSoundEvent(const char* name) override { events.push_back(name); }
  void ServiceScreen(uint32_t kind, bool open) override {
    events.push_back("voice " + std::to_string(kind) + (open ? " open" : " closed"));
  }
  void ServicePurchase(uint32_t kind) override { events.push_back("purchase " + std::to_string(kind)); }
  void LawDone(uint32_t kind) override { events.push_back("law done " + std::to_string(kind)); }
  void RearmDone(uint32_t kind) override { events.push_back("rearm done " + std::to_string(kind)); }
  void RepairDone(uint32_t kind) override { events.push_back("repair done " + std::to_string(kind)); }
  void AvailableMissionCue(uint32_t cue) override { events.push_back("offer cue " + std::to_string(cue)); }
  void ActiveMissionCue(uint32_t cue) override { events.push_back("mission cue " + std::to_string(cue)); }
  void DecalSelected() override { events.push_back("decal selected"); }
  std::vector<std::string> events;
};

// Keeps each disconnect report as the reason followed by its type in brackets, so a reason "lost"
// of type 2 reads "lost (2)".
class Flow final : public IMainGameFlow {
 public:
  bool KeepsStartPosition() const override { return false; }
  void ReportDisconnect(const oStringA& reason, int32_t type) override {
    reports.push_back(std::string(reason.Text()) + " (" + std::to_string(type) + ")");
  }
  std::vector<std::string> reports;
};

// The world: items from a pack, the movie of a screen offering its method
// list, live objects, the server (over the stand-in store when one is
// given) and the owner's services.
class LiveStationWorld : public station_test::StationWorld {
 protected:
  // Builds the world in dependency order: items, object system, the three live objects, the
  // server, the connection to it, and last the services. The ASSERT lines leave only this
  // function, so callers should wrap the call in ASSERT_NO_FATAL_FAILURE; otherwise a test runs on
  // with null pointers.
  void SetUpWorld(const std::string& pack, const char* movie, const char* const* methods,
                  standin_store::Store* store = nullptr) {
    StationWorld::SetUp();
    // Set before any request exists, so that none measures its waits by the real clock. TearDown
    // takes it away again, as the setting is shared by all requests.
    oWeb::WebApiRequestBase::SetClock(&FastClock);
    Offer({methods, UIMethodLists::kGameFlowInputEnable});
    definitions.Add(movie);
    loader.log.trees = true;
    ASSERT_NO_FATAL_FAILURE(BuildItems(pack));
    context_ = std::make_unique<oNetObjectContext>();
    // The context draws its object ids from blocks_, so this has to happen before the first object
    // is made.
    context_->GetIdProvider().SetBlockSource(&blocks_);
    system_ = std::make_unique<GameObjectSystem>(*context_);
    system_->SetGlobalFinder(&global_);
    factory_ = std::make_unique<ObjectFactory>(*system_);
    // A single byte is enough as component data because the three test components only pass it to
    // their base and read nothing from it.
    const char byte = 0;
    // The names must equal those the ComponentType members register, or AddComponent fails. Their
    // order fixes the prototype indexes used just below: 0 commander, 1 ship, 2 station.
    for (const char* name : {"TestCommander", "TestShip", "TestDock"}) {
      prototypes_.push_back(std::make_unique<ObjectPrototype>(name));
      ASSERT_TRUE(prototypes_.back()->AddComponent(name, &byte, 1));
    }
    player_ = factory_->CreateFromPrototype(*prototypes_[0], true, GameObjectHandle());
    ship_ = factory_->CreateFromPrototype(*prototypes_[1], true, GameObjectHandle());
    station_ = factory_->CreateFromPrototype(*prototypes_[2], true, GameObjectHandle());
    for (const GameObjectHandle& h : {player_, ship_, station_}) GameObject::FromHandle(h)->GoLive();
    // Going live takes passes of the system, so it is run in steps of 16 ms until all three are
    // live. The limit of 20 turns an object that never gets there into a failed assertion instead
    // of an endless loop.
    for (int i = 0; i < 20 && !(player_.IsLive() && ship_.IsLive() && station_.IsLive()); ++i) system_->RunPass(0.016f);
    ASSERT_TRUE(player_.IsLive() && ship_.IsLive() && station_.IsLive());
    // The cast down is valid because each of these components registers itself for the interface
    // asked for. The pointers are not owned and hold only while the object system lives.
    commander_ = static_cast<TestCommander*>(player_.GetInterface<IPlayerCharacter>());
    shipPart_ = static_cast<TestShip*>(ship_.GetInterface<ISpaceShip>());
    // The objects are tied together here: commander to ship, ship to station, and the hold to the
    // commander as owner of what is bought.
    commander_->ship = ship_;
    shipPart_->station = station_;
    shipPart_->hold.owner = player_;
    commanders_.player = player_;
    webapi_standin::StandIn::Options options;
    options.sessionFields = false;
    options.store = store;
    // The server must be up before the next statement, which asks it for the port to connect to.
    server_ = std::make_unique<webapi_standin::StandIn>(options);
    connection_ = new oWeb::WebApiConnection(client_.Connect(oStringA("127.0.0.1"), server_->Port(), false), &login_,
                                             nullptr, nullptr, false, oStringA());
    // The fixture's own reference, given back in TearDown. The connection is counted, so it is
    // released there and not deleted.
    connection_->AddRef();
    login_.connection = connection_;
    // 2014-06-01 12:00:05 UTC.
    time_.seconds = 1401624005;
    owner.Add<ICommanderDataService>(&commanders_);
    owner.Add<IItemDatabase>(static_cast<IItemDatabase*>(items.get()));
    // One recorder is entered under two interfaces, so that sounds and voice land in the same
    // list.
    owner.Add<IOwnerAudio>(&sounds_);
    owner.Add<IStationVoice>(&sounds_);
    owner.Add<IMainGameFlow>(&flow_);
    owner.Add<oWeb::IWebApiLogin>(&login_);
    owner.Add<oWeb::IServerTime>(&time_);
  }
  // Takes the world down roughly in reverse. It also has to work after SetUpWorld stopped halfway,
  // hence the null tests on the connection and the ship part.
  void TearDown() override {
    server_.reset();
    if (connection_ != nullptr) connection_->Release();
    connection_ = nullptr;
    // The handles kept outside the object system are emptied while it still exists, since
    // commanders_ is a member and outlives it.
    commanders_.player = GameObjectHandle();
    // Done while the ship object is still there, because shipPart_ points into it. It drops the
    // handles to module objects that the ship would otherwise hold until its own end.
    if (shipPart_ != nullptr) {
      shipPart_->modules.clear();
      shipPart_->slots.clear();
    }
    player_ = ship_ = station_ = GameObjectHandle();
    // Prototypes and factory go before the system, and the system before the context, because the
    // factory was built on the system and the system on the context.
    prototypes_.clear();
    factory_.reset();
    system_.reset();
    context_.reset();
    oWeb::WebApiRequestBase::SetClock(nullptr);
    StationWorld::TearDown();
  }
  // Returns copies in the order the server lists them, so the result stays as it was when later
  // requests arrive. Call it again to see new ones.
  std::vector<webapi_standin::RecordedRequest> Sent(const char* path) {
    std::vector<webapi_standin::RecordedRequest> out;
    for (const auto& request : server_->Requests()) {
      if (request.path == path) out.push_back(request);
    }
    return out;
  }

  // These must exist before SetUpWorld makes the prototypes, which find the component types by
  // name. As members they are ready by then and last until the fixture itself is destroyed.
  ComponentType<TestCommander> commanderType_{"TestCommander", 2};
  ComponentType<TestShip> shipType_{"TestShip", 2};
  ComponentType<TestDock> dockType_{"TestDock", 2};
  // Declared ahead of the context and system that use them: members are destroyed in reverse
  // order, so the id source and the global registry outlive both even if TearDown did not run.
  LocalIdBlockSource blocks_;
  ServiceRegistry global_;
  std::unique_ptr<oNetObjectContext> context_;
  std::unique_ptr<GameObjectSystem> system_;
  std::unique_ptr<ObjectFactory> factory_;
  std::vector<std::unique_ptr<ObjectPrototype>> prototypes_;
  GameObjectHandle player_, ship_, station_;
  TestCommander* commander_ = nullptr;
  TestShip* shipPart_ = nullptr;
  Commanders commanders_;
  Sounds sounds_;
  Flow flow_;
  FakeServerTime time_;
  FakeLogin login_;
  oWeb::HttpClient client_;
  // A raw pointer to a counted object, holding one reference from SetUpWorld to TearDown; null
  // means that no connection was made.
  oWeb::WebApiConnection* connection_ = nullptr;
  std::unique_ptr<webapi_standin::StandIn> server_;
};

}  // namespace live_station_test
