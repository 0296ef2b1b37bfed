#include "tools/missiondump/mission_desk.h"

#include <utility>

namespace missiondump {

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
    if (running_.count(t.id) == 0) offers.push_back(t.offer);
  }
  return offers;
}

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
    running.objects[bound] = list.items;
    lists.push_back(std::move(list));
  }
  return lists;
}

DeskAccept MissionDesk::Accept(const MissionItemRecord& offer, const std::vector<oStringA>& names, uint64_t now) {
  DeskAccept answer;
  const MissionTemplate* found = nullptr;
  for (const MissionTemplate& t : templates_) {
    if (offer.name == oStringA(t.name.c_str()) && offer.value == static_cast<uint32_t>(t.id)) found = &t;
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
  Running& running = running_[found->id];
  running.mission = found;
  names_[found->id] = names;
  answer.accepted = true;
  answer.text = found->cargo;
  answer.cargoCount = found->cargoCount;
  answer.objects = Bind(running, *found, found->acceptObjects, names, now);
  return answer;
}

std::vector<IdItemList> MissionDesk::Query(const oStringA& name) const {
  std::vector<IdItemList> lists;
  for (const auto& [id, running] : running_) {
    const auto object = running.objects.find(name.Text());
    if (object == running.objects.end()) continue;
    lists.push_back({id, object->second});
  }
  return lists;
}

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
      running_.erase(found);
      names_.erase(missionId);
      break;
  }
  return answer;
}

}  // namespace missiondump
