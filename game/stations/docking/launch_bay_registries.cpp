/*
 * Keeps track of which pads and docking controllers exist and answers lookups over them. Pads live
 * in an array addressed by pad index, whose places stay put while later ones are in use;
 * controllers live in plain lists that close up on removal. A controller joining or leaving a
 * LaunchBayList is passed on to the nearest manager above it, so the two lists follow the same
 * calls. Searches for a free pad in both share HasAvailablePad.
 */
#include "game/stations/docking/launch_bay_registries.h"

#include <algorithm>

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "game/interfaces/ship_module.h"
#include "game/stations/docking/launch_pad_rules.h"
#include "src/core/serialisation/random.h"

// The lifecycle test comes before the interface query, and a controller without ILaunchBay counts
// as having no pad.
bool HasAvailablePad(const GameObjectHandle& controller) {
  if (!controller.IsGoingLiveOrLater()) return false;
  const ILaunchBay* bay = controller.GetInterface<ILaunchBay>();
  return bay != nullptr && bay->FirstAvailablePad() != launch_pad::kNoPadIndex;
}

void LaunchPadRegistry::Register(const GameObjectHandle& pad) {
  const GameObjectHandle station = GameObject::ParentHandleOf(pad);
  IModule* module = pad.GetInterfacePlain<IModule>();
  ILaunchPad* launchPad = pad.GetInterfacePlain<ILaunchPad>();
  // If the pad object has no ILaunchPad of its own, the station's is told the index instead.
  if (launchPad == nullptr) launchPad = station.GetInterfacePlain<ILaunchPad>();
  const ILaunchBay* bay = station.GetInterfacePlain<ILaunchBay>();
  const GameObject* object = GameObject::FromHandle(pad);
  const uint8_t index =
      bay != nullptr && object != nullptr ? bay->FindPadByName(object->Name().Text()) : launch_pad::kNoPadIndex;
  // Growing may create empty places: index 5 in an empty register makes six, five of them unset.
  // Readers must therefore expect unset handles.
  if (index >= register_.size()) register_.resize(size_t{index} + 1);
  register_[index] = Entry{pad, module, pad};
  if (launchPad != nullptr) launchPad->SetPadIndex(index);
  ++count_;
}

void LaunchPadRegistry::Unregister(const GameObjectHandle& pad) {
  // The place stays, empty, so the other pads keep their indices.
  bool found = false;
  for (Entry& entry : register_) {
    if (entry.pad != pad) continue;
    entry = Entry();
    found = true;
  }
  // An unknown pad changes neither the array nor the count. After a match, empty places are
  // trimmed from the end only: with pads at 0, 2 and 5, removing 5 shrinks the array to three,
  // while removing 0 first shrinks nothing.
  if (!found) return;
  while (!register_.empty() && !register_.back().pad.IsSet()) register_.pop_back();
  if (count_ > 0) --count_;
}

// Answers only once the pad is going live, whereas GetPadHandle returns the stored handle at any
// stage. Both refuse kNoPadIndex even though Register can store a pad there.
ILaunchPad* LaunchPadRegistry::GetPad(uint8_t index) const {
  if (index == launch_pad::kNoPadIndex || index >= register_.size()) return nullptr;
  const GameObjectHandle& pad = register_[index].pad;
  return pad.IsGoingLiveOrLater() ? pad.GetInterface<ILaunchPad>() : nullptr;
}

GameObjectHandle LaunchPadRegistry::GetPadHandle(uint8_t index) const {
  if (index == launch_pad::kNoPadIndex || index >= register_.size()) return GameObjectHandle();
  return register_[index].pad;
}

void LaunchPadRegistry::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILaunchPadRegistry>(registry, this, clearing);
}

bool LaunchPadRegistry::ReadinessPhase4(ReadinessReporter& reporter) {
  // Relies on Unregister trimming the tail, since places that are merely unset would keep the
  // array from being empty.
  if (register_.empty()) return true;
  reporter.AppendArrayWait("m_register", register_);
  return false;
}

