// StarSystemDescription: what the location's star system is, as the web API
// server's star-system document describes it, kept for the location's
// information queries: the system figures and texts, distances to named
// systems, the minor faction ids (all, and by type), and the polities with
// their laws, commodity lists and markets with service codes; which polity
// controls the system and which one each station's market belongs to.
//
// Until a reply is read (or after one that does not parse) it answers the
// defaults: figures 0.5, population 0, no polities, and the default polity
// (government 1, fifteen zero laws, no laws). The reply is outside data:
// numbers that do not parse read as their defaults, unknown service names
// are ignored.
//
// With a faction registry (SetFactionRegistry) each minor faction of the
// reply is created or updated there (name, id, type, major faction id,
// influence, trend, group id, government, major faction name), its states
// replaced, its war hostility applied, and the record held here until the
// next reply; its id joins the list of its type and of its active state
// (below 12). A polity's faction and controlling minor faction resolve to
// their records, left empty for "UNDEFINED" and "Independent".
//
// Game thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "game/interfaces/crime_type.h"
#include "game/interfaces/faction_registry.h"
#include "game/interfaces/location_information.h"
#include "src/core/text/string.h"

enum StationServiceCode : int32_t {
  StationService_Autodock = 0,
  StationService_BlackMarket = 1,
  StationService_Commodities = 2,
  StationService_Missions = 3,
  StationService_Outfitting = 4,
  StationService_Rearm = 5,
  StationService_Refuel = 6,
  StationService_Repair = 7,
  StationService_Shipyard = 8,
  StationService_Tuning = 9,
};

struct SystemPolityMarket {
  uint64_t id = 0;
  oStringA name;
  std::vector<oStringA> imported;
  std::vector<oStringA> exported;
  std::vector<int32_t> services;
};

struct SystemPolity {
  oStringA faction;                                 // the "faction" text
  uint64_t controllingMinorFaction = ~uint64_t{0};  // invalid: both words -1
  int32_t government = 1;
  uint64_t id = 0;
  CrimePenalty laws[kLawKindCount];
  bool noLaws = true;
  std::vector<oStringA> illegalCommodities;
  std::vector<oStringA> restrictedCommodities;
  std::vector<SystemPolityMarket> markets;
  FactionRecordRef factionRecord;       // the "faction" name's record
  FactionRecordRef minorFactionRecord;  // the controlling minor faction's record
};

class StarSystemDescription final : public ILocationInformation {
 public:
  static constexpr float kDefaultFigure = 0.5f;
  static constexpr uint64_t kInvalidId = ~uint64_t{0};
  static constexpr uint32_t kMinorFactionTypes = 4;   // social, crim, corp, auth
  static constexpr uint32_t kMinorFactionKinds = 12;  // by the first active state

  // The station body of a market id in the held system; 0 when none.
  using StationOfMarket = std::function<uint64_t(uint64_t marketId)>;

  // The code of a service name without regard to case; -1 when unknown.
  static int32_t ServiceCode(const oStringA& name);
  // "social" 0, "crim" 1, "corp" 2, "auth" 3 (any case); 0 otherwise.
  static uint32_t MinorFactionType(const oStringA& name);
  // Neither {-1, -1} nor {-2, -1}.
  static bool IsValidId(uint64_t id);

  // Clears everything read before and reads the reply; ownAddress is the
  // location's station address (0: none), whose market's polity becomes the
  // current one unless useControllingOnly. Always leaves the description
  // marked described; false when the reply did not parse or lacked the
  // outer "starsystem" (the defaults stay then).
  bool Read(const oStringA& text, const StationOfMarket& stations, uint64_t ownAddress, bool useControllingOnly);
  bool IsDescribed() const { return described_; }
  // The registry the minor factions go to (may be null: none are made).
  void SetFactionRegistry(IFactionRegistry* registry) { registry_ = registry; }
  // The current polity's faction record's id, else its controlling minor
  // faction's; else the id of "Undefined" (all ones without a registry).
  uint64_t GetCurrentFactionKey() const;
  // The current polity's controlling minor faction's id; else the id of
  // "Undefined" (all ones without a registry).
  uint64_t GetControllingFactionId() const;
  // Empty for a kind of 12 or more.
  std::vector<uint64_t> GetMinorFactionIdsOfKind(uint32_t kind) const;
  const std::vector<FactionRecordRef>& MinorFactionRecords() const { return minorFactionRecords_; }

