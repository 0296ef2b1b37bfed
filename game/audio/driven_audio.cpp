/*
 * Turns the position of a moving part into an RTPC from 0 to 100 on an audio object and holds the
 * start event that sounds with it. Configure copies a description, makes the audio object and the
 * event, sets the initial RTPC and registers the sound; the two variant records are widened into
 * the full one and take the same path. UpdateRtpc, Play, StopEvent and Stop then work on what
 * Configure left and do without an event or audio object where there is none. DrivenAudioChannels
 * runs a list of such sounds together and passes named values to each.
 */
#include "game/audio/driven_audio.h"

#include <algorithm>
#include <cmath>

#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "game/audio/audio_object.h"
#include "game/interfaces/hardpoint_audio.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/interfaces/location.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/weapon_ammunition.h"
#include "src/core/memory/resource_arena.h"

namespace {

// A reference that is already resolved keeps its pointer, so binding again replaces nothing. After
// a failed lookup the id is still the one to search for, and a later call can try again.
void BindRef(const ServiceFinder& finder, ServiceRef& ref) {
  if (ref.IsResolved()) return;
  void* found = finder.FindNewest(ref.id);
  if (found == nullptr) return;
  ref.pointer = found;
  ref.id = ServiceRef::kResolved;
}

// A text of the description: null for none, a slot outside the arena or a
// text that does not end inside it.
const char* Text(Ptr32<const char> slot) {
  const char* text = slot.Get();
  const ResourceArena* arena = ResourceArena::Get();
  if (text == nullptr || arena == nullptr || !arena->Contains(text, 1)) return nullptr;
  // Each byte is checked against the arena before it is read, so a text without a terminator ends
  // in null and not in a read past the arena.
  for (const char* p = text; arena->Contains(p, 1); ++p) {
    if (*p == '\0') return text;
  }
  return nullptr;
}

// The whole record has to lie in the arena, not just its first byte. A null result is passed on as
// a null description when the audio object is made.
const AudioDescription* ObjectDesc(Ptr32<const AudioDescription> slot) {
  const AudioDescription* desc = slot.Get();
  const ResourceArena* arena = ResourceArena::Get();
  if (desc == nullptr || arena == nullptr || !arena->Contains(desc, sizeof(AudioDescription))) return nullptr;
  return desc;
}

}  // namespace

DrivenAudio::DrivenAudio(ComponentBase* owner) : audio_(owner) {
  GameObject* object = owner != nullptr ? owner->GetOwner() : nullptr;
  // Without an object the references stay unbound. Each use below tests for null, and BindServices
  // can still fill them.
  if (object == nullptr) return;
  object->ResolveInHierarchy(shipControl_.ref);
  object->ResolveInHierarchy(location_.ref);
  object->Resolve(registry_.ref);
  object->Resolve(rig_.ref);
  object->Resolve(ammunition_.ref);
}

DrivenAudio::~DrivenAudio() {
  // The registry was handed this pointer, so a sound that is still registered has to be taken off
  // before its memory goes.
  if (IDrivenAudioRegistry* registry = registry_.Get(); registered_ && registry != nullptr) {
    registry->Unregister(this);
  }
  if (event_ != nullptr) event_->Release();
}

void DrivenAudio::BindServices(const ServiceFinder& finder) {
  BindRef(finder, shipControl_.ref);
  BindRef(finder, location_.ref);
  BindRef(finder, registry_.ref);
  BindRef(finder, rig_.ref);
  BindRef(finder, ammunition_.ref);
  audio_.BindServices(finder);
}

// GetAudioObject hands out a counted reference, so even this plain test has to release it.
bool DrivenAudio::HasAudioObject() const {
  AudioObject* object = audio_.GetAudioObject();
  if (object == nullptr) return false;
  object->Release();
  return true;
}

void DrivenAudio::SetObjectRtpc(const char* name, float value) {
  AudioObject* object = audio_.GetAudioObject();
  if (object == nullptr) return;
  if (name != nullptr) object->SetRtpc(name, value);
  object->Release();
}

