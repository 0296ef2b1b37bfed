/*
 * Turns the owner's physics contacts into collision and friction sounds. A contact report goes
 * through the Ignored filter and, if it passes, becomes an entry in contacts_, the list that the
 * callbacks, the frame pass and the teardown share. Later reports find the entry by the other
 * body's id, move its sound and swap the first surface's events when the material under it
 * changes. Entries leave through Release, which lets go of the events before the audio object.
 * Start has to run before contacts arrive, since it registers the listener and settles whether the
 * ship is the local player's.
 */
#include "game/audio/collision_audio.h"

#include <cmath>

#include "engine/activities/activity_owner.h"
#include "game/audio/audio_component.h"
#include "game/audio/audio_object.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/ship_control.h"
#include "game/interfaces/ship_docking.h"
#include "game/interfaces/surface_names.h"

namespace {

constexpr uint32_t kStationGroup = 1;
constexpr uint32_t kShipGroup = 0;
constexpr uint32_t kPhysicsShipGroup = 4;

// A null owner gives a null interface, so the users of the stored pointers test them before each
// call.
template <class I>
I* OwnerInterface(const IActivityOwner* owner) {
  return owner != nullptr ? owner->LookupInterface<I>() : nullptr;
}

// Plays both events or neither: a pair that lacks one of them stays silent.
void PlayPair(const SurfaceEventPair& pair) {
  if (pair.collision == nullptr || pair.friction == nullptr) return;
  pair.collision->Play();
  pair.friction->Play();
}

// Clearing the pointers after the release lets the pair be forgotten again, or refilled, without a
// second Release on the same event.
void Forget(SurfaceEventPair& pair) {
  if (pair.collision != nullptr) pair.collision->Release();
  if (pair.friction != nullptr) pair.friction->Release();
  pair.collision = nullptr;
  pair.friction = nullptr;
}

}  // namespace

// The static local gives subscribe and unsubscribe the same key object, whichever is called first.
const UpdatePassInvoker& AudioCollisionControl::PassKey() {
  static const UpdatePass<AudioCollisionControl, &AudioCollisionControl::slot_, float, &AudioCollisionControl::Update>
      key;
  return key;
}

AudioCollisionControl::AudioCollisionControl(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      audio_(OwnerInterface<IAudioService>(owner)),
      contacts_handler_(OwnerInterface<ICollisionHandler>(owner)),
      docking_(OwnerInterface<IShipDocking>(owner)) {}

AudioCollisionControl::~AudioCollisionControl() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  if (listening_ && contacts_handler_ != nullptr) contacts_handler_->RemoveContactListener(this);
  // Passing false leaves out the StopAll that Stop asks for; the events and the object are still
  // released.
  for (auto& contact : contacts_) Release(*contact, false);
}

bool AudioCollisionControl::SameSurface(uint32_t a, uint32_t b) {
  return SurfaceIds::Group(a) == SurfaceIds::Group(b) && SurfaceIds::Type(a) == SurfaceIds::Type(b);
}

void AudioCollisionControl::Start() {
  // The listening_ flag keeps a repeated Start from registering twice, and tells Stop and the
  // destructor whether there is a registration to remove.
  if (contacts_handler_ != nullptr && !listening_) {
    contacts_handler_->AddContactListener(this, false);
    listening_ = true;
  }
  const IShipControl* control = OwnerInterface<IShipControl>(Owner());
  // Read once per Start and then used for each first-surface pair, so a change of pilot shows only
  // after the next Start.
  self_ = control != nullptr && control->IsFlownByLocalPlayer();
  SubscriberSlot::SubscribeFrameUpdate(slot_, PassKey());
}

void AudioCollisionControl::Stop() {
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, PassKey());
  if (listening_ && contacts_handler_ != nullptr) contacts_handler_->RemoveContactListener(this);
  listening_ = false;
  for (auto& contact : contacts_) Release(*contact, true);
  contacts_.clear();
}

bool AudioCollisionControl::Docked() const { return docking_ != nullptr && docking_->IsLanded(); }

bool AudioCollisionControl::Ignored(const ContactRecord& record) const {
  if (Docked() && SurfaceIds::Group(record.materialOther) == kStationGroup) return true;
  // Written so that a NaN speed counts as silent too.
  if (!(record.normalSpeed >= kSilentSpeed) && !(record.tangentialSpeed >= kSilentSpeed)) return true;
  // At the limit a new contact is dropped; the ones already sounding are kept.
  if (contacts_.size() >= kMaxContacts) return true;
  // A second begin for a tracked body is dropped, which keeps ids unique. Find, ObjectOf and End
  // rely on that, as they stop at the first match.
  for (const auto& contact : contacts_) {
    if (contact->id == record.otherBodyId) return true;
  }
  return false;
}

