/*
 * Lets the objects of a location publish small interfaces, answered from state they hold or from
 * services looked up when needed. The info source is filled through SetInfo and steers the audio
 * conditions as it is set, activated and deactivated. The mirror instead pulls its copy out of
 * slot 0's location when it is attached. A missing service is tolerated: the step that needs it is
 * skipped.
 */
#include "game/gameflow/location_info_components.h"

#include "engine/objects/game_object.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/net_object_record.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "game/interfaces/location_manager.h"

void ActiveLocationProvider::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IActiveLocation>(registry, this, clearing);
}

void ActiveLocationProvider::GetActiveLocation(GameObjectHandle* out) const {
  if (out == nullptr) return;
  const auto* locations = LookupInterface<ILocationManager>();
  if (locations == nullptr) return;
  GameObjectHandle current;
  locations->GetLocation(&current, 0);
  if (current.GetState() == NetObjectRecord::kLive) {
    *out = current;
    return;
  }
  GameObjectHandle next;
  // Slot 1 is handed out without a look at its state, so the caller can receive an unset handle or
  // one that is not live yet.
  locations->GetLocation(&next, 1);
  *out = next;
}

void LocationHubs::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  const InterfaceId ids[kHubCount] = {InterfaceIdFor<ObjectViewAdvanceHub>(),
                                      InterfaceIdFor<ObjectFORShiftNotificationHub>(),
                                      InterfaceIdFor<ObjectFORShiftHub>(), InterfaceIdFor<ObjectProcessFORShiftHub>()};
  // The order of ids fixes which hub answers to which interface, so Hub(2) is the
  // ObjectFORShiftHub. Clearing registers null under the same four ids.
  for (uint32_t i = 0; i < kHubCount; ++i) registry.Register(ids[i], clearing ? nullptr : &hubs_[i]);
}

void MissionLocationData::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IMissionLocationData>(registry, this, clearing);
}

void MissionLocationData::SetEntries(const MissionLocationEntry* entries, uint32_t count, uint64_t missionId) {
  // A null array counts as an empty one: the old entries still go and the symbol is still updated.
  if (entries == nullptr) count = 0;
  entries_.Clear();
  for (uint32_t i = 0; i < count; ++i) {
    MissionLocationEntry copy;
    // A new reference on the name, interned again from its text.
    copy.name = oSymbol(oStringA(entries[i].name.Text()));
    copy.values = entries[i].values;
    entries_.Append(std::move(copy));
  }
  // Mission 42 gives the symbol "missionId42".
  const oSymbol renamed(oStringA::FromFormat("missionId%llu", static_cast<unsigned long long>(missionId)));
  if (!(renamed == symbol_)) symbol_ = renamed;
}

bool MissionLocationData::FindEntry(MissionLocationEntry* out, const oSymbol& symbol) const {
  // The first match wins when names repeat, and out keeps its old value when nothing matches.
  for (const MissionLocationEntry& entry : entries_) {
    if (entry.name == symbol) {
      if (out != nullptr) *out = entry;
      return true;
    }
  }
  return false;
}

void LocationInfoHolder::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<ILocationInfo>(registry, this, clearing);
}

IAudioConditions* LocationInfoSource::Audio() {
  // A failed lookup is not remembered, so the next call tries again.
  if (audio_ == nullptr) audio_ = LookupInterface<IAudioConditions>();
  return audio_;
}

void LocationInfoSource::SetInfo(const oStringA& name, bool notify, const LocationInfoRecord& info) {
  name_ = name;
  info_.id = info.id;
  info_.entries = info.entries;
  // Without notify the texts change silently, and set_ keeps whatever an earlier call gave it.
  if (!notify) return;
  set_ = true;
  if (auto* audio = Audio()) {
    audio->SetLocationFlag(1);
    audio->ResetLocationValue();
  }
}

void LocationInfoSource::OnActivated() {
  if (auto* audio = Audio()) audio->SetLocationFlag(0);
}

void LocationInfoSource::OnDeactivated() {
  auto* audio = Audio();
  if (audio == nullptr) return;
  // The value is reset only if a notifying SetInfo came before; the flag is cleared in either
  // case.
  if (set_) audio->ResetLocationValue();
  audio->SetLocationFlag(0);
}

void LocationInfoMirror::SetInfo(const oStringA& name, bool, const LocationInfoRecord&) { name_ = name; }

void LocationInfoMirror::OnAttached() {
  const auto* locations = LookupInterface<ILocationManager>();
  if (locations == nullptr) return;
  GameObjectHandle current;
  locations->GetLocation(&current, 0);
  // The object need not be live yet, but below this state nothing is copied and the fields stay as
  // they are.
  if (current.GetState() < NetObjectRecord::kAwaitingReadyToGoLive) return;
  GameObject* object = GameObject::FromHandle(current);
  const auto* info = object != nullptr
                         ? static_cast<const ILocationInfo*>(object->LookupInterface(InterfaceIdFor<ILocationInfo>()))
                         : nullptr;
  if (info == nullptr) return;
  name_ = info->GetName();
  info_.id = info->GetInfo().id;
  info_.entries = info->GetInfo().entries;
}