// A missing rig, a rig without a current value and an unknown source all give 0.
float DrivenAudio::InitialValue() const {
  switch (desc_.initialSource) {
    case DrivenAudioDesc::kConstant:
      return desc_.initialValue;
    case DrivenAudioDesc::kRigValue: {
      float value = 0.0f;
      const IKinematicRig* rig = rig_.Get();
      if (rig == nullptr || !rig->GetCurrentValue(&value)) return 0.0f;
      return value;
    }
    default:
      return 0.0f;
  }
}

void DrivenAudio::Configure(const DrivenAudioDesc& desc) {
  desc_ = desc;
  const IShipControl* control = shipControl_.Get();
  // Another ship's sound ends here unless the description allows it: desc_ is stored, but no audio
  // object, event or registration is made. With no ship control bound the sound is made whatever
  // the flag says.
  if (control != nullptr && !control->IsFlownByLocalPlayer() && desc_.forAllShips == 0) return;
  const char* event = Text(desc_.eventName);
  if (event != nullptr) {
    const AudioDescription* object = ObjectDesc(desc_.objectDesc);
    if (desc_.objectMode == DrivenAudioDesc::kOwnObject) {
      audio_.CreateAudioObject(object, kObjectFlags, nullptr);
    } else if (desc_.objectMode == DrivenAudioDesc::kAttachedObject) {
      const char* attach = Text(desc_.attachName);
      audio_.CreateAttachedAudioObject(oStringA(attach != nullptr ? attach : ""), object, kObjectFlags, nullptr);
    }
  }
  // Unless audio_ already has an object, a description without an event name or with an object
  // mode other than the two above ends here, with no event and no registration.
  if (!HasAudioObject()) return;
  AudioEvent* made = audio_.CreateEvent(oStringA(event != nullptr ? event : ""), kEventFlags);
  // Configuring again replaces the event; the old reference is given up here or it would leak.
  if (event_ != nullptr) event_->Release();
  event_ = made;
  const float initial = InitialValue();
  if (std::isfinite(initial)) SetObjectRtpc(Text(desc_.initialRtpc), initial);
  if (IDrivenAudioRegistry* registry = registry_.Get()) {
    registry->Register(this);
    registered_ = true;
  }
}

void DrivenAudio::ConfigureShort(const DrivenAudioShortDesc& desc) {
  DrivenAudioDesc full;
  full.eventName = desc.eventName;
  full.objectMode = desc.objectMode;
  full.attachName = desc.attachName;
  full.driveMode = DrivenAudioDesc::kRangeA;
  full.drivenRtpc = desc.drivenRtpc;
  full.initialSource = desc.initialSource;
  full.initialValue = desc.initialValue;
  full.initialRtpc = desc.initialRtpc;
  full.forAllShips = desc.forAllShips;
  full.objectDesc = desc.objectDesc;
  Configure(full);
}

void DrivenAudio::ConfigureFromCurve(const DrivenAudioCurveDesc& desc) {
  DrivenAudioDesc full;
  full.eventName = desc.eventName;
  full.objectMode = desc.objectMode;
  full.attachName = desc.attachName;
  full.driveMode = DrivenAudioDesc::kRangeA;
  full.drivenRtpc = desc.drivenRtpc;
  full.initialSource = desc.initialSource;
  full.initialValue = desc.initialValue;
  full.initialRtpc = desc.initialRtpc;
  // The curve record has no word for other ships, and its two curve words are not carried over.
  full.forAllShips = 0;
  full.objectDesc = desc.objectDesc;
  Configure(full);
}

// The bounds may come in either order: for 30, 10 and a value of 15, d is 20 and (15 - 10) * 5
// gives 25. A value of 40 is clamped to 100.
float DrivenAudio::RangePercent(float first, float second, float value) {
  const float d = std::fabs(second - first);
  // The negated comparison also catches a NaN width, which d <= 0 would let through.
  if (!(d > 0.0f) || !std::isfinite(value)) return 0.0f;
  const float percent = (value - std::min(first, second)) * (100.0f / d);
  return std::clamp(percent, 0.0f, 100.0f);
}

