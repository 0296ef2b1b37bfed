// ShipVoiceComponent: the voice that speaks short recorded callouts about
// the player's ship. Its words come from one "ShipVoice" resource (the
// catalogue, ship_voice_catalogue.h), its logic from the built-in triggers
// (ship_voice_triggers.h). Every accepted callout becomes queued requests;
// at most one line is in flight on the voice's own audio object; waiting
// requests play highest priority first, stale ones expire, and the lines'
// interrupt and cancel lists and a newer request for the same sound replace
// waiting ones. Voice can be suppressed for two reasons (forced callouts
// still speak); each of 42 callout groups can be switched off in the audio
// settings (which also silences forced callouts).
//
// Notifications arrive through IShipVoice, through the ship audio's
// callouts (IShipAudioListener: callouts 1 to 29 set the notification
// flags in order, 30 and 31 suppress and resume with their value) and the
// big-ship reports (IShipVoiceReporter). The voice registers with the ship
// audio and the audio settings at activation and leaves both at
// deactivation.
//
// ShipVoiceReporter: an activity that repeats one of three alert
// notifications at growing intervals.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/audio/ship_voice_catalogue.h"
#include "game/audio/ship_voice_interface.h"
#include "game/audio/ship_voice_triggers.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/rout_notifier.h"
#include "game/interfaces/ship_audio.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"
#include "src/core/resource/resource_visitor.h"

class AudioObject;
class GenericParamTable;
class IAudioConditionManager;
class IAudioService;
class IAudioSettings;
class ICargoContainer;
class IFuelManager;
class IHealth;
class IModule;
class ResourceTypeInfo;
class ShipHeatState;

struct ShipVoiceDescription {
  Ptr32<const char> voice;  // the ShipVoice resource's item
  Ptr32<const char> objectName;
};
static_assert(sizeof(ShipVoiceDescription) == 8);

// One queued line: a simple request picks from the line's sound list, a
// threshold request from the band its value falls in.
struct VoiceRequest {
  const VoiceLine* line = nullptr;
  int64_t stamp = 0;
  float value = 0.0f;
  bool threshold = false;

  oStringA EventName() const;
  uint32_t Id() const;
};

