/*
 * Runs missions from a fixed list of templates: it lists offers, accepts them, answers object
 * queries and steps through the scripted answers to progress reports. Accept and Restore each add
 * an entry to running_, keyed by mission id, and Query and Report then work on that entry. An
 * entry points into templates_, so that vector must not change once missions run. names_ is kept
 * in step with running_, because update answers bind their object patterns to the names stored
 * there. The line functions before the class only format the answers and hold no state.
 */
#include "tools/missiondump/mission_desk.h"

#include <cinttypes>
#include <cstdio>
#include <utility>

namespace missiondump {

namespace {

std::string TypesOf(const std::vector<ListedItemRecord>& specs) {
  std::string types;
  for (const ListedItemRecord& spec : specs) types += (types.empty() ? "" : ",") + std::string(spec.text.Text());
  return types.empty() ? "-" : types;
}

// Each entry brings its own leading space, so callers end their text with "objects" and an empty
// list adds nothing after it.
std::string ObjectsOf(const std::vector<NamedItemList>& objects) {
  std::string text;
  for (const NamedItemList& list : objects) text += std::string(" ") + list.name.Text() + "=" + TypesOf(list.items);
  return text;
}

}  // namespace

std::string ListLine(uint32_t request, size_t offers) {
  return "mission list " + std::to_string(request) + ": " + std::to_string(offers) + " offers";
}

std::string AcceptLine(const oStringA& offer, const DeskAccept& answer) {
  if (!answer.accepted) return std::string("mission accept ") + offer.Text() + " refused: " + answer.text;
  return std::string("mission accept ") + offer.Text() + ": mission " + std::to_string(answer.missionId) + ", cargo " +
         std::to_string(answer.cargoCount) + " " + answer.text + ", objects" + ObjectsOf(answer.objects);
}

std::string QueryLine(const oStringA& name, const std::vector<IdItemList>& lists) {
  std::string specs;
  for (const IdItemList& list : lists) specs += " " + std::to_string(list.id) + "=" + TypesOf(list.items);
  return std::string("mission object registered ") + name.Text() + ": " + std::to_string(lists.size()) + " missions" +
         specs;
}

std::string ReportLine(const MissionItemRecord& common, const DeskReport& answer) {
  const std::string where = answer.mission + "/" + std::to_string(answer.element);
  switch (answer.kind) {
    case DeskReport::Kind::kRefused:
      return "mission report " + where + " refused: " + answer.reason;
    case DeskReport::Kind::kUpdate:
      return "mission report " + where + ": update, credits " + std::to_string(answer.effects.credits) + ", objects" +
             ObjectsOf(answer.objects);
    case DeskReport::Kind::kFinal: {
      // std::to_string writes no plus sign for a gain, hence the format: 500 becomes "+500". The
      // longest 64-bit value takes 20 characters with its sign, so the buffer holds it.
      char change[32];
      std::snprintf(change, sizeof change, "%+" PRId64, answer.effects.creditChange);
      return "mission report " + where + ": final, credits " + std::to_string(answer.effects.credits) + " (" + change +
             "), " + std::to_string(answer.replies.size()) + " replies";
    }
    case DeskReport::Kind::kUnknown:
      break;
  }
  // Report can return before it has found a mission name, so this line takes the name and element
  // from the incoming record instead of the answer.
  return std::string("mission report ") + common.name.Text() + "/" + std::to_string(common.value) + ": no answer";
}

// Names are tried in list order and the first match wins: "Dock*" against "Ship_1", "Dock_1",
// "Dock_2" gives "Dock_1". Without the final star the whole name must be equal. A lone "*" takes
// the first name.
std::string BindPattern(const std::string& pattern, const std::vector<oStringA>& names) {
  const bool prefix = !pattern.empty() && pattern.back() == '*';
  const std::string head = prefix ? pattern.substr(0, pattern.size() - 1) : pattern;
  for (const oStringA& name : names) {
    const std::string text = name.Text();
    if (prefix ? text.compare(0, head.size(), head) == 0 : text == head) return text;
  }
  return std::string();
}

MissionDesk::MissionDesk(std::vector<MissionTemplate> templates) : templates_(std::move(templates)) {}

std::vector<MissionOffer> MissionDesk::Offers() const {
  std::vector<MissionOffer> offers;
  for (const MissionTemplate& t : templates_) {
    // A running mission is left out; once a final answer has erased it from running_, the next
    // call lists it again.
    if (t.offered && running_.count(t.id) == 0) offers.push_back(t.offer);
  }
  return offers;
}

// A pattern that matches no name is skipped, so the result can be shorter than the object list.
// The new specs replace what the mission held for that name and are not added to it, while names
// not bound here keep theirs.
std::vector<NamedItemList> MissionDesk::Bind(Running& running, const MissionTemplate& mission,
                                             const std::vector<TemplateObject>& objects,
                                             const std::vector<oStringA>& names, uint64_t now) {
  std::vector<NamedItemList> lists;
  for (const TemplateObject& object : objects) {
    const std::string bound = BindPattern(object.pattern, names);
    if (bound.empty()) continue;
    NamedItemList list;
    list.name = oStringA(bound.c_str());
    for (const TemplateElement& element : object.elements) list.items.push_back(EncodeElement(mission, element, now));
    // Stored as a copy before the list is moved into the result, so that Query can hand out the
    // same specs later.
    running.objects[bound] = list.items;
    lists.push_back(std::move(list));
  }
  return lists;
}

DeskAccept MissionDesk::Accept(const MissionItemRecord& offer, const std::vector<oStringA>& names, uint64_t now) {
  DeskAccept answer;
  const MissionTemplate* found = nullptr;
  for (const MissionTemplate& t : templates_) {
    // The record carries only 32 bits of the id, so the template's id is cut the same way for the
    // comparison. The loop runs on after a match, so the last matching template is used.
    if (t.offered && offer.name == oStringA(t.name.c_str()) && offer.value == static_cast<uint32_t>(t.id)) found = &t;
  }
  if (found == nullptr) {
    answer.text = "no such mission";
    return answer;
  }
  answer.missionId = found->id;
  if (running_.count(found->id) != 0) {
    answer.text = "already accepted";
    return answer;
  }
  if (!found->refuse.empty()) {
    answer.text = found->refuse;
    return answer;
  }
  // Indexing creates the entry and makes the mission count as running, so the refusals above must
  // come first; a refused accept leaves no trace.
  Running& running = running_[found->id];
  running.mission = found;
  names_[found->id] = names;
  answer.accepted = true;
  answer.text = found->cargo;
  answer.cargoCount = found->cargoCount;
  answer.objects = Bind(running, *found, found->acceptObjects, names, now);
  return answer;
}

// Looks only at the name, so templates that are never offered can be restored too, and the refuse
// text plays no part. Relative times count from the restore, not from the later query: "+600"
// restored at 1000 gives 1600.
bool MissionDesk::Restore(const std::string& name, uint64_t now, std::string* error) {
  const MissionTemplate* found = nullptr;
  for (const MissionTemplate& t : templates_) {
    if (t.name == name) found = &t;
  }
  if (found == nullptr) {
    if (error != nullptr) *error = "no mission template \"" + name + "\"";
    return false;
  }
  if (running_.count(found->id) != 0) {
    if (error != nullptr) *error = "mission \"" + name + "\" is already running";
    return false;
  }
  Running& running = running_[found->id];
  running.mission = found;
  names_[found->id] = {};
  for (const TemplateObject& object : found->acceptObjects) {
    std::vector<ListedItemRecord> specs;
    for (const TemplateElement& element : object.elements) specs.push_back(EncodeElement(*found, element, now));
    running.unbound.emplace_back(object.pattern, std::move(specs));
  }
  return true;
}

std::vector<IdItemList> MissionDesk::Query(const oStringA& name) {
  std::vector<IdItemList> lists;
  for (auto& [id, running] : running_) {
    for (auto pattern = running.unbound.begin(); pattern != running.unbound.end();) {
      // A name that already holds specs in this mission takes no further pattern. With "Ship*"
      // listed twice, "Ship_1" gets the first list and "Ship_2" the second.
      if (BindPattern(pattern->first, {name}).empty() || running.objects.count(name.Text()) != 0) {
        ++pattern;
        continue;
      }
      running.objects[name.Text()] = std::move(pattern->second);
      // Remembered so that the objects of a later update answer can bind to this name as well.
      names_[id].push_back(name);
      pattern = running.unbound.erase(pattern);
    }
    const auto object = running.objects.find(name.Text());
    if (object == running.objects.end()) continue;
    lists.push_back({id, object->second});
  }
  return lists;
}

// The early returns leave the kind at kUnknown, with the element and mission name filled in as far
// as they were found.
DeskReport MissionDesk::Report(const MissionItemRecord& common, uint64_t now) {
  DeskReport answer;
  uint64_t missionId = 0;
  if (!MissionOfCommonPart(common, &missionId, &answer.element)) return answer;
  const auto found = running_.find(missionId);
  if (found == running_.end()) return answer;
  Running& running = found->second;
  const MissionTemplate& mission = *running.mission;
  answer.mission = mission.name;
  std::vector<const TemplateAnswer*> answers;
  for (const TemplateReport& report : mission.reports) {
    if (report.element == answer.element) answers.push_back(&report.answer);
  }
  if (answers.empty()) return answer;
  size_t& made = running.reports[answer.element];
  // Successive reports from one element walk through its answers in template order, and the last
  // one repeats: with two answers, three reports use indexes 0, 1 and 1.
  const TemplateAnswer& chosen = *answers[made < answers.size() ? made : answers.size() - 1];
  ++made;
  answer.effects = chosen.effects;
  switch (chosen.kind) {
    case TemplateAnswer::Kind::kRefuse:
      answer.kind = DeskReport::Kind::kRefused;
      answer.reason = chosen.reason;
      break;
    case TemplateAnswer::Kind::kUpdate:
      answer.kind = DeskReport::Kind::kUpdate;
      answer.objects = Bind(running, mission, chosen.objects, names_[missionId], now);
      break;
    case TemplateAnswer::Kind::kFinal:
      answer.kind = DeskReport::Kind::kFinal;
      answer.replies = chosen.replies;
      // This ends the life of "running" and "made", so it comes after their last use. The chosen
      // answer lives in templates_ and is not affected.
      running_.erase(found);
      names_.erase(missionId);
      break;
  }
  return answer;
}

}  // namespace missiondump
