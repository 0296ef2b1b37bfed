#include "game/gameflow/location_object_delay.h"

#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/net_object_record.h"

namespace {

const UpdatePass<LocationObjectDelay, &LocationObjectDelay::updateSlot_, float, &LocationObjectDelay::Update>
    kObjectDelayPass;

}  // namespace

LocationObjectDelay::~LocationObjectDelay() { Stop(); }

void LocationObjectDelay::OnAttached() {
  if (Data() != nullptr && DataBytes() >= sizeof(uint32_t)) std::memcpy(&slot_, Data(), sizeof(slot_));
  name_ = oStringA::FromFormat("Object 0x%016llx", static_cast<unsigned long long>(GetOwnerHandle().GetId()));
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kObjectDelayPass) != nullptr;
}

bool LocationObjectDelay::Update(float) {
  for (const GameObject* child : GetOwner()->Children()) {
    const GameObjectHandle handle = child->Handle();
    if (!handle.IsSet() || handle.IsNullOrLocalOnly()) continue;
    if (handle.GetState() < NetObjectRecord::kAwaitingReadyToGoLive) return false;
  }
  if (auto* locations = LookupInterface<ILocationManager>()) {
    LocationDelay token;
    locations->AddDelay(&token, slot_, name_.Text());
    token_ = token;
  }
  subscribed_ = false;
  return true;
}

void LocationObjectDelay::Stop() {
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(updateSlot_, kObjectDelayPass);
  subscribed_ = false;
  token_.reset();
}

void LocationObjectDelay::OnActivated() { Stop(); }

bool LocationObjectDelay::ReadinessPhase4(ReadinessReporter&) {
  Stop();
  return true;
}