AudioCollisionControl::Contact* AudioCollisionControl::Find(uint64_t id) {
  for (auto& contact : contacts_) {
    if (contact->id == id) return contact.get();
  }
  return nullptr;
}

const AudioObject* AudioCollisionControl::ObjectOf(uint64_t id) const {
  for (const auto& contact : contacts_) {
    if (contact->id == id) return contact->object;
  }
  return nullptr;
}

void AudioCollisionControl::ContactBegin(const GameObjectHandle&, const ContactRecord& record) {
  if (Ignored(record)) return;
  auto contact = std::make_unique<Contact>();
  contact->id = record.otherBodyId;
  const char* speedSum = DataText(Param(0));
  const char* speed = DataText(Param(1));
  // Without an audio service the contact is still stored with a null object, so it counts towards
  // the limit and blocks duplicate begins.
  contact->object = audio_ != nullptr ? audio_->CreateAudioObject("Collision", kObjectFlags) : nullptr;
  if (contact->object != nullptr) {
    contact->object->SetPositionVectors(record.worldPoint);
    // One bad speed can pass the filter when the other is loud. With a NaN normal speed and a
    // tangential speed of 2 the sum is NaN and is not sent, while the second parameter is still
    // set to 2.
    const float sum = record.normalSpeed + record.tangentialSpeed;
    if (speedSum != nullptr && std::isfinite(sum)) contact->object->SetRtpc(speedSum, sum);
    if (speed != nullptr && std::isfinite(record.tangentialSpeed))
      contact->object->SetRtpc(speed, record.tangentialSpeed);
  }
  contact->first.surface = record.materialThis;
  MakeSurfaceEventPair(contact->first, contact->object, self_);
  const uint32_t otherGroup = SurfaceIds::Group(record.materialOther);
  // The other surface gets its own pair only if it differs from this one and is not in group 0 or
  // 4. A station surface in group 1 touching a different hull surface therefore sounds with two
  // pairs, while ship against ship sounds with the first pair alone.
  if (!SameSurface(record.materialOther, record.materialThis) && otherGroup != kShipGroup &&
      otherGroup != kPhysicsShipGroup) {
    contact->second.surface = record.materialOther;
    MakeSurfaceEventPair(contact->second, contact->object, false);
  } else {
    contact->second.surface = kNoSurface;
  }
  // Played after the position and parameters are set, so the sounds start at the right place with
  // the right speeds.
  PlayPair(contact->first);
  PlayPair(contact->second);
  contacts_.push_back(std::move(contact));
}

// Creates nothing: a contact refused at its begin stays silent here even if its speed rises later.
// The second pair keeps the surface it had at the begin.
void AudioCollisionControl::ContactPersist(const GameObjectHandle&, const ContactRecord& record) {
  Contact* contact = Find(record.otherBodyId);
  if (contact == nullptr) return;
  if (contact->object != nullptr) {
    contact->object->SetPositionVectors(record.worldPoint);
    const char* speed = DataText(Param(1));
    if (speed != nullptr && std::isfinite(record.tangentialSpeed)) {
      contact->object->SetRtpc(speed, record.tangentialSpeed);
    }
  }
  if (SameSurface(record.materialThis, contact->first.surface)) return;
  Forget(contact->first);  // a played event posts its stop as it goes
  contact->first.surface = record.materialThis;
  MakeSurfaceEventPair(contact->first, contact->object, self_);
  PlayPair(contact->first);
}

void AudioCollisionControl::ContactEnd(const GameObjectHandle&) {}

void AudioCollisionControl::ContactEndOf(const ContactRecord& record) { End(record.otherBodyId); }

// Erasing invalidates the iterator, so the loop returns at once. An unknown id changes nothing,
// which covers the end of a contact that was ignored.
void AudioCollisionControl::End(uint64_t id) {
  for (auto it = contacts_.begin(); it != contacts_.end(); ++it) {
    if ((*it)->id != id) continue;
    Release(**it, false);
    contacts_.erase(it);
    return;
  }
}

void AudioCollisionControl::Release(Contact& contact, bool stopAll) {
  Forget(contact.first);
  Forget(contact.second);
  if (contact.object == nullptr) return;
  if (stopAll) contact.object->StopAll();
  contact.object->Release();
  contact.object = nullptr;
}

bool AudioCollisionControl::Update(float) {
  if (!Docked()) return false;
  // The ids are gathered first because End erases from contacts_, which would break a loop running
  // over it.
  std::vector<uint64_t> station;
  for (const auto& contact : contacts_) {
    // The kNoSurface test comes first so that the marker is never split into a group as if it were
    // a real surface.
    if (contact->second.surface != kNoSurface && SurfaceIds::Group(contact->second.surface) == kStationGroup) {
      station.push_back(contact->id);
    }
  }
  for (uint64_t id : station) End(id);
  return false;
}
