// PreFlightCheckManager (class key 0x42990A23, pool blocks of 20): the main
// component of the "PreFlightCheckManager" object that the player
// character makes as a local child of its ship when the tutorial starts
// the pre-flight check. It is a ship control of its own (IShipControl,
// flown by the local player), so the demands of the bindings land in its
// block, and runs the PreFlightChecklist over that block.
//
// Every frame it sends the "Tutorial" movie "SetChecklistData" (the list
// as objects {"uid", "label", "state", "type" 0} per category followed by
// {"uid", "label", "bindingLabel", "state", "type" 1} per check) when the
// list changed or the bindings changed, "HighlightItem" (uid) for each
// check that just ticked off and "SetControlInfoData" {"inputName",
// "inputSemantic", "description"} for a control that just changed; the
// cockpit sound hears the progress (in progress, just done). Once every
// category is done it waits one more second, reports the check finished to
// the character's tutorial progress (IPreflightCheck::FinishPreflight) and
// kills its own object.
//
// Readiness: phase 1 refuses a data block whose control descriptions do
// not lie in the resource arena (with its reason); phase 2 waits for the
// movie and opens it. Going live takes the player character's tutorial
// progress (when the character is going live or later); at the finish a
// missing one is looked up again, and when it is still missing the object
// is killed all the same and that is logged once.
//
// Its data block: the number of control descriptions and a Ptr32 to them,
// each {name, input name (0: the name), kind (0 digital, 1 analog),
// description}, the texts Ptr32 C strings.
//
// Game thread: the frame-update hub runs its pass.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/input/control_bindings.h"
#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/ship_control.h"
#include "game/flowdialogs/preflight_checklist.h"
#include "game/frontend/ui_screen_activity.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

class IAudioCockpitControl;
class IInputManager;
class IPreflightCheck;
class ITargetedObjectCondition;

struct PreFlightControlRecord {
  Ptr32<const char> name;
  Ptr32<const char> inputName;
  int32_t kind;
  Ptr32<const char> description;
};
static_assert(sizeof(PreFlightControlRecord) == 16);

struct PreFlightCheckManagerData {
  uint32_t count;
  Ptr32<const PreFlightControlRecord> controls;
};
static_assert(sizeof(PreFlightCheckManagerData) == 8);

class PreFlightCheckManager final : public ComponentBase, public IShipControl, private BindingsListener {
 public:
  static constexpr const char* kClassName = "PreFlightCheckManager";
  static constexpr uint32_t kClassKey = 0x42990A23u;
  static constexpr uint32_t kPoolBlock = 20;
  static constexpr const char* kMovie = "Tutorial";
  static constexpr float kFinishSeconds = 1.0f;
  // More descriptions than a help list holds: the block is refused.
  static constexpr uint32_t kMaxControls = 256;

  PreFlightCheckManager(GameObject* owner, const void* data);
  ~PreFlightCheckManager() override;

  bool IsFlownByLocalPlayer() const override { return true; }

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // The frame pass (always false: the component stays in its list).
  bool Update(float dt);

  const PreFlightChecklist& Checklist() const { return *checklist_; }
  bool AllDone() const { return allDone_; }
  bool DataFault() const { return dataFault_; }

  SubscriberSlot slot_;
  static const UpdatePass<PreFlightCheckManager, &PreFlightCheckManager::slot_, float, &PreFlightCheckManager::Update>
      kPass;

 private:
  void OnBindingsChanged() override { resend_ = true; }
  IPreflightCheck* FindTutorialProgress() const;
  IAudioCockpitControl* CockpitAudio() const;
  void Send(const PreFlightFrame& frame);
  void Finish();

  IPreflightCheck* tutorial_ = nullptr;
  IControlBindings* bindings_ = nullptr;
  IInputManager* input_ = nullptr;
  const ITargetedObjectCondition* audioCondition_ = nullptr;
  ScreenMovieBinding binding_;
  std::unique_ptr<PreFlightChecklist> checklist_;
  bool resend_ = true;
  bool allDone_ = false;
  bool finished_ = false;
  bool listening_ = false;
  bool dataFault_ = false;
  float finishTimer_ = 0.0f;
};
