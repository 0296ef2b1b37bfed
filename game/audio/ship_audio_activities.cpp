/*
 * Two activities that feed global RTPCs from a per-frame Update between Start and Stop. Both look
 * up their services once in the constructor and accept a missing one, testing the pointer at each
 * use. Start takes the handles of the objects to follow, and Update tests them again every frame
 * because those objects can go away. Stop unsubscribes first and then undoes what the run began.
 */
#include "game/audio/ship_audio_activities.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/activities/activity_owner.h"
#include "engine/objects/generic_param_table.h"
#include "galaxy/systems/game_services.h"
#include "game/audio/audio_object.h"
#include "game/audio/flight_transition_state.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/breathing_mask.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/location_state.h"
#include "game/interfaces/placement.h"
#include "game/interfaces/ship_module.h"
#include "src/core/memory/ptr32.h"
#include "src/core/serialisation/service_registry.h"

namespace {

// The activity owner's lookups as a finder, for the parts that bind their
// services through one.
class OwnerFinder final : public ServiceFinder {
 public:
  // The owner must not be null, as FindNewest uses it untested; the mask's constructor returns
  // before this point when it is.
  explicit OwnerFinder(const IActivityOwner* owner) : owner_(owner) {}
  void* FindNewest(InterfaceId id) const override { return owner_->LookupInterface(id); }

 private:
  const IActivityOwner* owner_;
};

}  // namespace

// Subscribing and unsubscribing both go through this one static key, which ties the slot to
// Update.
const UpdatePassInvoker& AudioMaskControl::PassKey() {
  static const UpdatePass<AudioMaskControl, &AudioMaskControl::slot_, float, &AudioMaskControl::Update> key;
  return key;
}

AudioMaskControl::AudioMaskControl(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), sound_(nullptr) {
  if (owner == nullptr) return;
  audio_ = owner->LookupInterface<IAudioService>();
  modules_ = owner->LookupInterface<IModuleProvider>();
  mask_ = owner->LookupInterface<IBreathingMask>();
  sound_.BindServices(OwnerFinder(owner));
}

AudioMaskControl::~AudioMaskControl() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  // Covers destruction without a Stop. Stop sets event_ to null after its own release, so the
  // reference is never given up twice.
  if (event_ != nullptr) event_->Release();
}

// An empty string counts as missing, so callers need only a null test.
const char* AudioMaskControl::Text(uint32_t word) const {
  const char* text = DataText(Param(word));
  return text != nullptr && *text != '\0' ? text : nullptr;
}

void AudioMaskControl::Start() {
  lifeSupport_ = modules_ != nullptr ? modules_->GetModuleByName(kModuleName) : GameObjectHandle();
  const ItemHandle item = mask_ != nullptr ? mask_->GetItem() : ItemHandle();
  // Definition 0 means there is no mask sound to create. The oxygen RTPC below does not depend on
  // it and still runs.
  if (const uint32_t definition = item.GetDefinition19(); definition != 0) {
    sound_.CreateAudioObject(Ptr32<const AudioDescription>::FromOffset(definition).Get(), 0, nullptr);
    sound_.SubscribeUpdate();
    if (const char* name = Text(0)) {
      // A second Start without a Stop would otherwise lose the reference to the earlier event.
      if (event_ != nullptr) event_->Release();
      event_ = sound_.CreateEvent(oStringA(name), kEventFlags);
      if (event_ != nullptr) event_->Play();
    }
  }
  if (Text(1) != nullptr) SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

bool AudioMaskControl::Update(float dt) {
  (void)dt;
  const ILifeSupport* lifeSupport = lifeSupport_.IsLive() ? lifeSupport_.GetInterfacePlain<ILifeSupport>() : nullptr;
  const char* rtpc = Text(1);
  // When the module is gone nothing is written, so the RTPC is left at its last value.
  if (lifeSupport != nullptr && rtpc != nullptr && audio_ != nullptr) {
    audio_->SetGlobalRtpc(rtpc, lifeSupport->GetOxygenTimeLeft());
  }
  return false;
}

void AudioMaskControl::Stop() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  sound_.ReleaseAudioObject();
  if (event_ != nullptr) {
    event_->Release();
    event_ = nullptr;
  }
}

