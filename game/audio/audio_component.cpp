/*
 * Gives a game component its audio object and the named events played on it. The constructor
 * resolves the services it can find and BindServices fills in the rest; a create call then builds
 * the object's name and flags from a description, and Adopt takes over the result, adds item data
 * and sets the switches. CreateEvent needs that object and hands out events that hold their own
 * reference to it. While subscribed, UpdatePosition copies the location's transform to the object.
 * ReleaseAudioObject ends both the subscription and the component's reference.
 */
#include "game/audio/audio_component.h"

#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "game/audio/audio_object.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/location.h"
#include "game/interfaces/module_identity.h"
#include "game/interfaces/ship_control.h"

namespace {

// The index is the group number of a module switch and the text is the switch group's name, so the
// order must not change.
constexpr const char* kModuleKinds[] = {"module", "ship",   "drive",       "thruster", "hardpoint",
                                        "shield", "armour", "submunition", "cargo"};

void BindRef(const ServiceFinder& finder, ServiceRef& ref) {
  // The id doubles as the state: it names the interface until a pointer is found, then becomes
  // kResolved. A service that is not found leaves the reference as it was, so a later call can try
  // again.
  if (ref.IsResolved()) return;
  void* found = finder.FindNewest(ref.id);
  if (found == nullptr) return;
  ref.pointer = found;
  ref.id = ServiceRef::kResolved;
}

}  // namespace

const char* AudioModuleKindName(uint32_t group) {
  return group < sizeof(kModuleKinds) / sizeof(kModuleKinds[0]) ? kModuleKinds[group] : "UNKNOWN_VALUE";
}

// Events.

AudioEvent::AudioEvent(AudioObject* object, const oStringA& baseName, const oStringA& suffix, bool self, uint32_t flags)
    : object_(object), baseName_(baseName), suffix_(suffix), self_(self), flags_(flags) {
  if (object_ != nullptr) object_->AddRef();
}

// A latched event that is still on posts its stop name first, which needs the object, so the
// reference is dropped last.
AudioEvent::~AudioEvent() {
  PostStop();
  if (object_ != nullptr) object_->Release();
}

// With latch "_b", the self letter, self true and suffix "x" the result is "_bs_x"; without the
// latch it is "_s_x", the underscore then coming from the letter's own branch. With no flags set
// it is "_x".
oStringA AudioEvent::Suffix(const char* latch) const {
  oStringA out;
  if (flags_ & kLatched) out += oStringA(latch);
  if (flags_ & kSelfLetter) {
    if (out.IsEmpty()) out += oStringA("_");
    out += oStringA(self_ ? "s" : "o");
  }
  if (!(flags_ & kNoSuffix) && !suffix_.IsEmpty()) {
    out += oStringA("_");
    out += suffix_;
  }
  return out;
}

oStringA AudioEvent::StartSuffix() const { return Suffix("_b"); }
oStringA AudioEvent::StopSuffix() const { return Suffix("_e"); }

oStringA AudioEvent::FullName() const {
  oStringA name = baseName_;
  name += StartSuffix();
  return name;
}

oStringA AudioEvent::StopName() const {
  oStringA name = baseName_;
  name += StopSuffix();
  return name;
}

uint32_t AudioEvent::Play() {
  if (object_ == nullptr) return 0;
  // An event that is not latched posts on each call and leaves triggered_ false, so PostStop never
  // posts a stop for it.
  if (!(flags_ & kLatched)) {
    triggered_ = false;
    return object_->PostEvent(FullName().Text());
  }
  if (!triggered_) {
    // Set whatever PostEvent returns, so the next Play counts as a repeat: it returns 0 without
    // posting unless kRetrigger is set. PostStop rearms the event.
    triggered_ = true;
    return object_->PostEvent(FullName().Text());
  }
  if (flags_ & kRetrigger) return object_->PostEvent(FullName().Text());
  return 0;
}

void AudioEvent::PostStop() {
  if (!triggered_) return;
  triggered_ = false;
  if (object_ != nullptr) object_->PostEvent(StopName().Text());
}

