/*
 * Loads one mix scheme through the readiness phases, builds it on activation and runs it every
 * frame until deactivation. Phase 2 is a small state machine over requested_ and delivered_: look
 * the item up, wait for its data, then let the listener pick the scheme record out of the
 * resources. Activation hands that record and the services to the scheme. The two concrete helpers
 * differ in how they find services and in how they report waiting.
 */
#include "game/audio/audio_mixer_helper.h"

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "game/audio/audio_module.h"
#include "src/core/memory/resource_arena.h"

bool MixSchemeItemListener::VisitResource(const char*, const char*, void* data, const ResourceTypeInfo* type) {
  // Only the first match is kept. The null test on type matters because AudioMixSchemeType() is
  // null while the audio module is not registered, and two nulls would compare equal.
  if (record_ == nullptr && data != nullptr && type != nullptr && type == AudioMixSchemeType()) {
    record_ = static_cast<const AudioMixSchemeRecord*>(data);
  }
  return true;
}

// --- MixerHelperBase -----------------------------------------------------------

const UpdatePassInvoker& MixerHelperBase::PassKey() {
  static const UpdatePass<MixerHelperBase, &MixerHelperBase::slot_, float, &MixerHelperBase::Update> key;
  return key;
}

MixerHelperBase::MixerHelperBase(GameObject* owner, const void* data, bool global)
    : ComponentBase(owner, data), global_(global) {}

MixerHelperBase::~MixerHelperBase() {
  // Leaves the list before the scheme is cleared, so no update can run on a scheme being torn
  // down.
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  scheme_.Clear();
}

oStringA MixerHelperBase::SchemeName() const {
  if (Data() == nullptr || DataBytes() < sizeof(AudioMixerHelperData)) return oStringA();
  const auto* data = static_cast<const AudioMixerHelperData*>(Data());
  if (data->scheme.Offset() == 0) return oStringA();
  const ResourceArena* arena = ResourceArena::Get();
  const char* name = arena != nullptr ? arena->TextAt(data->scheme.Offset()) : nullptr;
  if (name == nullptr) {
    ObjectLogFormat(1, "%s: its scheme name does not end inside the resource arena", Name().Text());
    return oStringA();
  }
  return oStringA(name);
}

bool MixerHelperBase::ReadinessPhase2(ReadinessReporter& reporter) {
  // Only the global helper waits for the item database here; the per-object helper goes on without
  // one and ends up with no item.
  if (global_ && (Items() == nullptr || !Items()->IsReady())) return false;
  if (!requested_) {
    const oStringA name = SchemeName();
    if (!name.IsEmpty() && Items() != nullptr) item_ = Items()->FindItem(name.Text());
    // Set whether or not an item was found, so the next pass reaches the empty-item test below and
    // reports ready instead of searching again.
    requested_ = true;
    return global_ ? false : reporter.AddReasonText(Reason::OneFrame());
  }
  if (item_.IsEmpty() || delivered_) return true;
  if (dataRef_.IsEmpty()) dataRef_ = item_.GetDataRef();
  if (!dataRef_.IsLoaded()) return global_ ? false : reporter.AddReasonText(AudioMixerHelper::kNotLoadedText);
  dataRef_.DeliverResources(&listener_);
  delivered_ = true;
  return true;
}

bool MixerHelperBase::ReadinessPhase4(ReadinessReporter&) {
  requested_ = false;
  delivered_ = false;
  item_.Reset();
  dataRef_.Reset();
  // The listener holds a bare pointer into the delivered data, so it is dropped together with the
  // data reference. With both flags cleared as well, a later phase 2 starts again from the name
  // lookup.
  listener_.Forget();
  return true;
}

void MixerHelperBase::OnActivated() {
  if (item_.IsEmpty()) return;
  // Joined before the build, and a failed build does not leave the list again; the update then
  // runs a scheme that was not built, until deactivation.
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
  MixScheme::Services services;
  services.audio = Audio();
  services.conditions = Conditions();
  services.emitters = Emitters();
  oStringA reason;
  if (!scheme_.Build(listener_.Record(), services, &reason)) {
    ObjectLogFormat(1, "AudioMixScheme '%s': %s", item_.GetName().Text(), reason.Text());
  }
}

void MixerHelperBase::OnDeactivated() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  // Everything built goes, parameters included: a later activation builds
  // the scheme again rather than adding a second set of parameters.
  scheme_.Clear();
}

bool MixerHelperBase::Update(float seconds) {
  scheme_.Update(seconds);
  return false;
}

// --- The two helpers -----------------------------------------------------------

void AudioMixerHelper::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAudioMixerHelper>(registry, this, clearing);
}

// These look the service up on every call, while the global helper reads references resolved once
// in its constructor.
IAudioService* AudioMixerHelper::Audio() const { return LookupInterface<IAudioService>(); }
IItemDatabase* AudioMixerHelper::Items() const { return LookupInterface<IItemDatabase>(); }
IAudioConditionManager* AudioMixerHelper::Conditions() const { return LookupInterface<IAudioConditionManager>(); }
IAudioEmitterManager* AudioMixerHelper::Emitters() const { return LookupInterface<IAudioEmitterManager>(); }

GlobalAudioMixerHelper::GlobalAudioMixerHelper(GameObject* owner, const void* data)
    : MixerHelperBase(owner, data, true) {
  if (owner == nullptr) return;
  owner->Resolve(audio_.ref);
  owner->Resolve(items_.ref);
  owner->Resolve(conditions_.ref);
}
