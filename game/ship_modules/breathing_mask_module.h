// BreathingMaskModule (key 0xFA95354B): the component of a ship's
// breathing-mask module object. The mask is needed while the ship's life
// support module reports an unbreathable cockpit (state 0), or, on a ship
// without life support, while the cockpit says so. While it is needed the
// object's full-screen overlay fades in over the deploy time (and out over
// the retract time once it is not), and every breathing interval a breath
// is drawn at the "Location" camera: the masked breathing sound while the
// mask is needed, else the normal breathing sound when that is switched
// on. A ship without a "ShipCockpit" module never readies its mask.
//
// Definition words, in order: module item name, overlay item name, normal
// breathing sound, masked breathing sound (texts), breathing interval,
// deploy time, retract time (seconds), animate flag (non-zero: drive the
// overlay). A deploy or retract time of 0 or less fades at once.
//
// Game thread; the pass runs in its hub between the game thread's calls.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "engine/replication/game_object_handle.h"
#include "game/interfaces/breathing_mask.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/overlay_controller.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/vector.h"

class ICameraStack;
class IEffectInstance;

class BreathingMaskModule final : public ComponentBase, public IBreathingMask {
 public:
  static constexpr const char* kClassName = "BreathingMaskModule";
  static constexpr uint32_t kClassKey = 0xFA95354Bu;
  static constexpr uint32_t kPoolSize = 32;
  static constexpr const char* kOwnerTag = "BreathingMaskModule";
  static constexpr const char* kNoCockpit = "BreathingMaskModule requires a cockpit";

  enum Word : uint32_t {
    kItemWord = 0,
    kOverlayItemWord = 1,
    kNormalSoundWord = 2,
    kMaskedSoundWord = 3,
    kIntervalWord = 4,
    kDeployTimeWord = 5,
    kRetractTimeWord = 6,
    kAnimateWord = 7,
  };

  BreathingMaskModule(GameObject* owner, const void* data);
  ~BreathingMaskModule() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnSecondaryOn() override;
  void OnSecondaryOff() override;

  bool Update(float dt);
  bool IsMaskNeeded() const;

  // IBreathingMask
  void SetSoundEnabled(bool enabled) override { soundEnabled_ = enabled; }
  bool IsSoundEnabled() const override { return soundEnabled_; }
  void SetBreathingInterval(float seconds) override { interval_ = seconds; }
  float GetBreathingInterval() const override { return interval_; }
  ItemHandle GetItem() const override { return item_; }

  float Fade() const { return fade_; }
  bool IsOverlayStarted() const { return overlayStarted_; }
  const ItemDataRef& OverlayData() const { return overlayData_; }

  UpdateSlot updateSlot_;

 private:
  void StepOverlay(float dt);
  void ReleaseEffects();

  InterfaceRef<IOverlayController> overlay_;
  GameObjectHandle lifeSupport_;
  ItemHandle item_;
  IEffectInstance* normalBreath_ = nullptr;
  IEffectInstance* maskedBreath_ = nullptr;
  const ICameraStack* camera_ = nullptr;
  bool soundEnabled_ = false;
  float interval_ = 0.0f;
  float sinceBreath_ = 0.0f;
  float fade_ = 0.0f;  // the overlay colour is {0, 0, 0, fade}
  ItemDataRef overlayData_;
  bool overlayStarted_ = false;
};