// The component.

AudioComponent::AudioComponent(ComponentBase* owner) : owner_(owner) {
  update_.hub = ServiceRef(InterfaceIdFor<AudioUpdateHub>());
  if (owner_ == nullptr) return;
  audio_ = owner_->LookupInterface<IAudioService>();
  items_ = owner_->LookupInterface<IItemDatabase>();
  if (GameObject* object = owner_->GetOwner(); object != nullptr) {
    object->ResolveInParents(update_.hub);
    object->ResolveInHierarchy(shipControl_.ref);
    object->ResolveInHierarchy(location_.ref);
    object->Resolve(module_.ref);
  }
}

AudioComponent::~AudioComponent() { ReleaseAudioObject(); }

// May be called repeatedly: references already resolved and service pointers already set are kept,
// and only the gaps are looked up.
void AudioComponent::BindServices(const ServiceFinder& finder) {
  BindRef(finder, update_.hub);
  BindRef(finder, shipControl_.ref);
  BindRef(finder, location_.ref);
  BindRef(finder, module_.ref);
  if (audio_ == nullptr) audio_ = static_cast<IAudioService*>(finder.FindNewest(InterfaceIdFor<IAudioService>()));
  if (items_ == nullptr) items_ = static_cast<IItemDatabase*>(finder.FindNewest(InterfaceIdFor<IItemDatabase>()));
}

// Asked anew on each call, while the object's name, its "owner" switch, its item data and the self
// flag of an event keep the answer from when they were made.
bool AudioComponent::IsSelf() const {
  const IShipControl* control = shipControl_.Get();
  return control != nullptr && control->IsPilotedByLocalPlayer();
}

bool AudioComponent::Prepare(const AudioDescription* description, const char* variant, uint32_t extraFlags,
                             oStringA* name, uint32_t* flags) {
  description_ = description != nullptr ? *description : AudioDescription();
  if (description_.name == nullptr) {
    // Without a name there is nothing to create, and this flag stops IsReady from waiting for an
    // audio object.
    noAudioObject_ = true;
    return false;
  }
  *name = oStringA(description_.name);
  if (variant != nullptr) {
    *name += oStringA("_");
    *name += oStringA(variant);
  }
  // Name "ship" with variant "big" becomes "ship_big", and "ship_big_self" when the local player
  // is the pilot.
  if (IsSelf()) *name += oStringA("_self");
  *flags = (description_.doppler ? AudioObject::kFeedDoppler : 0u) |
           (description_.distance ? AudioObject::kFeedDistance : 0u) |
           (description_.stateHook ? AudioObject::kStateHook : 0u) |
           (description_.focus ? AudioObject::kFeedFocus : 0u) | extraFlags;
  return true;
}

void AudioComponent::Adopt(AudioObject* object) {
  // The service's result carries the caller's reference.
  if (object != object_) {
    // The member is switched before the old object is released, so object_ does not point to an
    // object whose reference is already gone.
    AudioObject* old = object_;
    object_ = object;
    if (old != nullptr) old->Release();
  } else if (object != nullptr) {
    // The service returned the object already held, so its extra reference is given back and the
    // component still owns exactly one.
    object->Release();
  }
  if (object_ == nullptr) return;
  AddRequiredItemData();
  object_->SetSwitch("owner", IsSelf() ? "self" : "other");
  ApplyModuleSwitch();
}

void AudioComponent::CreateAudioObject(const AudioDescription* description, uint32_t extraFlags, const char* variant) {
  oStringA name;
  uint32_t flags = 0;
  if (!Prepare(description, variant, extraFlags, &name, &flags)) return;
  // Without the audio service Adopt gets null, which still releases the object held before.
  Adopt(audio_ != nullptr ? audio_->CreateAudioObject(name.Text(), flags) : nullptr);
}