  const SystemPolity& GetCurrentPolity() const;
  const SystemPolity& GetControllingPolity() const;
  // The controlling polity when the station is not mapped.
  const SystemPolity& GetPolityOfStation(uint64_t address) const;
  const std::vector<SystemPolity>& Polities() const { return polities_; }
  bool CurrentPolityHasNoLaws() const { return GetCurrentPolity().noLaws; }
  // False without a current polity; the name matched without regard to case.
  bool IsIllegalInCurrentPolity(const oStringA& commodity) const;
  // False unless online; else whether the first market with that id (in
  // polity and market order) lists the service.
  bool MarketHasService(uint64_t marketId, int32_t service, bool online) const;

  float GetSecurity() const { return security_; }
  float GetDevelopmentLevel() const { return developmentLevel_; }
  float GetStandardOfLiving() const { return standardOfLiving_; }
  float GetWealth() const { return wealth_; }
  uint64_t GetPopulation() const { return population_; }
  const oStringA& GetFaction() const { return faction_; }
  const oStringA& GetGovernment() const { return government_; }
  const oStringA& GetMinorFactionType() const { return minorFactionType_; }
  const std::vector<uint64_t>& GetMinorFactionIds() const { return minorFactionIds_; }
  // Empty for a type of 4 or more.
  std::vector<uint64_t> GetMinorFactionIdsOfType(uint32_t type) const;
  // The smallest distance read; 3.4028235e38 when none.
  float GetNearestReferenceDistance() const;
  // How close the powers' seats are: with dA, dB and dC the distances to
  // the three reference systems (names in any case; 1000000 for a name not
  // read), the largest of 2^(-dA / 120), 2^(-dB / 105) and 2^(-dC / 40).
  static constexpr uint32_t kReferenceSystems = 3;
  static constexpr float kMissingDistance = 1000000.0f;
  float GetPowerProximity(const oStringA (&references)[kReferenceSystems]) const;

  // ILocationInformation.
  const std::vector<oStringA>* GetFirstMarketExports() const override;
  const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const override;
  oStringA GetMinorFactionState() const override { return minorFactionState_; }
  std::vector<uint64_t> GetFactionsPresent() const override { return minorFactionIds_; }
  oStringA GetGovernmentName() const override { return government_; }
  std::vector<uint64_t> GetFactionsOfType(uint32_t type) const override { return GetMinorFactionIdsOfType(type); }
  // The current polity's controlling minor faction and its "faction" record
  // (the jurisdiction), with its no-laws flag.
  ControllingFactionRecord GetControllingFaction() const override {
    const SystemPolity& polity = GetCurrentPolity();
    return ControllingFactionRecord{polity.minorFactionRecord, polity.factionRecord, polity.noLaws};
  }

 private:
  void Clear();

  bool described_ = false;
  std::vector<SystemPolity> polities_;
  SystemPolity defaultPolity_;
  int32_t controllingIndex_ = -1;
  int32_t currentIndex_ = -1;
  std::unordered_map<uint64_t, int32_t> stationPolities_;
  float security_ = kDefaultFigure;
  float developmentLevel_ = kDefaultFigure;
  float standardOfLiving_ = kDefaultFigure;
  float wealth_ = kDefaultFigure;
  uint64_t population_ = 0;
  oStringA faction_;
  oStringA government_;
  oStringA minorFactionType_;
  oStringA minorFactionState_;
  std::map<std::string, float> distances_;
  std::vector<uint64_t> minorFactionIds_;
  std::vector<uint64_t> minorFactionIdsByType_[kMinorFactionTypes];
  std::vector<uint64_t> minorFactionIdsByKind_[kMinorFactionKinds];
  std::vector<FactionRecordRef> minorFactionRecords_;
  IFactionRegistry* registry_ = nullptr;
};
