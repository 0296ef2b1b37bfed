// The ship voice's built-in triggers: 51 bindings, each watching one thing
// (an audio condition, a value of a ship service, a notification flag) and
// playing the callout a slot of the ShipVoice resource's binding record
// names. The rules (edges, grace periods, minimum intervals, value bands)
// are here; the words are the resource's. A binding whose callout the
// catalogue lacks, or whose service is missing, makes no trigger.
//
// Game thread, from the ship voice's frame update.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class AudioCondition;
class GenericParamTable;
class ICargoContainer;
class IFuelManager;
class IHealth;
class IAudioConditionManager;
class IShipVoice;
class ShipHeatState;
class ShipVoiceCatalogue;
struct ShipVoiceBindingRecord;
struct ShipVoiceSimpleCallout;
struct VoiceLine;

// A counted notification flag: the voice sets it, its trigger clears it.
using ShipVoiceFlag = std::shared_ptr<uint8_t>;

struct CalloutContext {
  float dt = 0.0f;
  IShipVoice* voice = nullptr;
  IAudioConditionManager* conditions = nullptr;
};

// What the triggers read besides the condition context (each may be null).
struct ShipVoiceServices {
  IAudioConditionManager* conditions = nullptr;
  IHealth* health = nullptr;
  ShipHeatState* heat = nullptr;
  IFuelManager* fuel = nullptr;
  ICargoContainer* cargo = nullptr;
  GenericParamTable* params = nullptr;
};

class CalloutTrigger {
 public:
  CalloutTrigger(const ShipVoiceSimpleCallout* callout, const VoiceLine* line, const uint32_t* enable)
      : callout_(callout), line_(line), enable_(enable) {}
  virtual ~CalloutTrigger() = default;
  CalloutTrigger(const CalloutTrigger&) = delete;
  CalloutTrigger& operator=(const CalloutTrigger&) = delete;

  virtual void Check(const CalloutContext& context) = 0;

  // The enable word (null: always enabled).
  const uint32_t* Enable() const { return enable_; }
  bool IsEnabled() const { return enable_ == nullptr || *enable_ != 0; }

 protected:
  void Play(const CalloutContext& context, bool force = false);
  void PlayValue(const CalloutContext& context, float value);

  const ShipVoiceSimpleCallout* callout_;
  const VoiceLine* line_;  // of a threshold callout

 private:
  const uint32_t* enable_;
};

using CalloutTriggerList = std::vector<std::unique_ptr<CalloutTrigger>>;

// The binding groups' slots and the flags they read.
struct ShipVoiceBinding {
  uint32_t group;
  uint32_t slot;
};
constexpr uint32_t kShipVoiceBindingCount = 51;
extern const ShipVoiceBinding kShipVoiceBindings[kShipVoiceBindingCount];

// Makes the triggers of every binding the catalogue and services allow, in
// binding order: simple callouts into `simple`, threshold ones into
// `threshold`. `flags` holds the 29 notification flags, `enables` the 42
// enable words.
void BuildShipVoiceTriggers(const ShipVoiceCatalogue& catalogue, const ShipVoiceBindingRecord* bindings,
                            const ShipVoiceServices& services, const std::vector<ShipVoiceFlag>& flags,
                            const uint32_t* enables, CalloutTriggerList* simple, CalloutTriggerList* threshold);
