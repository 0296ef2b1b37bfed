// Scanner: the component of a scanner module on the local player's ship.
// While the module is activated it scans the ship's current target: the
// progress rises over the scan time while the target is within range and
// inside the cone ahead of the ship and not blocking scans, and falls over
// the fall-back time otherwise. Scan types 0 and 1 need a ship, type 2 a
// ship that may be scanned so. The ship's scan record (IScanTracker) hears
// started (0), cancelled (1) and completed (2) with the progress; a
// completed scan also tells the target's crime and law, unless the player
// character does not allow scan reports. Releasing the activation or a new
// target resets the scan. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "galaxy/systems/game_services.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/audio_mix_state.h"
#include "game/interfaces/hardpoint.h"
#include "game/interfaces/module_readouts.h"
#include "game/interfaces/scan_tracker.h"
#include "game/interfaces/ship_module.h"
#include "src/core/app/subscriber_hub.h"

class Scanner final : public ComponentBase, public IScanner {
 public:
  static constexpr const char* kClassName = "Scanner";
  static constexpr uint32_t kClassKey = 0x86311A4Fu;
  static constexpr uint32_t kPoolSize = 20;
  enum ScanState : int32_t { kIdle = 1, kScanning = 2, kScanComplete = 3 };
  enum Event : uint8_t { kStarted = 0, kCancelled = 1, kCompleted = 2 };

  struct Tuning {
    int32_t scanType = 0;
    float range = 0.0f;
    float coneHalfAngle = 0.0f;
    float scanTime = 0.0f;
    float fallBackTime = 0.0f;
  };
  // What one update reaches; any may be null.
  struct Links {
    bool localPlayer = false;  // the ship is piloted by the local player
    GameObjectHandle target;   // the ship's current target
    oMatrix44 shipTransform = oMatrix44::Identity();
    const IModuleActivation* activation = nullptr;
    IScanTracker* scans = nullptr;
    IAudioMixState* mix = nullptr;
    bool reportsAllowed = true;  // the player character allows scan reports
    GameObjectHandle self;       // the scanning ship
  };

  Scanner(GameObject* owner, const void* data);
  ~Scanner() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Waits for the ship's scan record.
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  void BindItem(const ItemHandle& item);
  void SetTuning(const Tuning& tuning) { tuning_ = tuning; }
  const Tuning& GetTuning() const { return tuning_; }
  void Step(const Links& links, float dt);
  bool FrameUpdate(float dt);

  // The cone quality of an offset in the ship's frame (x, y lateral, z
  // forward): 1 inside the half-angle, falling to 0 at 5 degrees outside.
  static float ConeQuality(float angleDegrees, float halfAngle);
  // The angle (degrees) between an offset and the forward axis; a zero
  // offset lies straight ahead.
  static float AngleFromForward(const oVector4& local);

  // IScanner: the state is the scan type, the sub-state the scan's state.
  int32_t GetState() const override { return tuning_.scanType; }
  int32_t GetSubState() const override { return scanState_; }
  float GetProgress() const override { return progress_; }
  GameObjectHandle GetTarget() const override { return scannable_; }
  float GetConeQuality() const override { return coneQuality_; }

  SubscriberSlot slot_;

 private:
  void Reset(const Links& links);
  void ScanStep(const Links& links, float dt);
  void Report(const Links& links, uint8_t event);
  void Progress(const Links& links);

  InterfaceRef<IModule> module_;
  InterfaceRef<IModuleActivation> activation_;
  InterfaceRef<IShipTargeting> targeting_;
  InterfaceRef<IShipControl> control_;
  InterfaceRef<ILocation> location_;
  InterfaceRef<IScanTracker> scans_;
  InterfaceRef<IAudioMixState> mix_;

  Tuning tuning_;
  bool bound_ = false;
  bool subscribed_ = false;
  int32_t scanState_ = kIdle;
  float progress_ = 0.0f;
  GameObjectHandle target_;
  GameObjectHandle scannable_;
  float coneQuality_ = 0.0f;
};