// Removal closes the gap, so an index is good only until the next Remove.
GameObjectHandle LaunchBayList::GetHandle(uint32_t index) const {
  return index < entries_.size() ? entries_[index].controller : GameObjectHandle();
}

bool LaunchBayList::FindNearest(const oMatrix44& transform, GameObjectHandle* out) const {
  *out = GameObjectHandle();
  // Starting at the limit makes it exclusive, and the strict comparison below keeps the earlier
  // controller on a tie.
  float best = kNearestRange;
  for (const Entry& entry : entries_) {
    if (!entry.controller.IsLive()) continue;
    const ILaunchBay* bay = entry.controller.GetInterface<ILaunchBay>();
    if (bay == nullptr) continue;
    const float d = bay->DistanceFromLaneStart(transform);
    if (d < best) {
      best = d;
      *out = entry.controller;
    }
  }
  return out->IsSet();
}

GameObjectHandle LaunchBayList::FirstWithAvailablePad() const {
  for (const Entry& entry : entries_) {
    if (HasAvailablePad(entry.controller)) return entry.controller;
  }
  return GameObjectHandle();
}

// Appends without clearing, so the caller's existing elements stay.
void LaunchBayList::GetAll(std::vector<GameObjectHandle>& out) const {
  for (const Entry& entry : entries_) out.push_back(entry.controller);
}

// True for an empty list; a controller without the interface counts as not ready.
bool LaunchBayList::AllFullyReady() const {
  for (const Entry& entry : entries_) {
    const ILaunchBay* bay = entry.controller.GetInterfacePlain<ILaunchBay>();
    if (bay == nullptr || !bay->IsFullyReady()) return false;
  }
  return true;
}

// Starts at the owner's parent, so a manager on the same object is not considered, and the nearest
// one above wins. Nothing is cached: Add and Remove each walk again.
ILaunchBayManager* LaunchBayList::Manager() const {
  for (GameObjectHandle at = GameObject::ParentHandleOf(GetOwnerHandle()); at.IsSet();
       at = GameObject::ParentHandleOf(at)) {
    if (auto* manager = at.GetInterfacePlain<ILaunchBayManager>()) return manager;
  }
  return nullptr;
}

// Duplicates are not checked for; Remove drops every entry that matches.
void LaunchBayList::Add(const GameObjectHandle& controller) {
  entries_.push_back(Entry{controller, GetOwnerHandle(), controller});
  if (ILaunchBayManager* manager = Manager()) manager->Add(controller);
}

void LaunchBayList::Remove(const GameObjectHandle& controller) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const Entry& entry) { return entry.controller == controller; }),
                 entries_.end());
  if (ILaunchBayManager* manager = Manager()) manager->Remove(controller);
}

void LaunchBayList::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILaunchBayList>(registry, this, clearing);
}

GameObjectHandle LaunchBayManager::PickRandomWithAvailablePad() const {
  std::vector<GameObjectHandle> available;
  for (const Entry& entry : entries_) {
    if (HasAvailablePad(entry.controller)) available.push_back(entry.controller);
  }
  // Returns before the draw, because the range would otherwise be 0 to -1.
  if (available.empty()) return GameObjectHandle();
  const int32_t at = RandomIntRange(0, static_cast<int32_t>(available.size()) - 1);
  return available[static_cast<size_t>(at)];
}

ILaunchBay* LaunchBayManager::FirstWithAvailablePad() const {
  for (const Entry& entry : entries_) {
    if (HasAvailablePad(entry.controller)) return entry.controller.GetInterface<ILaunchBay>();
  }
  return nullptr;
}

void LaunchBayManager::Add(const GameObjectHandle& controller) { entries_.push_back(Entry{controller, controller}); }

void LaunchBayManager::Remove(const GameObjectHandle& controller) {
  entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                [&](const Entry& entry) { return entry.controller == controller; }),
                 entries_.end());
}

void LaunchBayManager::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILaunchBayManager>(registry, this, clearing);
}
