// ICockpitAudioEvents: the cockpit's sound cues of the frame shift drive,
// answered by the ship's cockpit object (declared minimal for the cockpit
// audio to extend): a charge started, a request denied (with whether
// deployed hardpoints or an open cargo hatch were in the way) and a charge
// cancelled. Game thread.
#pragma once

class ICockpitAudioEvents {
 public:
  static constexpr const char* kInterfaceName = "ICockpitAudioEvents";

  virtual void OnJumpChargeStarted() {}
  virtual void OnJumpDenied(bool deployables) { (void)deployables; }
  virtual void OnJumpChargeCancelled() {}

 protected:
  ~ICockpitAudioEvents() = default;
};
