// ILocationInformation: what the current star system's description tells
// the location's users: ships that fill their holds (the first market's
// exports, the first polity's illegal commodities, the controlling minor
// faction's state), and the HUD, station services and missions (the
// system's figures, whether a commodity is illegal here, which services a
// market offers). Reached through a ship's parents. The answers below the
// first three are those of a system without a description until the
// location's description component has read one. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "game/interfaces/crime_type.h"
#include "game/interfaces/faction_record.h"

#include "src/core/text/string.h"

// The current polity's controlling-faction record: its controlling minor
// faction, its jurisdiction faction (either may be empty) and its no-laws
// flag.
struct ControllingFactionRecord {
  FactionRecordWeak controlling;
  FactionRecordWeak jurisdiction;
  bool noLaws = true;
};

class ILocationInformation {
 public:
  static constexpr const char* kInterfaceName = "ILocationInformation";

  // Item names; null when the description has no such list.
  virtual const std::vector<oStringA>* GetFirstMarketExports() const = 0;
  virtual const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const = 0;
  // "Famine", "Outbreak", ... (empty when unknown).
  virtual oStringA GetMinorFactionState() const = 0;

  // A reply was read (or nothing was to be fetched); the request failed.
  virtual bool IsDescribed() const { return false; }
  virtual bool HasFailed() const { return false; }
  // The commodity name against the current polity's illegal list, without
  // regard to case; false without a current polity.
  virtual bool IsIllegalInCurrentPolity(const oStringA& commodity) const {
    (void)commodity;
    return false;
  }
  // Whether the market of that id lists the service code (0 Autodock ...
  // 6 Refuel ... 9 Tuning); false unless the game runs online.
  virtual bool MarketHasService(uint64_t marketId, int32_t serviceCode) const {
    (void)marketId;
    (void)serviceCode;
    return false;
  }
  virtual float GetSecurity() const { return 0.5f; }
  virtual float GetDevelopmentLevel() const { return 0.5f; }
  virtual float GetStandardOfLiving() const { return 0.5f; }
  virtual float GetWealth() const { return 0.5f; }
  virtual uint64_t GetPopulation() const { return 0; }
  // The smallest of the location's distance values (m; 0 when it keeps
  // none).
  virtual float GetSmallestDistance() const { return 0.0f; }
  // The minor factions whose first active state is the kind (a faction
  // state, below 12), in the reply's order.
  virtual std::vector<uint64_t> GetMinorFactionIdsOfKind(uint32_t kind) const {
    (void)kind;
    return {};
  }
  // The minor factions of the system, in the reply's order (the factions
  // present at the location).
  virtual std::vector<uint64_t> GetFactionsPresent() const { return {}; }
  // The present factions of one type (0 social, 1 criminal, 2 corporate,
  // 3 authority), in the reply's order.
  virtual std::vector<uint64_t> GetFactionsOfType(uint32_t type) const {
    (void)type;
    return {};
  }
  virtual ControllingFactionRecord GetControllingFaction() const { return ControllingFactionRecord(); }
  // The current polity's faction id (its faction, else its controlling
  // minor faction, else "Undefined"); all ones without a registry.
  virtual uint64_t GetCurrentFactionKey() const { return ~uint64_t{0}; }
  // The law: the current polity's jurisdiction faction (the key above), its
  // controlling minor faction (else "Undefined"; all ones without a
  // registry), its fine and bounty of an offence kind (0-14; {0, 0} for
  // another), and whether every one of them is {0, 0}.
  virtual uint64_t GetJurisdictionFactionId() const { return GetCurrentFactionKey(); }
  virtual uint64_t GetControllingFactionId() const { return ~uint64_t{0}; }
  // The system's government as its description names it (empty when
  // unknown).
  virtual oStringA GetGovernmentName() const { return oStringA(); }
  virtual CrimePenalty GetLaw(int32_t kind) const {
    (void)kind;
    return CrimePenalty();
  }
  virtual bool HasNoLaws() const { return true; }
  // While set (a war zone) no offence is recorded in the location.
  virtual bool AreCrimesSuspended() const { return false; }
  virtual void SetCrimesSuspended(bool suspended) { (void)suspended; }
  // The suffix of the location's variants of the station news texts
  // (empty: none).
  virtual oStringA GetNewsVariant() const { return oStringA(); }
  // A value other code keeps here.
  virtual int32_t GetSharedFlag() const { return 0; }
  virtual void SetSharedFlag(int32_t value) { (void)value; }

 protected:
  ~ILocationInformation() = default;
};