class ShipVoiceComponent final : public ComponentBase,
                                 public IShipVoice,
                                 public IShipAudioListener,
                                 public IShipVoiceSettingsListener,
                                 public IShipVoiceReporter {
 public:
  static constexpr const char* kClassName = "ShipVoiceManager";
  static constexpr uint32_t kClassKey = 2486664330u;
  static constexpr uint32_t kPoolBlock = 1;
  static constexpr const char* kLoadingText = "ShipVoice has not finished loading data";

  ShipVoiceComponent(GameObject* owner, const void* data);
  ~ShipVoiceComponent() override;

  // Binds what is still unbound through the finder (tools and tests).
  void BindServices(const ServiceFinder& finder);

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // A resource the voice's item delivers (only "ShipVoice" is taken).
  void OnResourceLoaded(const ResourceTypeInfo* type, const void* data);
  // One frame: the triggers, then the playback; false (the voice stays in
  // its frame list).
  bool Update(float dt);
  // The clock requests are stamped and aged by (ticks of the performance
  // counter; tests step their own).
  void SetClock(int64_t (*clock)()) { clock_ = clock; }

  // IShipVoice.
  void ReportDriveDenied() override { Notify(ShipVoiceNotice::kCannotComply); }
  const ShipVoiceSoundList* FindSoundList(const oStringA& name) const override;
  const ShipVoiceThresholdTable* FindThresholdTable(const oStringA& name) const override;
  void PlayThresholdCallout(const CalloutTrigger* trigger, const VoiceLine* line, float value, bool force) override;
  void PlayCallout(const CalloutTrigger* trigger, const ShipVoiceSimpleCallout* callout, bool force) override;
  void Notify(ShipVoiceNotice notice) override;
  void SuppressVoice(int32_t reason) override;
  void ResumeVoice(int32_t reason) override;
  void SetCalloutEnables(const uint32_t* words) override;
  // IShipAudioListener.
  void Callout(uint32_t callout, int32_t value) override;
  // IShipVoiceSettingsListener.
  void SetCalloutFlags(const uint32_t* flags) override { SetCalloutEnables(flags); }
  // IShipVoiceReporter: arrivals, departures and routs of capital ships.
  void RaiseRoutCallout() override { Notify(ShipVoiceNotice::kCapitalShip3); }
  void RaiseBigShipArrivalCallout() override { Notify(ShipVoiceNotice::kCapitalShip1); }
  void RaiseBigShipDepartureCallout() override { Notify(ShipVoiceNotice::kCapitalShip2); }

  const ShipVoiceCatalogue& Catalogue() const { return catalogue_; }
  size_t SimpleTriggerCount() const { return simpleTriggers_.size(); }
  size_t ThresholdTriggerCount() const { return thresholdTriggers_.size(); }
  const std::vector<VoiceRequest>& Queue() const { return queue_; }
  const oStringA& PendingEvent() const { return pendingEvent_; }
  float PendingDelay() const { return pendingDelay_; }
  bool IsFlagSet(ShipVoiceNotice notice) const { return *flags_[static_cast<uint32_t>(notice)] != 0; }
  bool IsSuppressed(int32_t reason) const { return reason == 1 ? suppressed1_ : reason == 2 && suppressed2_; }
  AudioObject* Object() const { return object_; }
  bool InUpdateList() const { return slot_.GetState() != SubscriberSlot::kNone; }
  static const UpdatePassInvoker& PassKey();

 private:
  class Listener final : public ResourceVisitor {
   public:
    explicit Listener(ShipVoiceComponent* voice) : voice_(voice) {}
    bool VisitResource(const char* name, const char* tag, void* data, const ResourceTypeInfo* type) override;

   private:
    ShipVoiceComponent* voice_;
  };

  const ShipVoiceDescription* Description() const;
  bool Accepts(const CalloutTrigger* trigger, bool force) const;
  void Enqueue(VoiceRequest request);
  void RemoveAt(size_t index);
  void Play(float dt);

  InterfaceRef<IAudioService> audio_;
  InterfaceRef<IAudioConditionManager> conditions_;
  InterfaceRef<IAudioSettings> settings_;
  InterfaceRef<IItemDatabase> items_;
  InterfaceRef<IHealth> health_;
  InterfaceRef<IFuelManager> fuel_;
  InterfaceRef<ShipHeatState> heat_;
  InterfaceRef<IShipAudio> shipAudio_;
  InterfaceRef<ICargoContainer> cargo_;
  InterfaceRef<GenericParamTable> params_;
  InterfaceRef<IModule> module_;
  AudioObject* object_ = nullptr;
  oStringA pendingEvent_;
  float pendingDelay_ = 0.0f;
  ShipVoiceCatalogue catalogue_;
  CalloutTriggerList simpleTriggers_;
  CalloutTriggerList thresholdTriggers_;
  std::vector<VoiceRequest> queue_;
  std::vector<ShipVoiceFlag> flags_;
  bool suppressed1_ = false;
  bool suppressed2_ = false;
  // The resource: its item, the delivered root (checked) and the request.
  ItemHandle item_;
  ItemDataRef dataRef_;
  const ShipVoiceRoot* root_ = nullptr;
  bool requested_ = false;
  Listener listener_{this};
  uint32_t enables_[42] = {};
  int64_t (*clock_)() = nullptr;
  IShipAudio* registeredShipAudio_ = nullptr;
  IAudioSettings* registeredSettings_ = nullptr;
  SubscriberSlot slot_;
};

class ShipVoiceReporter final : public Activity {
 public:
  static constexpr const char* kClassName = "ShipVoiceReporter";
  static constexpr uint32_t kClassKey = 4060551234u;
  static constexpr uint32_t kPoolBlock = 20;

  ShipVoiceReporter(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~ShipVoiceReporter() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

  bool Update(float dt);
  static const UpdatePassInvoker& PassKey();
  float Countdown() const { return countdown_; }
  uint32_t Repeats() const { return repeats_; }

 private:
  void Alert();

  IShipAudio* shipAudio_;
  float countdown_ = 0.0f;
  uint32_t repeats_ = 0;
  SubscriberSlot slot_;
};