float DrivenAudio::UpdateRtpc(const DrivenAudioInput& input) {
  // A drive mode other than the two below leaves 0, which is still sent to the RTPC.
  float value = 0.0f;
  if (desc_.driveMode == DrivenAudioDesc::kRangeA) {
    value = RangePercent(input.rangeAFirst, input.rangeASecond, input.valueA);
  } else if (desc_.driveMode == DrivenAudioDesc::kRangeB) {
    value = RangePercent(input.rangeBFirst, input.rangeBSecond, input.valueB);
  }
  AudioObject* object = audio_.GetAudioObject();
  if (object == nullptr) return value;
  // Only an object of the sound's own is moved to the owner's location; an attached one is not
  // positioned here.
  if (const ILocation* location = location_.Get();
      desc_.objectMode == DrivenAudioDesc::kOwnObject && location != nullptr) {
    oMatrix44 transform;
    location->GetTransform(&transform);
    object->SetPosition(transform);
  }
  if (const char* rtpc = Text(desc_.drivenRtpc)) object->SetRtpc(rtpc, value);
  if (const IWeaponAmmunition* ammunition = ammunition_.Get()) {
    object->SetRtpc(kAmmoRtpc, static_cast<float>(ammunition->GetLoadedRounds()));
  }
  object->Release();
  return value;
}

void DrivenAudio::Play() {
  if (event_ != nullptr) event_->Play();
}

// The mark is set even without an event and is not cleared by Configure or Stop.
void DrivenAudio::StopEvent() {
  if (event_ != nullptr) event_->PostStop();
  stopped_ = true;
}

void DrivenAudio::Stop() {
  if (event_ != nullptr) {
    AudioEvent* event = event_;
    // Clearing the member keeps a second Stop or the destructor from releasing the event again.
    event_ = nullptr;
    event->Release();
  }
  if (IDrivenAudioRegistry* registry = registry_.Get(); registered_ && registry != nullptr) {
    registry->Unregister(this);
    registered_ = false;
  }
  audio_.ReleaseAudioObject();
}

void DrivenAudio::SetRtpc(float value, const char* name) {
  // The registry tells every sound of the object, also those that made no
  // audio object (another ship's, or not configured yet).
  SetObjectRtpc(name, value);
}

DrivenAudioChannels::~DrivenAudioChannels() { Stop(); }

void DrivenAudioChannels::Start(const void* channels, uint32_t channelCount, const DrivenAudioCurveDesc* sounds,
                                uint32_t soundCount) {
  // Starting while playing drops the old sounds first. The kept values are cleared in this method
  // and not in Stop, so Parameter still answers after a stop.
  Stop();
  channels_ = channels;
  channelCount_ = channelCount;
  values_.clear();
  playing_ = true;
  if (sounds == nullptr) return;
  for (uint32_t i = 0; i < soundCount; ++i) {
    auto sound = std::make_unique<DrivenAudio>(owner_);
    // Binding has to come before configuring, which already asks the ship control whose ship it is
    // and registers with the registry.
    if (finder_ != nullptr) sound->BindServices(*finder_);
    sound->ConfigureFromCurve(sounds[i]);
    sound->Play();
    sounds_.push_back(std::move(sound));
  }
}

void DrivenAudioChannels::SetParameter(const char* name, float value) {
  // Before Start and after Stop a value is neither kept nor sent.
  if (!playing_ || name == nullptr) return;
  values_[name] = value;
  for (const auto& sound : sounds_) sound->SetRtpc(value, name);
}

void DrivenAudioChannels::Stop() {
  for (const auto& sound : sounds_) {
    // StopEvent comes first, because Stop gives the event up and leaves nothing to post the stop
    // to.
    sound->StopEvent();
    sound->Stop();
  }
  sounds_.clear();
  playing_ = false;
}

// The pointer leads into the map: it shows later values of the same name and is invalid after the
// next Start, which clears the map.
const float* DrivenAudioChannels::Parameter(const char* name) const {
  if (name == nullptr) return nullptr;
  auto found = values_.find(name);
  return found != values_.end() ? &found->second : nullptr;
}
