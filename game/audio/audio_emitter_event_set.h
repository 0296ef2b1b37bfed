// AudioEmitterEventSet: a list of named sound events that game data attaches
// to an object, each played on one of the object's named emitters. The
// owner (an emitter activity, a ship's sound reporter) configures the set
// with its description and with whether the object is the local player's
// ship, starts it, and at its own stop stops and destroys the events:
//
//   construct, IsReady until true, Configure, Start; StopEvents,
//   DestroyEvents; destroy.
//
// Start creates one event entry per definition on the emitter of its name
// (flag 0x4 for a latched begin/end pair, 0x2 for the self/other letter) and
// starts every handle the set holds, also those an earlier start left. A
// definition without its "every owner" word plays on the local player's
// ship only. A deferred set makes and starts its events from the frame list
// instead, in the first frame its owner is live, and then leaves the list;
// StopEvents takes it out of the list too, so a stopped deferred set never
// plays.
//
// Bad input: an emitter name the object does not know creates nothing (the
// set logs it once); a description whose record or table leaves the
// activity's data reads as empty, and a text slot outside it as no text.
//
// Game thread; deferred sets wait in the frame-update list.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/audio/audio_emitter.h"
#include "src/core/app/subscriber_hub.h"

class Activity;
class IAudioEmitterManager;
class ReadinessReporter;

// One definition as game data holds it: arena slots of the event and the
// emitter name, then the latched, self-letter and every-owner words.
struct AudioEmitterEventDefWords {
  uint32_t eventName;
  uint32_t emitterName;
  uint32_t latched;
  uint32_t selfLetter;
  uint32_t everyOwner;
};
static_assert(sizeof(AudioEmitterEventDefWords) == 20);

// The description record: the slot of the definitions, their count, and
// the deferred word.
struct AudioEmitterEventSetWords {
  uint32_t definitions;
  uint32_t count;
  uint32_t deferred;
};
static_assert(sizeof(AudioEmitterEventSetWords) == 12);

// One definition with its texts found (they stay in the owner's data).
struct AudioEmitterEventDef {
  const char* eventName = nullptr;
  const char* emitterName = nullptr;
  bool latched = false;
  bool selfLetter = false;
  bool everyOwner = false;
};

struct AudioEmitterEventSetDesc {
  std::vector<AudioEmitterEventDef> definitions;
  bool deferred = false;
};

// The description at an arena slot of an activity's data; empty (and
// false) for slot 0 or a record or table that leaves the data.
bool ReadAudioEmitterEventSetDesc(const Activity& activity, uint32_t slot, AudioEmitterEventSetDesc& out);

class AudioEmitterEventSet {
 public:
  // emitters: the owner's emitter manager (null: the set makes nothing and
  // is never ready); owner: the object whose going live starts a deferred
  // set.
  AudioEmitterEventSet(IAudioEmitterManager* emitters, const GameObjectHandle& owner);
  ~AudioEmitterEventSet();
  AudioEmitterEventSet(const AudioEmitterEventSet&) = delete;
  AudioEmitterEventSet& operator=(const AudioEmitterEventSet&) = delete;

  // Takes the description and the self flag; handles made earlier stay.
  void Configure(const AudioEmitterEventSetDesc& desc, bool self);
  // The emitter manager's readiness (its reasons go to the reporter).
  bool IsReady(ReadinessReporter& reporter) const;
  // Creates one definition's entry and keeps its handle; false when the
  // definition is skipped (another ship's event, an unknown emitter).
  bool AddEvent(const AudioEmitterEventDef& definition);
  // A deferred set joins the frame list; another makes its events and
  // starts every handle.
  void Start();
  // Starts every entry the set holds (an entry still playing refuses, as
  // its emitter decides).
  void StartEvents();
  // The frame step of a deferred set: nothing until the owner is live, then
  // the events are made and started and the set leaves the list (true).
  bool Update(float dt);
  // Asks every entry to stop and leaves the frame list.
  void StopEvents();
  // Destroys every entry (a playing latched pair posts its stop) and frees
  // the handle array.
  void DestroyEvents();

  const std::vector<AudioEmitterHandle>& Handles() const { return handles_; }
  bool Waiting() const { return slot_.GetState() != SubscriberSlot::kNone; }
  bool Self() const { return self_; }

 private:
  static const UpdatePassInvoker& PassKey();
  void MakeAndStart();

  SubscriberSlot slot_;
  IAudioEmitterManager* emitters_;
  std::vector<AudioEmitterHandle> handles_;
  AudioEmitterEventSetDesc desc_;
  bool self_ = false;
  bool reportedMissing_ = false;
  GameObjectHandle owner_;
};
