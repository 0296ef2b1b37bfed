// ICrimeAndLaw: a ship's criminal record and its law enforcement point, as
// the HUD, the AI, the weapons, supercruise, station services and missions
// use it (the law's CrimeAndLawComponent, game/law, implements it). The
// defaults answer as a clean ship that nothing is recorded against.
//
// Game thread.
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/crime_type.h"
#include "src/core/maths/matrix_double.h"
#include "src/core/text/string.h"

struct CargoEntry;

// The faction-to-bounty map of a ship (the commander's
// "T_JurisdictionBounties" form).
using CrimeBountyMap = std::map<uint64_t, uint32_t>;

// Where a police ship saw something to investigate: the location id and the
// frame within it.
struct ScanRecord {
  uint64_t locationId = 0;
  oMatrix44d frame = oMatrix44d::Identity();
};

class ICrimeAndLaw {
 public:
  static constexpr const char* kInterfaceName = "ICrimeAndLaw";

  // The ship has a bounty anywhere.
  virtual bool IsWanted() const { return GetTotalBounty() != 0; }
  // The object answerable for this one's deeds (a ship's pilot, a drone's
  // owner); empty when none is named.
  virtual GameObjectHandle GetResponsibleObject() const { return GameObjectHandle(); }
  // The ship this one's record is linked to (a fighter's carrier, a ship
  // under another's command); empty for a ship on its own account. Such a
  // ship is no one's prey and drops no cargo for pirates.
  virtual GameObjectHandle GetLinkedShip() const { return GameObjectHandle(); }
  // Records an offence (the victim may be empty, the name empty).
  virtual void CommitCrime(int32_t type, const GameObjectHandle& victim, const oStringA& victimName) {
    (void)type;
    (void)victim;
    (void)victimName;
  }
  // The bounty in the current location's jurisdiction.
  virtual uint32_t GetLocalBounty() const { return 0; }
  virtual uint64_t GetTotalBounty() const { return 0; }
  // The ship's bounty for the faction (0 when it has none).
  virtual uint64_t GetBountyForFaction(uint64_t faction) const = 0;
  // Appends the factions with a bounty that ids does not hold yet.
  virtual void ListBountyFactions(std::vector<uint64_t>& ids) const { (void)ids; }
  // Appends the factions whose bounties on the ship are paid to the ship
  // that killed it (every faction with a bounty unless the law says
  // otherwise); the value of each is GetBountyForFaction.
  virtual void ListBountyFactionsPayableTo(std::vector<uint64_t>& ids, const GameObjectHandle& killerShip) const {
    (void)killerShip;
    ListBountyFactions(ids);
  }
  // The factions an observer knows the ship to be wanted by.
  virtual void ListWantedFactionsFor(std::vector<uint64_t>& ids, const GameObjectHandle& observer) const {
    (void)ids;
    (void)observer;
  }
  virtual CrimeBountyMap GetBountyMap() const { return CrimeBountyMap(); }
  // Takes the map over as it is (nothing is sent to other machines).
  virtual void ReplaceBountyMap(CrimeBountyMap map) { (void)map; }
  virtual void SetAutoBounty(uint32_t local, uint32_t superpower, float factor) {
    (void)local;
    (void)superpower;
    (void)factor;
  }
  // Adds to a computer-controlled ship's bounty (nothing for a player's).
  virtual void AddBountyForFaction(uint64_t faction, uint32_t amount) {
    (void)faction;
    (void)amount;
  }
  // Whether the law acts on the ship's offences (suspended while a faction
  // activity holds the ship).
  virtual void SetLawEnforced(bool enforced) = 0;
  virtual bool IsLawEnforced() const { return true; }
  // The object may attack this ship without offence from now on.
  virtual void AddLegitimateTarget(const GameObjectHandle& object) { (void)object; }
  // Crimes against the ship are recorded.
  virtual bool IsProtectedByLaw() const { return true; }
  // The station whose no-fire zone the ship is in (empty when none).
  virtual GameObjectHandle GetNoFireZoneStation() const { return GameObjectHandle(); }
  // Asks the server to scan the player's ship for illegal cargo.
  virtual void RequestShipScan() {}
  // kind 0 airlock blocked, 1 landing pad blocked, 2 trespass.
  virtual void OnDockingOffence(int32_t kind, bool major) {
    (void)kind;
    (void)major;
  }
  virtual void OnCargoDumped(const CargoEntry& unit) { (void)unit; }
  virtual void OnDamageDealt(const GameObjectHandle& victim) { (void)victim; }
  // A ship's scanner completed a scan of this ship.
  virtual void OnScannedBy(const GameObjectHandle& scanner, int32_t scanType) { (void)scanner, (void)scanType; }
  // A police scanner found illegal cargo in the ship's hold.
  virtual void ReportIllegalCargo(const GameObjectHandle& scanner) { (void)scanner; }
  // A first-in first-out queue of places to investigate.
  virtual void PushScanRecord(const ScanRecord& record) { (void)record; }
  // Null when the queue is empty.
  virtual const ScanRecord* FrontScanRecord() const { return nullptr; }
  virtual void PopScanRecord() {}
  virtual bool HasScanRecords() const { return false; }

 protected:
  ~ICrimeAndLaw() = default;
};
