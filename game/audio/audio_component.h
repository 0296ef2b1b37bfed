// AudioComponent: the part every sound-making game component embeds. It
// looks up the owner's services, creates the owner's AudioObject from an
// AudioDescription of the game data, named after the owner ("self" for the
// local player's ship, "other" otherwise), keeps the items whose data the
// sound needs loaded, moves the object to the owner's location every frame
// (as a member of the audio update hub's list) and says whether the sound
// side is ready.
//
// AudioEvent is the counted record of one named event on such an object:
// its engine name is a base name and a variant suffix; latched events post
// once until stopped ("_b" to start, "_e" to stop).
//
// Game thread; the position pass runs in the audio update hub's pass.
// Counts are plain.
#pragma once

#include <cstdint>

#include "engine/objects/interface_names.h"
#include "game/audio/audio_service.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/text/string.h"

class AudioObject;
class ComponentBase;
class IItemDatabase;
class IModuleIdentity;
class IShipControl;
class ILocation;

// Which switch group carries the owner's name, and from where the value
// comes: 0 the description's name, 1 the module's name.
struct AudioModuleSwitch {
  uint32_t source = 0;
  uint32_t group = 0;
};

// Ten words of game data (pointers native).
struct AudioDescription {
  const char* name = nullptr;  // null: the owner has no sound
  const uint32_t* selfItems = nullptr;
  uint32_t selfItemCount = 0;
  const uint32_t* otherItems = nullptr;
  uint32_t otherItemCount = 0;
  const AudioModuleSwitch* moduleSwitch = nullptr;
  uint32_t doppler = 0;
  uint32_t distance = 0;
  uint32_t stateHook = 0;
  uint32_t focus = 0;
};

// The switch group names of the module kinds; "UNKNOWN_VALUE" past the end.
const char* AudioModuleKindName(uint32_t group);

class AudioEvent {
 public:
  enum Flags : uint32_t {
    kSelfLetter = 0x02,
    kLatched = 0x04,
    kRetrigger = 0x08,
    kNoSuffix = 0x10,
  };

  // Holds a reference to the object (may be null).
  AudioEvent(AudioObject* object, const oStringA& baseName, const oStringA& suffix, bool self, uint32_t flags);
  // Posts the stop of a triggered event, then lets the object go.
  virtual ~AudioEvent();
  AudioEvent(const AudioEvent&) = delete;
  AudioEvent& operator=(const AudioEvent&) = delete;

  void AddRef() { ++references_; }
  void Release() {
    if (--references_ <= 0) delete this;
  }

  oStringA StartSuffix() const;
  oStringA StopSuffix() const;
  oStringA FullName() const;
  oStringA StopName() const;
  // The playing id, or 0 when nothing was posted.
  uint32_t Play();
  // Posts the stop name when the event is triggered, and clears it.
  void PostStop();
  bool IsTriggered() const { return triggered_; }
  // Lets the reference go without posting the stop (the object's own
  // release decides what becomes of its sounds).
  void ReleaseWithoutStop() {
    triggered_ = false;
    Release();
  }

 private:
  oStringA Suffix(const char* latch) const;

  int32_t references_ = 0;
  AudioObject* object_;
  oStringA baseName_;
  oStringA suffix_;
  bool self_;
  uint32_t flags_;
  bool triggered_ = false;
};

class AudioComponent {
 public:
  // Binds the owner's services: the update hub in its parents, the audio
  // service and item database on it, ship control and location in its
  // hierarchy, its module identity in its own registry.
  explicit AudioComponent(ComponentBase* owner);
  // Leaves the update list and drops the audio object.
  ~AudioComponent();
  AudioComponent(const AudioComponent&) = delete;
  AudioComponent& operator=(const AudioComponent&) = delete;

  // Binds what is still unbound through the finder (tools and tests).
  void BindServices(const ServiceFinder& finder);

  void CreateAudioObject(const AudioDescription* description, uint32_t extraFlags, const char* variant);
  void CreateAttachedAudioObject(const oStringA& attachPoint, const AudioDescription* description, uint32_t extraFlags,
                                 const char* variant);
  // A new event (one reference for the caller), null without an object.
  AudioEvent* CreateEvent(const oStringA& name, uint32_t flags);
  void SubscribeUpdate();
  void ReleaseAudioObject();
  // The object with one reference added, or null.
  AudioObject* GetAudioObject() const;
  bool IsReady() const;
  // True for the local player's ship.
  bool IsSelf() const;

  // The position pass.
  bool UpdatePosition(const AudioUpdateArgument& argument);
  static const UpdatePassInvoker& PassKey();

  const AudioDescription& Description() const { return description_; }
  bool HasNoAudioObject() const { return noAudioObject_; }

 private:
  bool Prepare(const AudioDescription* description, const char* variant, uint32_t extraFlags, oStringA* name,
               uint32_t* flags);
  void Adopt(AudioObject* object);
  void AddRequiredItemData();
  void ApplyModuleSwitch();

  UpdateSlot update_;
  IAudioService* audio_ = nullptr;
  IItemDatabase* items_ = nullptr;
  InterfaceRef<IShipControl> shipControl_;
  InterfaceRef<ILocation> location_;
  InterfaceRef<IModuleIdentity> module_;
  ComponentBase* owner_;
  AudioDescription description_;
  AudioObject* object_ = nullptr;
  bool noAudioObject_ = false;
};
