// The lock-on sound of the player's ship. The ship's weapons report their
// lock-on to ILockOnAudio (LockOnAudioComponent); once a frame it tells its
// listener, the cockpit's sound, which weapon leads and how far it has come
// (ICockpitReporterListener), and the listener makes the sound. Game thread.
#pragma once

#include "engine/replication/game_object_handle.h"

struct LockOnReport {
  bool locked = false;
  float progress = 0.0f;  // 0 to 1
  GameObjectHandle target;
};

class ICockpitReporterListener {
 public:
  static constexpr const char* kInterfaceName = "ICockpitReporterListener";

  virtual void BeginSequence(const GameObjectHandle& object, bool force) = 0;
  virtual void SwitchObject(const GameObjectHandle& object) = 0;
  virtual void EndSequence() = 0;
  virtual void Pulse() = 0;
  virtual void StopAll() = 0;
  virtual void ForgetObject(const GameObjectHandle& object) = 0;
  virtual void SetProgress(float value, bool full, bool empty) = 0;

 protected:
  ~ICockpitReporterListener() = default;
};

class ILockOnAudio {
 public:
  static constexpr const char* kInterfaceName = "ILockOnAudio";

  // Kept only while a listener is set.
  virtual void ReportLock(const GameObjectHandle& weapon, const LockOnReport& report) = 0;
  virtual void SetListener(ICockpitReporterListener* listener) = 0;
  virtual void ClearListener() = 0;
  // A live weapon's entry is reset (not locked, progress 0, no target).
  virtual void ClearLock(const GameObjectHandle& weapon) = 0;
  virtual void RemoveLock(const GameObjectHandle& weapon) = 0;

 protected:
  ~ILockOnAudio() = default;
};