const UpdatePassInvoker& AudioHyperspaceEffectsControl::PassKey() {
  static const UpdatePass<AudioHyperspaceEffectsControl, &AudioHyperspaceEffectsControl::slot_, float,
                          &AudioHyperspaceEffectsControl::Update>
      key;
  return key;
}

AudioHyperspaceEffectsControl::AudioHyperspaceEffectsControl(IActivityOwner* owner, const uint32_t* block,
                                                             uint32_t words)
    : Activity(owner, block, words) {
  if (owner == nullptr) return;
  slot_.BindHub(owner->LookupInterface<AudioUpdateHubC>());
  location_ = owner->LookupInterface<ILocationState>();
  audio_ = owner->LookupInterface<IAudioService>();
  params_ = owner->LookupInterface<GenericParamTable>();
}

AudioHyperspaceEffectsControl::~AudioHyperspaceEffectsControl() { SubscriberSlot::UnsubscribeLocal(slot_, PassKey()); }

// On false, out is left untouched, so Start supplies its own fallback.
bool AudioHyperspaceEffectsControl::ExitPosition(oVector4* out) const {
  if (!exit_.IsLive()) return false;
  const auto* placement = exit_.GetInterfacePlain<IPlacement>();
  const oMatrix44* world = placement != nullptr ? placement->GetWorldMatrix() : nullptr;
  if (world == nullptr) return false;
  *out = world->translation;
  return true;
}

void AudioHyperspaceEffectsControl::Post(const char* event) const {
  AudioObject* global = audio_ != nullptr ? audio_->GetGlobalAudioObject() : nullptr;
  if (global != nullptr) global->PostEvent(event);
}

void AudioHyperspaceEffectsControl::Start() {
  exit_ = location_ != nullptr ? location_->GetExitObject() : GameObjectHandle();
  // Taking the position now makes the first frame measure real movement instead of a jump from the
  // origin.
  if (!ExitPosition(&previous_)) previous_ = oVector4::Zero();
  SubscriberSlot::SubscribeLocal(slot_, PassKey());
}

bool AudioHyperspaceEffectsControl::Update(float dt) {
  oVector4 position;
  // A dt of 0 would divide by zero. Without a position the four RTPCs are not written and
  // previous_ stays.
  if (dt > 0.0f && ExitPosition(&position)) {
    const float moved[3] = {position.x() - previous_.x(), position.y() - previous_.y(), position.z() - previous_.z()};
    float axes[3];
    float largest = 0.0f;
    for (int i = 0; i < 3; ++i) {
      const float v = moved[i] / dt;
      // A move of 0.01 in 0.02 s gives 0.5, and one of -0.1 gives -5, limited to -1; the largest
      // is then 1. The finite test comes first because std::clamp lets NaN through and would turn
      // an infinity into a full 1.
      axes[i] = std::isfinite(v) ? std::clamp(v, -1.0f, 1.0f) : 0.0f;
      largest = std::max(largest, std::fabs(axes[i]));
    }
    // The table holds four names in the order x, y, z, largest. A null name skips just that RTPC.
    if (const uint32_t* names = DataTable<uint32_t>(Param(0), 4)) {
      const float values[4] = {axes[0], axes[1], axes[2], largest};
      for (int i = 0; i < 4; ++i) {
        const char* name = DataText(names[i]);
        if (audio_ != nullptr && name != nullptr) audio_->SetGlobalRtpc(name, values[i]);
      }
    }
    previous_ = position;
  }
  ParamValueRef exitProp = params_ != nullptr ? params_->Get(kParamName) : ParamValueRef();
  if (const float* value = exitProp ? PayloadOf<::ParamFloat>(exitProp.Get()) : nullptr) {
    // beginPosted_ is not cleared when the value falls back to 0, so a second rise in the same run
    // posts nothing. Only Stop clears it.
    if (*value > 0.0f && !beginPosted_) {
      Post(kBeginEvent);
      beginPosted_ = true;
    }
    if (audio_ != nullptr) audio_->SetGlobalRtpc(kValueRtpc, *value);
  }
  return false;
}

void AudioHyperspaceEffectsControl::Stop() {
  SubscriberSlot::UnsubscribeLocal(slot_, PassKey());
  // The end event pairs with a begin that was posted, and clearing the flag lets the next run post
  // its own.
  if (beginPosted_) {
    Post(kEndEvent);
    beginPosted_ = false;
  }
}
