// LockOnAudioComponent: on the player's ship, collects the lock-on reports
// of the ship's weapons and once a frame tells its listener (the cockpit's
// sound) which weapon in the selected fire group leads and how far it has
// come: a lock begins or switches the sequence, an unlocked lead pulses its
// progress, a lost target stops everything.
//
// Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/lock_on_audio.h"
#include "src/core/app/subscriber_hub.h"

class IAudioEmitterManager;
class IFireGroups;

class LockOnAudioComponent final : public ComponentBase, public ILockOnAudio {
 public:
  static constexpr const char* kClassName = "AudioHardpointGroupControl";
  static constexpr uint32_t kPoolBlock = 32;
  // The weapon state that takes part in the lock-on.
  static constexpr int32_t kLockingState = 3;

  LockOnAudioComponent(GameObject* owner, const void* data);
  ~LockOnAudioComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // ILockOnAudio.
  void ReportLock(const GameObjectHandle& weapon, const LockOnReport& report) override;
  void SetListener(ICockpitReporterListener* listener) override { listener_ = listener; }
  void ClearListener() override { listener_ = nullptr; }
  void ClearLock(const GameObjectHandle& weapon) override;
  void RemoveLock(const GameObjectHandle& weapon) override;

  // One frame (the frame update hub runs it).
  bool Update(float dt);

  uint32_t ReportCount() const { return static_cast<uint32_t>(reports_.size()); }
  uint32_t AnnouncedCount() const { return static_cast<uint32_t>(announcedSet_.size()); }
  const GameObjectHandle& BestWeapon() const { return bestWeapon_; }

 private:
  struct Entry {
    GameObjectHandle weapon;
    LockOnReport report;
  };
  static const UpdatePassInvoker& PassKey();
  Entry* Find(const GameObjectHandle& weapon);
  Entry& FindOrInsert(const GameObjectHandle& weapon);
  bool Announced(const GameObjectHandle& weapon) const;
  void Announce(const GameObjectHandle& weapon);
  void Unannounce(const GameObjectHandle& weapon);
  bool Valid(const GameObjectHandle& weapon) const;

  UpdateSlot slot_;
  IAudioEmitterManager* emitters_ = nullptr;
  IFireGroups* fireGroups_ = nullptr;
  ICockpitReporterListener* listener_ = nullptr;
  bool announced_ = false;
  bool lastAnyLocked_ = false;
  bool anyValid_ = false;
  float bestProgress_ = 0.0f;
  GameObjectHandle bestWeapon_;
  std::vector<Entry> reports_;
  std::vector<GameObjectHandle> announcedSet_;
};
