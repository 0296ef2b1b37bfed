/*
 * Logs what the input system does: control groups loading and running, the head tracker and
 * display found, and the presses and values of named controls. OnAttached copies the names out of
 * the data block, activation subscribes Update, and Update acquires the group request and the
 * controls when it first can. Deactivation gives those back but keeps the names and the record of
 * what was logged, so a later activation does not repeat the one-time lines.
 */
#include "client/standin_control_log.h"

#include <cmath>

#include "engine/input/hmd/head_tracker.h"
#include "engine/input/hmd/oculus_component.h"
#include "engine/input/input_manager_interface.h"
#include "engine/objects/prototype_item.h"
#include "engine/replication/object_log.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_load_info.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_system.h"

namespace {

const UpdatePass<StandInControlLog, &StandInControlLog::slot_, float, &StandInControlLog::Update> kPass;

}  // namespace

StandInControlLog::StandInControlLog(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

StandInControlLog::~StandInControlLog() {
  // Covers destruction without a deactivation before it; subscribed_ prevents a second
  // unsubscribe.
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  Release();
}

// Reads the names of the data block, each checked against the loaded block
// that holds it.
void StandInControlLog::OnAttached() {
  const auto* data = static_cast<const StandInControlLogData*>(Data());
  ResourceArena* arena = ResourceArena::Get();
  if (data == nullptr || arena == nullptr || DataBytes() < sizeof(StandInControlLogData)) return;
  ResourceOverlay* overlay = ResourceSystem::FindAddress(data);
  if (overlay == nullptr || overlay->LoadInfo() == nullptr) return;
  const ArenaItemChecker checker(&FindLoadedBlock, overlay->LoadInfo());
  const uint32_t group = data->group.Offset();
  // The offset is checked before Get follows it, and a name that fails leaves group_ empty, which
  // means no group is requested.
  if (group != 0 && checker.Text(group)) group_ = data->group.Get();
  const uint32_t table = data->controls.Offset();
  // The size is computed in 64 bits because a count of 1073741824 times 4 would wrap to 0 in 32
  // bits and look like an empty table.
  if (data->count == 0 || !checker.Inside(table, uint64_t{data->count} * 4u, 4)) return;
  for (uint32_t i = 0; i < data->count; ++i) {
    const uint32_t name = data->controls.Get()[i].Offset();
    if (name != 0 && checker.Text(name)) names_.push_back(data->controls.Get()[i].Get());
  }
}

void StandInControlLog::OnActivated() {
  // A subscription that returns null leaves subscribed_ false, so the next activation tries again.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kPass) != nullptr;
}

void StandInControlLog::OnDeactivated() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
  Release();
}

void StandInControlLog::Release() {
  menuRequest_.Reset();
  request_.Reset();
  menu_.Reset();
  // The empty list makes the next Update fetch the controls again.
  watched_.clear();
}

bool StandInControlLog::Update(float) {
  auto* input = LookupInterface<IInputManager>();
  // Without an input manager nothing is logged or marked as logged, and the next frame tries
  // again.
  if (input == nullptr) return false;
  // The groups as they load and run.
  for (auto it = input->GroupsBegin(); it != input->GroupsEnd(); ++it) {
    const ControlGroupEntry& entry = *it->second;
    const std::string name = entry.Name().Text();
    GroupSeen* seen = nullptr;
    for (GroupSeen& g : groups_) seen = g.name == name ? &g : seen;
    if (seen == nullptr) {
      groups_.push_back({name, false});
      // The pointer is taken after push_back, which may move the entries.
      seen = &groups_.back();
      ObjectLogFormat(0, "Input: control group '%s' loaded (%u nodes, priority %u)", name.c_str(),
                      static_cast<uint32_t>(entry.Definitions().size()), entry.Priority());
    }
    // New groups are recorded as not running, so one that already has an instance logs "loaded"
    // and "started" in the same frame.
    const bool running = entry.Instance() != nullptr;
    if (running != seen->running) {
      ObjectLogFormat(0, "Input: control group '%s' %s", name.c_str(), running ? "started" : "stopped");
      seen->running = running;
    }
  }
  // The head tracker, once: what the root found installed.
  if (!headTrackerLogged_) {
    headTrackerLogged_ = true;
    const auto* tracker = LookupInterface<IHeadTracker>();
    if (tracker == nullptr) {
      ObjectLogFormat(0, "Head tracker: no component");
    } else if (!tracker->HasTrackers()) {
      ObjectLogFormat(0, "Head tracker: none installed");
    } else {
      ObjectLogFormat(0, "Head tracker: installed");
    }
  }
  // The head-mounted display, once its service has looked for one.
  if (!hmdLogged_) {
    // While the component exists but is not initialised, hmdLogged_ stays false and the question
    // is asked again next frame.
    const auto* oculus = LookupInterface<IOculus>();
    if (oculus == nullptr) {
      hmdLogged_ = true;
      ObjectLogFormat(0, "HMD: no component");
    } else if (oculus->IsInitialised()) {
      hmdLogged_ = true;
      ObjectLogFormat(0, "%s", oculus->HasHmd() ? "HMD: initialised" : "HMD: initialised, no HMD");
    }
  }
  // Retried each frame until a request is obtained, then held until Release.
  if (!request_ && !group_.empty()) {
    request_ = input->RequestGroupEnabled(group_.c_str(), 1);
    if (request_) ObjectLogFormat(0, "Input: requested control group '%s'", group_.c_str());
  }
  if (watched_.empty() && !names_.empty()) {
    for (const std::string& name : names_) watched_.push_back({name, input->GetControl(name.c_str()), 0.0f, false});
    // The menu control is fetched along with the watched ones, so with no names the menu step
    // below does nothing.
    menu_ = input->GetControl(kMenuControl);
  }
  // The menu scheme while the menu is open.
  if (menu_ && menu_->down != 0 && !menuRequest_) {
    menuRequest_ = input->RequestGroupEnabled(kMenuScheme, 1);
  } else if (menu_ && menu_->down == 0 && menuRequest_) {
    menuRequest_.Reset();
  }
  for (Watched& w : watched_) {
    const InputControl& c = *w.control.Record();
    // A control with presses but no longer down logs "pressed, up"; wasDown is then false, so no
    // "released" line follows.
    if (c.presses > 0) {
      ObjectLogFormat(0, "Input: '%s' pressed, %s", w.name.c_str(), c.down != 0 ? "down" : "up");
    } else if (w.wasDown && c.down == 0) {
      ObjectLogFormat(0, "Input: '%s' released", w.name.c_str());
    }
    w.wasDown = c.down != 0;
    // Values that move by 0.01 or more; a button's 0 and 1 are its presses.
    auto binary = [](float v) { return v == 0.0f || v == 1.0f; };
    if (std::fabs(c.value - w.logged) >= 0.01f && !(binary(c.value) && binary(w.logged))) {
      ObjectLogFormat(0, "Input: '%s' %.2f", w.name.c_str(), static_cast<double>(c.value));
    }
    // The comparison is with the last accepted value, not the last frame's, so slow drift adds up:
    // from 0.50, a move to 0.506 logs nothing and 0.512 then logs 0.51. A button going from 0 to 1
    // updates the value without a line.
    if (std::fabs(c.value - w.logged) >= 0.01f) w.logged = c.value;
  }
  return false;
}