void AudioComponent::CreateAttachedAudioObject(const oStringA& attachPoint, const AudioDescription* description,
                                               uint32_t extraFlags, const char* variant) {
  oStringA name;
  uint32_t flags = 0;
  if (!Prepare(description, variant, extraFlags, &name, &flags)) return;
  const GameObjectHandle handle = owner_ != nullptr ? owner_->GetOwnerHandle() : GameObjectHandle();
  Adopt(audio_ != nullptr ? audio_->CreateAttachedAudioObject(name.Text(), handle, attachPoint, flags) : nullptr);
}

// Uses object_ unchecked; Adopt calls it only after its null test.
void AudioComponent::AddRequiredItemData() {
  if (items_ == nullptr) return;
  const bool self = IsSelf();
  const uint32_t* keys = self ? description_.selfItems : description_.otherItems;
  const uint32_t count = self ? description_.selfItemCount : description_.otherItemCount;
  if (keys == nullptr) return;
  for (uint32_t i = 0; i < count; ++i) object_->AddDataRef(items_->FindItemByKey(keys[i]).GetDataRef());
}

void AudioComponent::ApplyModuleSwitch() {
  const AudioModuleSwitch* moduleSwitch = description_.moduleSwitch;
  if (moduleSwitch == nullptr) return;
  const char* group = AudioModuleKindName(moduleSwitch->group);
  // Source 0 uses the description's name, and source 1 the module's name, or the description's
  // when no module was resolved. Other sources set no switch.
  if (moduleSwitch->source == 0) {
    object_->SetSwitch(group, description_.name);
  } else if (moduleSwitch->source == 1) {
    const IModuleIdentity* module = module_.Get();
    if (module != nullptr) {
      object_->SetSwitch(group, module->GetModuleName().Text());
    } else {
      object_->SetSwitch(group, description_.name);
    }
  }
}

AudioEvent* AudioComponent::CreateEvent(const oStringA& name, uint32_t flags) {
  if (object_ == nullptr) return nullptr;
  auto* event = new AudioEvent(object_, name, oStringA(description_.name), IsSelf(), flags);
  // This reference belongs to the caller, who has to release it. The event stays with the object
  // it was made for, even if the component adopts another.
  event->AddRef();
  return event;
}

const UpdatePassInvoker& AudioComponent::PassKey() {
  static const UpdatePass<AudioComponent, &AudioComponent::update_, const AudioUpdateArgument&,
                          &AudioComponent::UpdatePosition>
      key;
  return key;
}

void AudioComponent::SubscribeUpdate() { SubscriberSlot::SubscribeLocal(update_, PassKey()); }

void AudioComponent::ReleaseAudioObject() {
  // Leaving the list first keeps UpdatePosition from running for an object on its way out. The
  // member is then cleared before the release, so a second call, such as the destructor's,
  // releases nothing.
  SubscriberSlot::UnsubscribeLocal(update_, PassKey());
  if (object_ != nullptr) {
    AudioObject* object = object_;
    object_ = nullptr;
    object->Release();
  }
}

AudioObject* AudioComponent::GetAudioObject() const {
  // The caller receives a reference of its own and must release it; null comes without one.
  if (object_ != nullptr) object_->AddRef();
  return object_;
}

bool AudioComponent::IsReady() const {
  // Only things that exist can hold readiness back: a missing audio object or a missing location
  // does not.
  if (!noAudioObject_ && object_ != nullptr && !object_->IsReady()) return false;
  const ILocation* location = location_.Get();
  if (location != nullptr && !location->IsValid()) return false;
  return true;
}

bool AudioComponent::UpdatePosition(const AudioUpdateArgument& argument) {
  (void)argument;
  // An attached object is not moved from here. Each path returns false, which keeps the component
  // in the list, so a location that is not valid yet is tried again on the next update.
  if (object_ == nullptr || object_->HasAttachment()) return false;
  const ILocation* location = location_.Get();
  if (location == nullptr || !location->IsValid()) return false;
  oMatrix44 transform;
  location->GetTransform(&transform);
  object_->SetPosition(transform);
  return false;
}
