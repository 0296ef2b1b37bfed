/*
 * Tracks the reports an element has out and builds elements from the type name in a spec.
 * NotifyProgress stores a note whose constructor queues the element with the mission registry, and
 * the end of that note withdraws it. Notes stay in report order, so answers are settled oldest
 * first. CreateElement goes through a name map of plain pointers, so a creator must register
 * beforehand and stay alive while it is listed.
 */
#include "game/missions/mission_element.h"

#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "engine/objects/interface_names.h"
#include "engine/replication/object_log.h"

MissionSpecCommon CommonPartOf(const MissionElementSpec& spec) {
  MissionSpecCommon common;
  common.first = spec.first;
  common.second = spec.second;
  common.name = spec.name;
  common.value = spec.value;
  return common;
}

// --- Progress notes -----------------------------------------------------------

ElementProgressNote::ElementProgressNote(IMissionRegistry* registry, uint64_t missionId,
                                         MissionProgressionElement* element)
    : registry_(registry), missionId_(missionId), element_(element), registered_(registry != nullptr) {
  if (registry_ != nullptr) registry_->QueueMissionUpdate(missionId_, element_);
}

ElementProgressNote::ElementProgressNote(ElementProgressNote&& other) noexcept
    : registry_(other.registry_),
      missionId_(other.missionId_),
      element_(other.element_),
      registered_(other.registered_) {
  // The source gives up its claim, so its destructor withdraws nothing.
  other.registered_ = false;
}

ElementProgressNote& ElementProgressNote::operator=(ElementProgressNote&& other) noexcept {
  if (this == &other) return *this;
  Withdraw();
  registry_ = other.registry_;
  missionId_ = other.missionId_;
  element_ = other.element_;
  registered_ = other.registered_;
  other.registered_ = false;
  return *this;
}

ElementProgressNote::~ElementProgressNote() { Withdraw(); }

void ElementProgressNote::Withdraw() {
  if (!registered_) return;
  registered_ = false;
  // No null test is needed: registered_ is true only for a note made with a registry, and moves
  // carry both together.
  registry_->WithdrawMissionUpdate(missionId_, element_);
}

// --- The element base -----------------------------------------------------------

MissionProgressionElement::MissionProgressionElement(ServiceResolver& owner, uint64_t missionId,
                                                     const MissionSpecCommon& common, uint16_t elementId)
    : missionId_(missionId), elementId_(elementId), common_(common) {
  owner.ResolveInParents(registry_.ref);
}

MissionProgressionElement::~MissionProgressionElement() = default;

void MissionProgressionElement::NotifyProgress() {
  if (!live_) return;
  // Without a registry the note is still stored and counted as pending, but it is not registered.
  pendingNotes_.emplace_back(registry_.Get(), missionId_, this);
}

void MissionProgressionElement::UpdateSpec(const MissionSpecCommon& common, oBitStream& reader) {
  common_ = common;
  ReadParameters(reader);
  // Runs last, also when the parameters did not read; an override then sees the new common part
  // beside the kept parameters.
  OnSpecChanged();
}

void MissionProgressionElement::EraseOldestNote() {
  // Erasing the front shifts the rest down by move assignment. With three notes, the first
  // withdraws its report and takes over the second's, the second takes the third's, and the
  // emptied last one is destroyed silently: one withdrawal in all.
  if (!pendingNotes_.empty()) pendingNotes_.erase(pendingNotes_.begin());
}

void MissionProgressionElement::DropPendingNotes() { pendingNotes_.clear(); }

// --- The element registry -------------------------------------------------------

namespace {

using ElementCreatorMap = std::unordered_map<std::string, MissionElementCreator*>;

// Made by the first registration, gone with the unregistration that empties
// it.
std::unique_ptr<ElementCreatorMap>& ElementCreators() {
  // Set up on first use, so creators that are static objects can register whatever the order of
  // initialisation, and it outlives those whose constructors used it.
  static std::unique_ptr<ElementCreatorMap> map;
  return map;
}

}  // namespace

// The name's text must stay valid for the creator's whole life, since the destructor looks it up
// again.
MissionElementCreator::MissionElementCreator(const char* typeName) : typeName_(typeName) { RegisterElementType(this); }

MissionElementCreator::~MissionElementCreator() { UnregisterElementType(this); }

void RegisterElementType(MissionElementCreator* creator) {
  std::unique_ptr<ElementCreatorMap>& map = ElementCreators();
  if (!map) map = std::make_unique<ElementCreatorMap>();
  map->emplace(creator->TypeName(), creator);
}

void UnregisterElementType(MissionElementCreator* creator) {
  std::unique_ptr<ElementCreatorMap>& map = ElementCreators();
  if (!map) return;
  // A later creator of a name that was taken never held it: the name stays
  // with the first.
  const auto found = map->find(creator->TypeName());
  if (found != map->end() && found->second == creator) map->erase(found);
  if (map->empty()) map.reset();
}

MissionElementCreator* FindElementCreator(const char* typeName) {
  const std::unique_ptr<ElementCreatorMap>& map = ElementCreators();
  if (!map) return nullptr;
  const auto found = map->find(typeName);
  return found != map->end() ? found->second : nullptr;
}

bool ElementRegistryExists() { return ElementCreators() != nullptr; }

std::unique_ptr<MissionProgressionElement> CreateElement(ServiceResolver& owner, const MissionElementSpec& spec,
                                                         uint64_t missionId, uint16_t elementId) {
  MissionElementCreator* creator = FindElementCreator(spec.text.Text());
  if (creator == nullptr) {
    static std::unordered_set<std::string> logged;
    if (logged.insert(spec.text.Text()).second) {
      ObjectLogFormat(0, "unknown mission element type '%s'", spec.text.Text());
    }
    return nullptr;
  }
  // Reads the spec's own words without copying them, so the spec has to stay in place until Create
  // returns. Each call starts again at the first bit.
  ParameterReader reader(spec.bits);
  return creator->Create(owner, reader, missionId, CommonPartOf(spec), elementId);
}
