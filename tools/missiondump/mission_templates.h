// Mission templates: the stand-in missions the stand-in island server runs
// (data/standin/missions/*.xml). A template gives one offer, the element
// lists its accept sends for each object pattern, and the answers to each
// element's reports.
//
//   <MissionTemplate name="StandInCourier" id="9001">
//     <Offer key="…" suffix="…" firstWord="1" shortValue="0" secondId="0">
//       <Param name="…" kind="3" value="…"/>            (text parameters)
//     </Offer>                                          (none: held only)
//     <Accept cargo="StandInCommodity" count="5" refuse="reason"?>
//       <Object pattern="station:*"> <Element …/> … </Object>
//     </Accept>
//     <Report element="1">                              (one per answer;
//       <Update cargoChange="-3" …> <Object …/> </Update>   a second report
//       <Final credits="1500" release="1" …>               of the element
//         <Reply id="…" first="…" second="…"> <Name name="…" flag="…"/>  takes
//       </Final>                                           the next one, the
//       <Refuse reason="…"/>                               last repeats)
//     </Report>
//   </MissionTemplate>
//
// An element is <Element id="N" type="<type name>" …/> with its type's
// parameters as attributes (texts, numbers, "true"/"false") and lists as
// children: <Param> text parameters, <Message delay text>, <Extra text>,
// <Entry name value> with <Item text first second extra>. A deadline or an
// expiry written "+N" is N seconds after the clock the spec is sent at.
//
// An object pattern "<prefix>*" binds the first accepted object name that
// starts with the prefix; any other pattern binds that name exactly.
//
// Each element spec's common part names its mission: the mission id as 8
// little-endian bytes (first block), the template name (text) and the
// element id (word); the element id is also the spec's kind.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "engine/replication/server_admin_records.h"
#include "game/interfaces/mission_records.h"
#include "game/interfaces/mission_requests.h"
#include "game/missions/objective_elements.h"
#include "game/missions/station_elements.h"

namespace missiondump {

// The parameters of one element type, as its own record.
using ElementParameters =
    std::variant<InstantWinElement::Parameters, PlayerHandsInMissionAtStationElement::Parameters,
                 TimeoutElement::Parameters, PlayerDiesElement::Parameters, MissionInfoPanelMessageElement::Parameters,
                 PlayerKillsShipElement::Parameters, PlayerEventOverrideElement::Parameters,
                 PlayerEventOverride2Element::Parameters, MissionExternalPanelEntryElement::Parameters,
                 MissionFailedExternalPanelEntryElement::Parameters, NpcMessengerElement::Parameters,
                 CapitalShipObjectiveDestroyedElement::Parameters>;

struct TemplateElement {
  uint16_t id = 0;
  std::string type;
  ElementParameters parameters;
  // The deadline (Timeout) or expiry (panel entry) counts from the clock.
  bool relativeTime = false;
};

struct TemplateObject {
  std::string pattern;
  std::vector<TemplateElement> elements;
};

struct TemplateAnswer {
  enum class Kind { kUpdate, kFinal, kRefuse };
  Kind kind = Kind::kUpdate;
  // Update: the new specs of the objects named.
  std::vector<TemplateObject> objects;
  // Update and final: what the report changes (credits is the change; the
  // server fills the balance).
  MissionProgressEffects effects;
  // Final: the reply entries.
  std::vector<MissionReplyEntry> replies;
  // Refuse: the reason.
  std::string reason;
};

struct TemplateReport {
  uint16_t element = 0;
  TemplateAnswer answer;
};

struct MissionTemplate {
  std::string name;
  uint64_t id = 0;
  // False without an <Offer>: the mission is only ever held (a commander
  // store restores it), never offered or accepted.
  bool offered = true;
  MissionOffer offer;
  std::string cargo;
  uint32_t cargoCount = 0;
  // A refused accept's reason (empty: accepted).
  std::string refuse;
  std::vector<TemplateObject> acceptObjects;
  std::vector<TemplateReport> reports;
};

// Reads a template document; false with a message naming the fault.
bool ReadTemplateText(const std::string& text, MissionTemplate& out, std::string* error);
bool ReadTemplateFile(const std::string& path, MissionTemplate& out, std::string* error);
// Every "*.xml" of a folder, in name order; false at the first that does
// not read.
bool ReadTemplateFolder(const std::string& folder, std::vector<MissionTemplate>& out, std::string* error);

// The common part of a template element's spec in a mission.
MissionItemRecord CommonPartFor(const MissionTemplate& mission, uint16_t element);
// The mission id and element id a common part names (false when it names
// none: the first block is not 8 bytes).
bool MissionOfCommonPart(const MissionItemRecord& common, uint64_t* missionId, uint16_t* element);

// The element's spec as sent at the clock (seconds of server time).
ListedItemRecord EncodeElement(const MissionTemplate& mission, const TemplateElement& element, uint64_t now);
// Reads a spec's parameters back by its type name into the type's record
// (false: unknown type, or the bits do not hold the parameters).
bool DecodeElement(const ListedItemRecord& spec, ElementParameters& out);
// One "name=value" text per field of the parameters, in the type's order.
std::vector<std::string> ParameterFields(const ElementParameters& parameters);

// The dump: the template, its offer, then every parameter set encoded at
// clock 0, each with its bit count and its fields as read back. False
// when a set does not read back to what was encoded.
bool DumpTemplate(const MissionTemplate& mission, std::string& out);

}  // namespace missiondump
