// The simple audio activities that definitions place to drive the sound
// engine's global state:
//
//   AudioSetGlobalRTPC  sets a global game parameter at its start (the
//                       value stays after the stop); words 0 name, 1 value
//   AudioGameflowState  sets a state group to the name of a game-flow value
//                       ("UNKNOWN_VALUE" outside the table); words 0
//                       group, 1 value
//   AudioSetBusEffect   once an item's data is loaded, puts an effect on a
//                       bus slot, and takes it off at the stop; words 0
//                       bus, 1 effect, 2 slot, 3 the item's key
//   AudioSwitchThreshold
//                       sets a switch on every emitter of "All" to the text
//                       of the highest threshold a generic parameter is not
//                       below, each time that step changes (step 0, the
//                       text below the first threshold, is where it
//                       starts); words 0 parameter, 1 switch group, 2 text
//                       below, 3 table of {text, threshold} in ascending
//                       order, 4 count
//   AudioSubmunitionExplode
//                       asks the one-shot player (IGameAudio, in the
//                       parents) for the owner munition's end sound: word 0
//                       mode 0 the default explosion, 1 the one its item
//                       names, others nothing
//
// Names are arena slots; a slot that does not end inside the resource
// arena names nothing, and a table that leaves it holds no entries. The
// first two wait for the audio service, AudioSwitchThreshold for the
// object's emitters. Started without a service it needs (the audio service,
// the item database, the emitters or generic parameters, the one-shot
// player, or for the named explosion the munition), an activity does
// nothing, and logs that once.
//
// Game thread; AudioSetBusEffect waits for its item in the class's
// frame-update list.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "engine/replication/game_object_handle.h"
#include "game/audio/audio_emitter.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"

class IAudioEmitterManager;
class IAudioService;
class IGameAudio;
class IMunition;
class IItemDatabase;
class NamedValueTable;
class oStringA;

// Game-flow values: 0 "Menu", 1 "Game", 2 "GameTransition", 3 "Pause",
// 4 "Dead"; default 5.
const NamedValueTable& GameflowStateTable();
// Allegiances: 0 "Rivirerovi", 1 "Reveduze", 2 "Anarchy", 3 "Vazodo",
// 4 "Independent", 5 "Undefined"; default 6.
const NamedValueTable& AllegianceTable();
// The value of an allegiance name (case ignored); 6 for an empty or unknown
// name.
int32_t AllegianceNameToValue(const oStringA& name);
// The name of an allegiance value; empty for a value without one.
oStringA AllegianceName(int32_t value);

// Definitions go only on objects that give an activity its services. True
// when `service` is missing: the start then does nothing, and the first such
// start of an activity logs "<type>: started without <name>", which names
// the definition to look at (`reported` is the activity's flag).
bool AudioActivityStartsWithout(const void* service, bool& reported, const char* type, const char* name);

class AudioSetGlobalRTPC final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioSetGlobalRTPC";
  static constexpr uint32_t kClassKey = 0x1D7B72CDu;
  static constexpr uint32_t kPoolBlock = 20;

  AudioSetGlobalRTPC(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;

 private:
  IAudioService* audio_;
  bool reported_ = false;  // a start without the service was logged
};

class AudioGameflowState final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioGameflowState";
  static constexpr uint32_t kClassKey = 0x9071572Au;
  static constexpr uint32_t kPoolBlock = 20;

  AudioGameflowState(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;

 private:
  IAudioService* audio_;
  bool reported_ = false;  // a start without the service was logged
};

class AudioSetBusEffect final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioSetBusEffect";
  static constexpr uint32_t kClassKey = 0xB86377BAu;
  static constexpr uint32_t kPoolBlock = 1;

  AudioSetBusEffect(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AudioSetBusEffect() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;
  // One frame; true once the effect is applied (the list lets it go).
  bool Update(float dt);

  bool Applied() const { return applied_; }
  bool InUpdateList() const { return slot_.GetState() != SubscriberSlot::kNone; }

 private:
  static const UpdatePassInvoker& PassKey();

  SubscriberSlot slot_;
  IItemDatabase* items_;
  IAudioService* audio_;
  ItemHandle item_;
  ItemDataRef data_;
  bool applied_ = false;
  bool reported_ = false;
};

// One step of AudioSwitchThreshold's table.
struct AudioSwitchThresholdStep {
  uint32_t text;  // arena slot
  float threshold;
};
static_assert(sizeof(AudioSwitchThresholdStep) == 8);

class AudioSwitchThreshold final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioSwitchThreshold";
  static constexpr uint32_t kClassKey = 0x31624BF6u;
  static constexpr uint32_t kPoolBlock = 20;

  AudioSwitchThreshold(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~AudioSwitchThreshold() override;
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  // Leaves the frame list and destroys the switch.
  void Stop() override;
  // One frame; the activity stays in the list while it runs.
  bool Update(float dt);

  int32_t Step() const { return step_; }
  const AudioEmitterGroupHandle& Switch() const { return switch_; }
  bool InUpdateList() const { return slot_.GetState() != SubscriberSlot::kNone; }

 private:
  static const UpdatePassInvoker& PassKey();

  SubscriberSlot slot_;
  IAudioEmitterManager* emitters_;
  const float* value_ = nullptr;
  const AudioSwitchThresholdStep* steps_ = nullptr;
  uint32_t count_ = 0;
  int32_t step_ = 0;
  AudioEmitterGroupHandle switch_;
  bool reported_ = false;
};

class AudioSubmunitionExplode final : public Activity {
 public:
  static constexpr const char* kClassName = "AudioSubmunitionExplode";
  static constexpr uint32_t kClassKey = 0xABE1CE65u;
  static constexpr uint32_t kPoolBlock = 20;

  AudioSubmunitionExplode(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  void Start() override;

 private:
  IGameAudio* player_ = nullptr;
  IMunition* munition_;
  GameObjectHandle owner_;
  bool reported_ = false;
};
