// MissionDesk: the stand-in server's side of the missions, run from the
// mission templates. It offers every template's offer, accepts by the
// offer's spec (binding the template's object patterns to the names the
// accept carries), answers object queries with the specs each accepted
// mission holds for the object, and answers each progression report with
// the template's next answer for the reporting element. A final answer ends
// the mission. Credits are not its to keep: the server applies a final
// answer's change to its commander store and fills the balance.
//
// A mission the commander already holds (the commander store keeps its
// template's name) is restored running: its accept's specs are made at the
// restore, and each object pattern binds the first name a query asks with
// that it matches, since no accept carried names.
//
// Game thread (the server's frame).
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tools/missiondump/mission_templates.h"

namespace missiondump {

// The name the pattern binds among the accept's names ("" for none).
std::string BindPattern(const std::string& pattern, const std::vector<oStringA>& names);

struct DeskAccept {
  bool accepted = false;
  uint64_t missionId = 0;
  // Accepted: the commodity loaded as mission cargo; refused: the reason.
  std::string text;
  uint32_t cargoCount = 0;
  std::vector<NamedItemList> objects;
};

struct DeskReport {
  enum class Kind { kUnknown, kUpdate, kFinal, kRefused };
  Kind kind = Kind::kUnknown;
  std::string mission;
  uint16_t element = 0;
  std::vector<NamedItemList> objects;
  MissionProgressEffects effects;
  std::vector<MissionReplyEntry> replies;
  std::string reason;
};

// The lines a server logs for the desk's answers: "mission list REQUEST:
// N offers", "mission accept OFFER: mission ID, cargo N COMMODITY, objects
// NAME=TYPES ..." or "mission accept OFFER refused: REASON", "mission
// object registered NAME: N missions ID=TYPES ...", and "mission report
// MISSION/ELEMENT: " "update, credits N, objects NAME=TYPES ...", "final,
// credits N (+N), N replies", or " refused: REASON" ("MISSION/ELEMENT: no
// answer" for an unknown report). TYPES are the specs' type names joined
// by commas ("-" for none); the report's credits are its balance.
std::string ListLine(uint32_t request, size_t offers);
std::string AcceptLine(const oStringA& offer, const DeskAccept& answer);
std::string QueryLine(const oStringA& name, const std::vector<IdItemList>& lists);
std::string ReportLine(const MissionItemRecord& common, const DeskReport& answer);

class MissionDesk {
 public:
  explicit MissionDesk(std::vector<MissionTemplate> templates);

  std::vector<MissionOffer> Offers() const;
  // The accept of the offer the record names, at the clock (seconds).
  DeskAccept Accept(const MissionItemRecord& offer, const std::vector<oStringA>& names, uint64_t now);
  // The named template's mission, running as if accepted at the clock;
  // false with a message for an unknown template or one already running.
  bool Restore(const std::string& name, uint64_t now, std::string* error);
  // The specs of every running mission that binds the name (a restored
  // mission's unbound patterns bind it here).
  std::vector<IdItemList> Query(const oStringA& name);
  // The answer to a report of the element the common part names
  // (kUnknown: no such running mission or element, or no answer left).
  DeskReport Report(const MissionItemRecord& common, uint64_t now);

  const std::vector<MissionTemplate>& Templates() const { return templates_; }
  size_t RunningCount() const { return running_.size(); }

 private:
  struct Running {
    const MissionTemplate* mission = nullptr;
    // Bound name -> its current specs.
    std::map<std::string, std::vector<ListedItemRecord>> objects;
    // Element id -> reports answered.
    std::map<uint16_t, size_t> reports;
    // A restored mission's objects whose pattern no query has matched yet:
    // pattern -> the specs made at the restore.
    std::vector<std::pair<std::string, std::vector<ListedItemRecord>>> unbound;
  };
  std::vector<NamedItemList> Bind(Running& running, const MissionTemplate& mission,
                                  const std::vector<TemplateObject>& objects, const std::vector<oStringA>& names,
                                  uint64_t now);

  std::vector<MissionTemplate> templates_;
  std::map<uint64_t, Running> running_;
  // The names each mission's accept carried.
  std::map<uint64_t, std::vector<oStringA>> names_;
};

}  // namespace missiondump
