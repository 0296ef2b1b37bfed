// TestStarSystemConstruct: the developer activity that runs the star-system
// generation test (StarSystemTestView) on its owner. Start fetches the
// test's controls, subscribes the view's frame update, takes the seed from
// the activity's data (parameters 0 and 1, low word first; 0 reads as 1)
// and builds the menus with a first generation of the system named "Sol"
// (IGalacticRegion, looked up at start once the galaxy is ready); "StartLogging" starts and finishes the batch over the
// cube around the cell (4998, 4098, 2410). "CycleToNextMode" sends the owner's state machine to
// "DebugGalaxyConstruct". Stop clears the menu, shuts the system down and
// releases the controls.
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/activities/activity.h"
#include "game/devtools/star_system_test_view.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/serialisation/service_registry.h"

class IInputManager;

class TestStarSystemConstruct final : public Activity, public StarSystemTestView {
 public:
  static constexpr const char* kClassName = "TestStarSystemConstruct";
  static constexpr uint32_t kClassKey = 0xA5EA0129u;
  static constexpr const char* kNextModeState = "DebugGalaxyConstruct";
  static constexpr const char* kControlNames[] = {"UpMenu",        "DownMenu",     "ExpandMenu",
                                                  "CollapseMenu",  "Select",       "CycleToNextMode",
                                                  "TogglePlanets", "StartLogging", "CycleRenderScale"};
  static constexpr uint32_t kControlCount = sizeof kControlNames / sizeof kControlNames[0];

  TestStarSystemConstruct(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~TestStarSystemConstruct() override;

  const char* TypeName() const override { return kClassName; }
  // Waits until the galaxy's system access and regions are ready (with
  // their reasons); an activity without an owner starts at once.
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;

  // The frame update pass.
  bool UpdatePassStep(float dt);
  bool Started() const { return started_; }

 private:
  class OwnerFinder final : public ServiceFinder {
   public:
    explicit OwnerFinder(IActivityOwner* owner) : owner_(owner) {}
    void* FindNewest(InterfaceId id) const override {
      return owner_ != nullptr ? owner_->LookupInterface(id) : nullptr;
    }

   private:
    IActivityOwner* owner_;
  };

  static SystemRequestRef FindSol(IActivityOwner* owner);

  OwnerFinder finder_;
  IInputManager* input_ = nullptr;
  InputControlRef controls_[kControlCount];
  bool started_ = false;
  SubscriberSlot updateSlot_;

  static const UpdatePass<TestStarSystemConstruct, &TestStarSystemConstruct::updateSlot_, float,
                          &TestStarSystemConstruct::UpdatePassStep>
      kUpdatePass;
};
