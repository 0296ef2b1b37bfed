// AudioCollisionControl: the collision and scraping sounds of its owner's
// physics contacts. While it runs it listens to the owner's contact
// handler; every new contact gets its own audio object "Collision" at the
// contact point, with the latched collision and friction events of each
// surface involved and two parameters that follow the contact's speeds.
//
// Definition words: 0 the parameter set to the normal plus the tangential
// speed at a contact's begin, 1 the parameter set to the tangential speed
// at its begin and every update.
//
// A contact is keyed by the other body's id. Contacts with a station are
// ignored while the ship is docked, and the ones already sounding are ended
// on the next frame. At most 30 contacts are tracked.
//
// Game thread: the contact calls come from the handler's update, which must
// not overlap the frame pass of this activity's list.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/activities/activity.h"
#include "game/audio/surface_event_pair.h"
#include "game/physics/collision_handler.h"
#include "src/core/app/factory_registry.h"
#include "src/core/app/subscriber_hub.h"

class AudioObject;
class IAudioService;
class IShipDocking;
class UpdatePassInvoker;

class AudioCollisionControl final : public Activity, public IContactListener {
 public:
  static constexpr const char* kClassName = "AudioCollisionControl";
  static constexpr uint32_t kClassKey = ClassKeyOf(kClassName);
  static constexpr uint32_t kPoolBlock = 32;
  static constexpr uint32_t kMaxContacts = 30;
  // Speeds below this on both axes make no sound.
  static constexpr float kSilentSpeed = 0.0001f;
  static constexpr uint32_t kObjectFlags = 0x68;
  static constexpr uint32_t kNoSurface = 0x1FFFFFFFu;

  AudioCollisionControl(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AudioCollisionControl() override;
  const char* TypeName() const override { return kClassName; }
  // Listens to the owner's contacts (not those already live).
  void Start() override;
  // Stops listening and stops and lets go of every contact's sound.
  void Stop() override;
  // Ends the station contacts while the ship is docked; stays in the list.
  bool Update(float dt);

  void ContactBegin(const GameObjectHandle& other, const ContactRecord& record) override;
  void ContactPersist(const GameObjectHandle& other, const ContactRecord& record) override;
  // Only the record's form below ends a contact: a handle names no body.
  void ContactEnd(const GameObjectHandle& other) override;
  void ContactEndOf(const ContactRecord& record) override;

  uint32_t ContactCount() const { return static_cast<uint32_t>(contacts_.size()); }
  // The sound object of a tracked contact (null when untracked or made
  // without one).
  const AudioObject* ObjectOf(uint64_t id) const;
  bool IsSelf() const { return self_; }
  bool InUpdateList() const { return slot_.GetState() != SubscriberSlot::kNone; }

  // Same group and the same type in its low 13 bits.
  static bool SameSurface(uint32_t a, uint32_t b);

 private:
  struct Contact {
    uint64_t id = 0;
    AudioObject* object = nullptr;
    SurfaceEventPair first;
    SurfaceEventPair second;
  };

  static const UpdatePassInvoker& PassKey();
  bool Ignored(const ContactRecord& record) const;
  bool Docked() const;
  Contact* Find(uint64_t id);
  void End(uint64_t id);
  static void Release(Contact& contact, bool stopAll);

  SubscriberSlot slot_;
  IAudioService* audio_;
  ICollisionHandler* contacts_handler_;
  IShipDocking* docking_;
  std::vector<std::unique_ptr<Contact>> contacts_;
  bool self_ = false;
  bool listening_ = false;
};
