/*
 * Picks a reverb zone for each audio object once a frame and turns the choice into a pair of
 * auxiliary send values for the sound engine. Update gathers the zones that report themselves
 * active, weighs them at each object's position and hands the winner to SetZone, or calls
 * ClearZone when there is none. Apply has to follow either call, because it moves the fades on and
 * passes them to the engine. Reverb objects are reference counted: the last Release goes back
 * through the manager that made them, or deletes the object directly once that manager is gone.
 */
#include "game/audio/audio_reverb_manager.h"

#include <algorithm>

#include "game/interfaces/audio_service.h"
#include "platform/sound/ssnd_engine.h"

namespace {

// Has to equal the initial value of gameObjectId_, which is how an object without an engine id is
// recognised.
constexpr uint64_t kNoGameObject = ~0ull;

// The kit's id of no object is that of its global object: an object the
// audio service has not told its id yet sends nothing.
void SendToEngine(uint64_t object, const ssnd::engine::AuxSend* sends, uint32_t count) {
  if (object != kNoGameObject) ssnd::engine::SetGameObjectAuxSendValues(object, sends, count);
}

}  // namespace

// --- ReverbSend ---------------------------------------------------------------------

void ReverbSend::Advance(float dt) {
  // Outside a fade the value follows the target at once, so a weight that changes as the object
  // moves within one zone is heard in the next frame.
  if (!fading) {
    value = target;
    return;
  }
  progress = std::min(progress + dt, 1.0f);
  if (progress >= 1.0f) {
    value = target;
    start = target;
    fading = false;
  } else {
    // Interpolates from the fixed start, not from the last value, which keeps the fade linear:
    // from 0.2 to 0.8 at progress 0.5 the value is 0.5. If the target moves during the fade, the
    // line is aimed anew and still ends on time.
    value = start + (target - start) * progress;
  }
}

void ReverbSend::FadeOut() {
  target = 0.0f;
  // Starting from the present value avoids a jump when a fade-in is cut short: a send at 0.6 is at
  // 0.45 after a quarter of a second.
  start = value;
  progress = 0.0f;
  fading = true;
  enabled = false;
}

// --- AudioReverbObject --------------------------------------------------------------

void AudioReverbObject::Release() {
  if (--references_ > 0) return;
  // The engine is told before the object goes, since the engine id is lost with it.
  SendToEngine(gameObjectId_, nullptr, 0);
  // The owner is null once the manager's destructor has cut the object loose; no list holds it
  // then, so it deletes itself.
  if (owner_ != nullptr) {
    owner_->DestroyReverbObject(this);
  } else {
    delete this;
  }
}

void AudioReverbObject::SetZone(IAudioReverbZone* zone, float weight) {
  const int32_t id = zone->GetZoneId();
  if (id == currentZoneId_) {
    // The same zone only moves the target. Restarting the fade here would hold the send near zero,
    // as this runs every frame.
    sends_[currentSend_].target = weight;
    return;
  }
  // The two sends take turns: XOR with 1 turns 0 into 1 and 1 into 0, so the old zone fades on its
  // own bus while the new one rises on the other.
  const int32_t next = currentSend_ ^ 1;
  sends_[currentSend_].FadeOut();
  ReverbSend& incoming = sends_[next];
  incoming.auxBusId = zone->GetAuxBusId();
  incoming.target = weight;
  incoming.start = 0.0f;
  incoming.progress = 0.0f;
  incoming.fading = true;
  incoming.enabled = true;
  currentSend_ = next;
  currentZoneId_ = id;
}

void AudioReverbObject::ClearZone() {
  // -1 means no zone and cannot clash with ids from NextZoneId, which start at 1. Returning here
  // keeps the repeated calls of zoneless frames from restarting the fade-out.
  if (currentZoneId_ == -1) return;
  currentZoneId_ = -1;
  sends_[currentSend_].FadeOut();
  currentSend_ ^= 1;
}

void AudioReverbObject::Apply(float dt) {
  ssnd::engine::AuxSend aux[2];
  for (int i = 0; i < 2; ++i) {
    sends_[i].Advance(dt);
    aux[i].bus = sends_[i].auxBusId;
    aux[i].value = sends_[i].value;
  }
  // A send stays enabled while its zone is current, even at weight 0, so the engine keeps getting
  // values until ClearZone has run and both fades are over.
  const bool sounding = sends_[0].enabled || sends_[0].fading || sends_[1].enabled || sends_[1].fading;
  if (sounding) {
    SendToEngine(gameObjectId_, aux, 2);
    sendsApplied_ = true;
  } else if (sendsApplied_) {
    SendToEngine(gameObjectId_, nullptr, 0);
    sendsApplied_ = false;
  }
}

// --- AudioReverbManagerComponent ----------------------------------------------------

const UpdatePassInvoker& AudioReverbManagerComponent::PassKey() {
  // One key serves all instances; subscribing and unsubscribing both pass this same object.
  static const UpdatePass<AudioReverbManagerComponent, &AudioReverbManagerComponent::slot_, float,
                          &AudioReverbManagerComponent::Update>
      key;
  return key;
}

