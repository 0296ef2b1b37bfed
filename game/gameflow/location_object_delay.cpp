/*
 * Two components that each keep a delay token from the location manager and poll from the frame
 * update. They work in opposite directions: one polls until it may take its token, the other takes
 * it on activation and polls until it may let go. An update that returns true leaves the
 * subscriber list, so it clears its own flag first and Stop unsubscribes only what is still
 * listed. That makes Stop repeatable, and activation or deactivation, readiness phase 4 and the
 * destructors can all call it.
 */
#include "game/gameflow/location_object_delay.h"

#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/net_object_record.h"
#include "engine/streaming/streaming_interfaces.h"

namespace {

const UpdatePass<LocationObjectDelay, &LocationObjectDelay::updateSlot_, float, &LocationObjectDelay::Update>
    kObjectDelayPass;
const UpdatePass<StreamWait, &StreamWait::checkSlot_, float, &StreamWait::Check> kStreamWaitPass;

}  // namespace

LocationObjectDelay::~LocationObjectDelay() { Stop(); }

void LocationObjectDelay::OnAttached() {
  // Missing or short data leaves the slot at 0.
  if (Data() != nullptr && DataBytes() >= sizeof(uint32_t)) std::memcpy(&slot_, Data(), sizeof(slot_));
  name_ = oStringA::FromFormat("Object 0x%016llx", static_cast<unsigned long long>(GetOwnerHandle().GetId()));
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeFrameUpdate(updateSlot_, kObjectDelayPass) != nullptr;
}

bool LocationObjectDelay::Update(float) {
  for (const GameObject* child : GetOwner()->Children()) {
    const GameObjectHandle handle = child->Handle();
    if (!handle.IsSet() || handle.IsNullOrLocalOnly()) continue;
    // One child that is not far enough along puts the whole test off to the next frame. An object
    // without children passes on its first update.
    if (handle.GetState() < NetObjectRecord::kAwaitingReadyToGoLive) return false;
  }
  // Without a location manager the update still finishes: no token is taken and it does not try
  // again.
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

// --- StreamWait ---------------------------------------------------------------------------

StreamWait::StreamWait(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

StreamWait::~StreamWait() { Stop(); }

void StreamWait::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IStreamWait>(registry, this, clearing);
}

void StreamWait::OnActivated() {
  auto* locations = LookupInterface<ILocationManager>();
  if (locations == nullptr || LookupInterface<IResourceStreaming>() == nullptr) return;
  LocationDelay token;
  locations->AddDelay(&token, kSlot, kDelayName);
  token_ = token;
}

void StreamWait::Start() {
  if (Data() != nullptr && DataBytes() >= sizeof(float)) std::memcpy(&timeOut_, Data(), sizeof(timeOut_));
  started_ = true;
  if (!checking_) checking_ = SubscriberSlot::SubscribeFrameUpdate(checkSlot_, kStreamWaitPass) != nullptr;
}

bool StreamWait::Check(float dt) {
  auto* streaming = LookupInterface<IResourceStreaming>();
  if (streaming == nullptr || !streaming->IsIdle()) {
    // Time counts from the first check after Start, not from activation. The comparison is strict:
    // with a time-out of 2 s and steps of 0.5 s, the fourth busy check reaches 2.0 and still
    // waits, the fifth releases the token.
    elapsed_ += dt;
    if (!(elapsed_ > timeOut_)) return false;
  }
  token_.reset();
  checking_ = false;
  return true;
}

void StreamWait::Stop() {
  if (checking_) SubscriberSlot::UnsubscribeFrameUpdate(checkSlot_, kStreamWaitPass);
  checking_ = false;
  token_.reset();
}

void StreamWait::OnDeactivated() { Stop(); }

bool StreamWait::ReadinessPhase4(ReadinessReporter&) {
  Stop();
  return true;
}
