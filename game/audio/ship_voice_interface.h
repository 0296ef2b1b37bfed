// IShipVoiceSettingsListener: the ship voice as the audio settings reach it;
// the voice attaches itself to the settings and is told which callouts may
// speak. Game thread.
#pragma once

#include <cstdint>

class IShipVoiceSettingsListener {
 public:
  // The 42 callout flags, in the order of the audio settings record.
  virtual void SetCalloutFlags(const uint32_t* flags) = 0;

 protected:
  ~IShipVoiceSettingsListener() = default;
};

// The ship voice's side of the cockpit: a jump request was refused and the
// voice may say so.
class IShipVoice {
 public:
  static constexpr const char* kInterfaceName = "IShipVoice";

  virtual void ReportDriveDenied() = 0;

 protected:
  ~IShipVoice() = default;
};