AudioReverbManagerComponent::AudioReverbManagerComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), audio_(LookupInterface<IAudioService>()) {}

AudioReverbManagerComponent::~AudioReverbManagerComponent() {
  // Repeats what OnDeactivated does, for a manager destroyed without it; otherwise the hub could
  // still run Update on a dead component.
  SubscriberSlot::UnsubscribeFrameEnd(slot_, PassKey());
  // Objects still held by audio objects outlive the manager's arrays only
  // if those audio objects outlive the service; they are cut loose here.
  for (AudioReverbObject* object : objects_) object->owner_ = nullptr;
}

void AudioReverbManagerComponent::BindServices(const ServiceFinder& finder) {
  if (audio_ == nullptr) audio_ = static_cast<IAudioService*>(finder.FindNewest(InterfaceIdFor<IAudioService>()));
}

void AudioReverbManagerComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  // Both interfaces lead to this one object, so hooks made through the state provider land in the
  // objects_ list that Update walks.
  RegisterInterface<IAudioReverbManager>(registry, this, clearing);
  RegisterInterface<IAudioStateProvider>(registry, this, clearing);
}

bool AudioReverbManagerComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  if (audio_ == nullptr) audio_ = LookupInterface<IAudioService>();
  if (audio_ == nullptr || !audio_->IsReady())
    ReportText::AppendNamed(reporter, IAudioService::kInterfaceName, nullptr);
  active_ = true;
  return true;
}

bool AudioReverbManagerComponent::ReadinessPhase4(ReadinessReporter& reporter) {
  if (!zones_.empty()) reporter.AppendListWait(kZonesWait, zones_);
  if (!objects_.empty()) reporter.AppendListWait(kObjectsWait, objects_);
  active_ = false;
  return true;
}

void AudioReverbManagerComponent::OnActivated() { SubscriberSlot::SubscribeFrameEnd(slot_, PassKey()); }

void AudioReverbManagerComponent::OnDeactivated() { SubscriberSlot::UnsubscribeFrameEnd(slot_, PassKey()); }

void AudioReverbManagerComponent::AddZone(IAudioReverbZone* zone) {
  if (zone == nullptr) return;
  zones_.push_back(zone);
  // Update finds the end of a priority group by comparing neighbours, so it needs this order.
  // Adding priority 5 to 5 and 3 gives old 5, new 5, 3. Duplicates are not checked: a zone added
  // twice is listed twice, and RemoveZone takes out one entry.
  std::stable_sort(zones_.begin(), zones_.end(), [](const IAudioReverbZone* a, const IAudioReverbZone* b) {
    return a->GetPriority() > b->GetPriority();
  });
}

void AudioReverbManagerComponent::RemoveZone(IAudioReverbZone* zone) {
  auto it = std::find(zones_.begin(), zones_.end(), zone);
  if (it == zones_.end()) return;
  *it = zones_.back();
  zones_.pop_back();
}

AudioReverbObject* AudioReverbManagerComponent::CreateReverbObject() {
  auto* object = new AudioReverbObject(this);
  // The count starts at 0, so this is the caller's reference; the list itself holds none.
  object->AddRef();
  objects_.push_back(object);
  return object;
}

void AudioReverbManagerComponent::DestroyReverbObject(AudioReverbObject* object) {
  auto it = std::find(objects_.begin(), objects_.end(), object);
  // Filling the gap with the last entry is enough, because objects are updated independently and
  // their order has no meaning.
  if (it != objects_.end()) {
    *it = objects_.back();
    objects_.pop_back();
  }
  delete object;
}

bool AudioReverbManagerComponent::Update(float dt) {
  candidates_.clear();
  for (IAudioReverbZone* zone : zones_) {
    if (zone->IsActive()) candidates_.push_back(zone);
  }
  if (candidates_.empty()) {
    // Apply still has to run without zones, or the fade-outs begun by ClearZone would never
    // advance.
    for (AudioReverbObject* object : objects_) {
      object->ClearZone();
      object->Apply(dt);
    }
    return false;
  }
  for (AudioReverbObject* object : objects_) {
    IAudioReverbZone* best = candidates_.front();
    float bestWeight = 0.0f;
    for (size_t i = 0; i < candidates_.size(); ++i) {
      IAudioReverbZone* zone = candidates_[i];
      // A lower priority is tried only while nothing has given weight. With priorities 5, 5, 3 and
      // weights 0, 0.4, 0.9 the second zone wins and the third is never asked.
      if (i > 0 && zone->GetPriority() != candidates_[i - 1]->GetPriority() && bestWeight > 0.0f) break;
      const float weight = zone->GetWeight(object->Position());
      if (weight > bestWeight) {
        best = zone;
        bestWeight = weight;
      }
    }
    object->SetZone(best, bestWeight);
    object->Apply(dt);
  }
  return false;
}
