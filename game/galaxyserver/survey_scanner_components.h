// The survey scanners: three components that turn the player's flying into
// survey bits recorded through the player's survey client (the commander
// object's ISurveyData). Each runs its frame update only where its ship is
// under local authority.
//
// SurveyBodyScannerComponent (key 0x93FFE9EF), on the ship: scans the body
// the ship has targeted while its body target stays in range and in the
// scan cone; progress grows at a rate that falls with distance (never
// below 0.3); a full scan records bit 1, and bit 2 too when the ship has a
// surface-capable scanner module and the body can hold it.
//
// SurveyDiscoveryScannerComponent (key 0x903B2828), on a scanner module:
// charged by holding the module's trigger, its pulse discovers every
// undiscovered body within the pulse range; in every frame, bodies within
// the passive range are discovered once they stayed there for the
// module's delay. Discoveries record the module's bit in one multiscan.
//
// SurveyPointScannerComponent (key 0xE9C9000A), on a scanner module: picks
// the surface point of its group the view points at and, while the trigger
// is held and the point stays in view, scans it for the module's scan
// time; a completed point covers its neighbours, and enough cover records
// the group's bit.
//
// The body and discovery scanners skip frames while the shared game-state
// flags say scanners are suspended. Game thread.
#pragma once

#include <cstdint>
#include <optional>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "game/galaxyserver/survey_module_data.h"
#include "game/galaxyserver/survey_scanner_rules.h"
#include "game/interfaces/fire_groups.h"
#include "src/core/app/subscriber_hub.h"

class ISurveyData;

// The body scanner's configuration record.
struct SurveyBodyScannerSettings {
  float coneDegrees;
  float scanSeconds;
  float innerFactor;
  float rangeFactor;
  // In the unit of body radii.
  float minimumRange;
};

// What the scanners share: the survey client, the frame subscription where
// the ship is under local authority and the game-state flags.
class SurveyScannerBase : public ComponentBase {
 public:
  SurveyScannerBase(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void OnActivated() override;
  void OnDeactivated() override;
  bool Frame(float dt);

 protected:
  virtual void Step(float dt) = 0;
  // The ship the scanner serves (its own object for the body scanner).
  virtual GameObjectHandle Ship() const = 0;
  // The player's survey client; null when there is none.
  ISurveyData* Survey() const;
  bool Suspended() const;

 private:
  SubscriberSlot slot_;
  bool subscribed_ = false;
  static const UpdatePass<SurveyScannerBase, &SurveyScannerBase::slot_, float, &SurveyScannerBase::Frame> kPass;
};

class SurveyBodyScannerComponent final : public SurveyScannerBase {
 public:
  static constexpr const char* kClassName = "SurveyBodyScannerComponent";
  static constexpr uint32_t kClassKey = 0x93FFE9EFu;
  static constexpr uint32_t kPoolElements = 1;

  SurveyBodyScannerComponent(GameObject* owner, const void* data) : SurveyScannerBase(owner, data) {}

  void OnAttached() override;

  const GameObjectHandle& CurrentTarget() const { return current_; }
  float ProgressSeconds() const { return progress_; }
  void Step(float dt) override;

 protected:
  GameObjectHandle Ship() const override { return GetOwnerHandle(); }

 private:
  // The body target object of the ship's target when it is in reach and
  // view; *body and *kind say which body.
  GameObjectHandle Candidate(ISurveyData& survey, uint64_t* body, uint32_t* kind, float* radius) const;
  void Complete(ISurveyData& survey);

  SurveyBodyScannerSettings settings_{};
  GameObjectHandle current_;
  uint64_t currentBody_ = 0;
  uint32_t currentKind_ = 0;
  float currentRadius_ = 0.0f;
  float progress_ = 0.0f;
};

class SurveyModuleScanner : public SurveyScannerBase, public IFireGroupTrigger {
 public:
  SurveyModuleScanner(GameObject* owner, const void* data) : SurveyScannerBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IFireGroupTrigger>(registry, this, clearing);
  }
  bool IsTriggerable() const override { return true; }
  void Fire(bool pressed) override { trigger_ = pressed; }
  void SetInCurrentGroup(bool inGroup) override { (void)inGroup; }
  bool Trigger() const { return trigger_; }

 protected:
  GameObjectHandle Ship() const override;
  // The module item's survey block; false without one.
  bool ModuleData(SurveyModuleData* out) const;

 private:
  bool trigger_ = false;
};

class SurveyDiscoveryScannerComponent final : public SurveyModuleScanner {
 public:
  static constexpr const char* kClassName = "SurveyDiscoveryScannerComponent";
  static constexpr uint32_t kClassKey = 0x903B2828u;
  static constexpr uint32_t kPoolElements = 1;

  SurveyDiscoveryScannerComponent(GameObject* owner, const void* data) : SurveyModuleScanner(owner, data) {}

  // 1 while cooling down, 0 without charge, else the charge's fraction.
  float ChargeFraction() const { return charge_ ? charge_->Fraction() : 0.0f; }
  // 3 cooling down, 2 charging, 1 idle.
  int32_t ModuleState() const { return charge_ ? charge_->GetState() : DiscoveryCharge::kIdle; }
  bool HasPassiveDelay(uint64_t body) const { return passive_ && passive_->HasDelay(body); }
  void Step(float dt) override;

 private:
  std::optional<DiscoveryCharge> charge_;
  std::optional<PassiveDiscovery> passive_;
};

class SurveyPointScannerComponent final : public SurveyModuleScanner {
 public:
  static constexpr const char* kClassName = "SurveyPointScannerComponent";
  static constexpr uint32_t kClassKey = 0xE9C9000Au;
  static constexpr uint32_t kPoolElements = 1;
  enum State : int32_t { kSearching = 1, kScanning = 2, kDone = 3 };

  SurveyPointScannerComponent(GameObject* owner, const void* data) : SurveyModuleScanner(owner, data) {}

  int32_t GetState() const { return state_; }
  float Progress() const { return progress_; }
  const GameObjectHandle& CurrentPoint() const { return current_; }
  // 3 once the survey client and the scanner's location are found, else 0.
  int32_t StatusCode() const;
  void Step(float dt) override;

 private:
  void Complete(ISurveyData& survey, const SurveyModuleData& data);
  void Abort(ISurveyData& survey);
  void TellModule(int32_t code);

  int32_t state_ = kSearching;
  float progress_ = 0.0f;
  GameObjectHandle current_;
};
