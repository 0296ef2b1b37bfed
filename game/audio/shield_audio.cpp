/*
 * Turns the shield bank's charge, firing and end calls into event starts, stops and RTPC writes on
 * handles held in one array. OnActivated must run first: it sets setUp_ and creates the handles,
 * and OnDeactivated destroys them again. The loop1_ and loop2_ flags remember which loop is
 * playing, so a repeated call changes nothing.
 */
#include "game/audio/shield_audio.h"

#include <cmath>

#include "game/audio/audio_condition.h"
#include "game/audio/audio_emitter_interfaces.h"
#include "game/interfaces/ship_control.h"
#include "src/core/memory/resource_arena.h"

namespace {

constexpr uint32_t kLoopFlags = 22;        // self/other suffix, begin/end pair, no base name
constexpr uint32_t kTransitionFlags = 18;  // self/other suffix, no base name

}  // namespace

ShieldAudioComponent::ShieldAudioComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

ShieldAudioComponent::~ShieldAudioComponent() = default;

void ShieldAudioComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IShieldBankListener>(registry, this, clearing);
}

// Returns a pointer into the resource data, not a copy, or null when the data is missing, too
// short or not wholly inside the arena.
const ShieldAudioDesc* ShieldAudioComponent::Desc() const {
  const ResourceArena* arena = ResourceArena::Get();
  if (Data() == nullptr || DataBytes() < sizeof(ShieldAudioDesc) || arena == nullptr ||
      !arena->Contains(Data(), sizeof(ShieldAudioDesc))) {
    return nullptr;
  }
  return static_cast<const ShieldAudioDesc*>(Data());
}

void ShieldAudioComponent::OnActivated() {
  const auto* control = LookupInterface<IShipControl>();
  // setUp_ records only that the local player flies the ship. The returns below can leave it true
  // with no handles created.
  setUp_ = control != nullptr && control->IsFlownByLocalPlayer();
  if (!setUp_) return;
  const auto* conditions = LookupInterface<IAudioConditionManager>();
  const GameObjectHandle linked = conditions != nullptr ? conditions->GetPlayerShipLinkedObject() : GameObjectHandle();
  const auto* emitters = linked.IsLive() ? linked.GetInterfacePlain<IAudioEmitterManager>() : nullptr;
  const ShieldAudioDesc* desc = Desc();
  if (emitters == nullptr || desc == nullptr) return;
  const char* name = SlotText(desc->emitter);
  CountedPtr<AudioEmitter> emitter = name != nullptr ? emitters->FindEmitter(name) : CountedPtr<AudioEmitter>();
  if (!emitter) return;
  // A missing name becomes an empty string, so each create call gets a valid text.
  auto text = [](Ptr32<const char> slot) {
    const char* t = SlotText(slot);
    return oStringA(t != nullptr ? t : "");
  };
  handles_[kLoop1] = AudioEmitter::CreateEvent(emitter.Get(), text(desc->loop1), kLoopFlags);
  handles_[kLoop2] = AudioEmitter::CreateEvent(emitter.Get(), text(desc->loop2), kLoopFlags);
  handles_[kTransitionDown] = AudioEmitter::CreateEvent(emitter.Get(), text(desc->transitionDown), kTransitionFlags);
  handles_[kTransitionUp] = AudioEmitter::CreateEvent(emitter.Get(), text(desc->transitionUp), kTransitionFlags);
  AudioRtpcDesc rtpc;
  rtpc.name = text(desc->loop1Rtpc);
  handles_[kRtpc1] = AudioEmitter::CreateRtpc(emitter.Get(), rtpc);
  rtpc.name = text(desc->loop2Rtpc);
  handles_[kRtpc2] = AudioEmitter::CreateRtpc(emitter.Get(), rtpc);
}

void ShieldAudioComponent::OnDeactivated() {
  if (!setUp_) return;
  for (Entry e : {kLoop1, kLoop2, kTransitionDown, kTransitionUp}) handles_[e].DestroyEvent();
  handles_[kRtpc1].DestroyRtpc();
  handles_[kRtpc2].DestroyRtpc();
  setUp_ = loop1_ = loop2_ = false;
}

// The progress in percent; a total of 0 (or below) has no progress.
float ShieldAudioComponent::Percent(float remaining, float total) {
  // With 2 left of 8 this gives (1 - 0.25) x 100 = 75. The result is not clamped: 12 left of 10
  // gives -20.
  return total > 0.0f ? (1.0f - remaining / total) * 100.0f : 0.0f;
}

void ShieldAudioComponent::SetLoop1Active(bool on) {
  if (!setUp_ || on == loop1_) return;
  if (on) {
    handles_[kLoop1].StartEvent();
  } else {
    // The RTPC goes back to 0 so that the next charge does not begin at the old progress.
    handles_[kRtpc1].SetRtpc(0.0f);
    handles_[kLoop1].StopEvent();
  }
  loop1_ = on;
}

void ShieldAudioComponent::SetLoop1Progress(float remaining, float total) {
  const float value = Percent(remaining, total);
  if (setUp_ && std::isfinite(value)) handles_[kRtpc1].SetRtpc(value);
}

void ShieldAudioComponent::SetLoop2Active(bool on) {
  if (!setUp_ || on == loop2_) return;
  if (on) {
    // Clearing loop1_ here keeps the flag true to the sound: a later SetLoop1Active(false) does
    // nothing and a later true starts the loop again.
    loop1_ = false;
    handles_[kRtpc1].SetRtpc(0.0f);
    handles_[kLoop1].StopEvent();
    handles_[kLoop2].StartEvent();
  } else {
    handles_[kRtpc2].SetRtpc(0.0f);
    handles_[kLoop2].StopEvent();
  }
  loop2_ = on;
}

void ShieldAudioComponent::SetLoop2Progress(float remaining, float total) {
  const float value = Percent(remaining, total);
  if (setUp_ && std::isfinite(value)) handles_[kRtpc2].SetRtpc(value);
}

void ShieldAudioComponent::PlayTransition(bool up) {
  if (!setUp_) return;
  // Both loops are stopped whatever the flags say, and the flags are cleared so that the next
  // charge or firing is taken as a new start.
  handles_[kLoop1].StopEvent();
  handles_[kLoop2].StopEvent();
  handles_[kRtpc1].SetRtpc(0.0f);
  handles_[kRtpc2].SetRtpc(0.0f);
  loop1_ = loop2_ = false;
  handles_[up ? kTransitionUp : kTransitionDown].StartEvent();
}
