// IShipVoiceSettingsListener: the ship voice as the audio settings reach it;
// the voice attaches itself to the settings and is told which callouts may
// speak. Game thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class IShipVoiceSettingsListener {
 public:
  // The 42 callout flags, in the order of the audio settings record.
  virtual void SetCalloutFlags(const uint32_t* flags) = 0;

 protected:
  ~IShipVoiceSettingsListener() = default;
};

class CalloutTrigger;
struct ShipVoiceSimpleCallout;
struct ShipVoiceSoundList;
struct ShipVoiceThresholdTable;
struct VoiceLine;

// The notifications other components send the ship voice, in flag order.
enum class ShipVoiceNotice : uint32_t {
  kDockingGranted,
  kDockingDenied,
  kLandingGearNotDeployed,
  kDocked,
  kUndocked,
  kTargetDestroyed,
  kUnboundEvent,
  kTargetCargoEjected,
  kTargetFrameShift,
  kHeatSinkDeployed,
  kModuleRepaired,
  kHyperspaceJumpInitiated,
  kSupercruiseJumpInitiated,
  kUnderAttack,
  kIncomingHail,
  kCallDisconnected,
  kCallUnsuccessful,
  kCabinPressureAlert,
  kAtmosphericFailure,
  kEject,
  kFuelScoopActivated,
  kFuelScoopDeactivated,
  kModuleMalfunction,
  kTemperature,
  kCapitalShip1,
  kCapitalShip2,
  kCapitalShip3,
  kCapitalShip4,
  kCannotComply,
};
constexpr uint32_t kShipVoiceNotices = 29;

// The ship voice: the cockpit tells it a jump request was refused; the
// ship's components send it notifications; its triggers ask it to play
// callouts; voice can be suppressed for two reasons; the settings switch
// its 42 callout groups.
class IShipVoice {
 public:
  static constexpr const char* kInterfaceName = "IShipVoice";

  virtual void ReportDriveDenied() = 0;
  virtual const ShipVoiceSoundList* FindSoundList(const oStringA& name) const {
    (void)name;
    return nullptr;
  }
  virtual const ShipVoiceThresholdTable* FindThresholdTable(const oStringA& name) const {
    (void)name;
    return nullptr;
  }
  virtual void PlayThresholdCallout(const CalloutTrigger* trigger, const VoiceLine* line, float value, bool force) {
    (void)trigger, (void)line, (void)value, (void)force;
  }
  virtual void PlayCallout(const CalloutTrigger* trigger, const ShipVoiceSimpleCallout* callout, bool force) {
    (void)trigger, (void)callout, (void)force;
  }
  // Sets the notice's flag.
  virtual void Notify(ShipVoiceNotice notice) { (void)notice; }
  // Reasons 1 and 2; others change nothing.
  virtual void SuppressVoice(int32_t reason) { (void)reason; }
  virtual void ResumeVoice(int32_t reason) { (void)reason; }
  // The 42 enable words.
  virtual void SetCalloutEnables(const uint32_t* words) { (void)words; }

 protected:
  ~IShipVoice() = default;
};
