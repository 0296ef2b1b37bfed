// StarSystemData: the political and economic state of one populated star
// system as the web API server describes it ("1.5/vantor/starsystem"): the
// system's figures, its minor factions with their influence, and its
// polities with their laws, commodity lists and markets.
//
// ParseStarSystemDocument builds a record from the reply text; the caller
// owns it. A record is built once and only read afterwards, by the one
// component that owns it (no lock). The reply is outside data: missing
// numbers read as 0, missing texts as empty, and every lookup that misses
// writes one "SD: " diagnostic line (the server's names escaped) and
// answers null, or the key of no faction.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <memory>
#include <unordered_map>
#include <vector>

#include "game/interfaces/crime_type.h"
#include "game/interfaces/faction_record.h"
#include "game/interfaces/faction_registry.h"
#include "src/core/text/string.h"

struct MinorFaction {
  uint64_t id = 0;
  oStringA name;
  uint64_t homeSystem = 0;
  oStringA type;
  oStringA state;  // "none" when the server gave none
  FactionKey majorFaction;
  int32_t government = 0;  // GovernmentFromName; 0 when the server gave none
  float influence = 0.0f;
};

struct EconomyShare {
  int32_t economy = 0;  // EconomyFromName
  float proportion = 0.0f;
};

struct PolityMarket {
  oStringA name;
  std::vector<oStringA> imported;
  std::vector<oStringA> exported;
  std::vector<oStringA> services;
  // Ascending proportions; of equal proportions the later read comes first.
  std::list<EconomyShare> economies;
};

struct Polity {
  uint64_t id = 0;
  FactionKey faction;
  int32_t government = 0;
  CrimePenalty laws[kLawKindCount];
  std::vector<oStringA> illegalCommodities;
  std::vector<oStringA> restrictedCommodities;
  const MinorFaction* controllingMinorFaction = nullptr;
  std::map<const MinorFaction*, float> influences;
  std::map<uint64_t, PolityMarket> markets;
};

class StarSystemData {
 public:
  // Where diagnostic lines go; the process log at level 0 unless replaced.
  using DiagnosticSink = void (*)(void* context, const oStringA& line);

  StarSystemData() = default;
  StarSystemData(const StarSystemData&) = delete;
  StarSystemData& operator=(const StarSystemData&) = delete;

  uint64_t id = 0;
  uint64_t address = 0;
  oStringA name;
  float developmentLevel = 0.0f;
  float standardOfLiving = 0.0f;
  float security = 0.0f;
  float wealth = 0.0f;
  uint32_t population = 0;
  FactionKey faction;
  oStringA factionName;
  oStringA government;
  oStringA minorFactionType;
  const MinorFaction* controllingMinorFaction = nullptr;
  std::unordered_map<uint64_t, std::unique_ptr<MinorFaction>> minorFactions;
  std::list<std::unique_ptr<Polity>> polities;

  // Replaces where diagnostics go (null restores the process log).
  void SetDiagnosticSink(DiagnosticSink sink, void* context) {
    sink_ = sink;
    sinkContext_ = context;
  }

  // The minor faction with that id (two 32-bit halves, low first); null
  // after a "SD: No MF '" line.
  const MinorFaction* FindMinorFaction(uint32_t idLow, uint32_t idHigh) const;
  // That minor faction's major faction; the key of no faction after a
  // "SD: No MF '" line.
  FactionKey MajorFactionOfMinorFaction(uint64_t minorFactionId) const;
  // The first polity, in document order, whose markets hold the id; null
  // after a "SD: No P for M '" line.
  const Polity* FindPolityOfMarket(uint32_t idLow, uint32_t idHigh) const;
  // That polity's market; null after a "SD: No M in S '" line.
  const PolityMarket* FindMarket(uint32_t idLow, uint32_t idHigh) const;
  // The id (as a key's two words) and name of the market's polity's
  // controlling minor faction; the system's faction key and name when the
  // market has no polity or its polity no controlling minor faction.
  FactionKey ControllingFactionIdOfMarket(uint64_t marketId) const;
  oStringA ControllingFactionNameOfMarket(uint64_t marketId) const;

  // The "SD: " line for a miss: words, then "'<name>' : id : address :
  // looked-for : ". Names are escaped (printable ASCII but quote and
  // backslash kept, others as \xHH).
  oStringA MissLine(const char* words, uint64_t lookedFor) const;

 private:
  const Polity* PolityOfMarket(uint64_t marketId) const;
  void Diagnose(const char* words, uint64_t lookedFor) const;

  DiagnosticSink sink_ = nullptr;
  void* sinkContext_ = nullptr;
};

// A new record from the reply text; null when the text is not XML or lacks
// the outer or the inner "starsystem" element. factions turns faction names
// into keys (IdByName) and back (NameById; "$faction_none;" for no key). sink (when given) receives the diagnostics
// written while reading, and stays the record's sink.
StarSystemData* ParseStarSystemDocument(const oStringA& text, const IFactionRegistry& factions,
                                        StarSystemData::DiagnosticSink sink = nullptr, void* context = nullptr);
