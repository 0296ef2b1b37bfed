// The map activities: a state machine shows a map by running one of them.
//   ActivateGalaxyMap       holds the root galaxy map open while it runs;
//   ActivateSystemMap       the same for the root system map;
//   TestPlanetMapConstruct  runs the planet map with its navigation
//                           controls: "SectorRight" / "SectorLeft" step a
//                           sector, and while "BoxClick" is not above 0 the
//                           three selection controls latch on a press and
//                           unlatch when their value is back to 0.
// Each waits before it starts until its map is bound and ready ("Waiting
// for interface %s on game object %s" while bound, "... that isn't bound"
// otherwise). A map closes once: begin-close when the state machine starts
// stopping the activity, or at Stop when it did not, then close.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"

class IGraphicsManager;
class IInputManager;
class IPlanetMap;
class IRootGalaxyMap;
class IRootSystemMap;

class ActivateGalaxyMap final : public Activity {
 public:
  static constexpr const char* kClassName = "ActivateGalaxyMap";
  static constexpr uint32_t kClassKey = 0x0DD8073Au;

  ActivateGalaxyMap(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void OnStopping() override;
  void Stop() override;

  bool Active() const { return active_; }

 private:
  IRootGalaxyMap* map_ = nullptr;
  IGraphicsManager* graphics_ = nullptr;
  bool active_ = false;
  bool closeRequested_ = false;
};

class ActivateSystemMap final : public Activity {
 public:
  static constexpr const char* kClassName = "ActivateSystemMap";
  static constexpr uint32_t kClassKey = 0xEFA48F79u;

  ActivateSystemMap(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void OnStarted() override;
  void OnStopping() override;
  void Stop() override;

 private:
  bool closeRequested_ = false;
  IRootSystemMap* map_ = nullptr;
  IGraphicsManager* graphics_ = nullptr;
};

class TestPlanetMapConstruct final : public Activity {
 public:
  static constexpr const char* kClassName = "TestPlanetMapConstruct";
  static constexpr uint32_t kClassKey = 0x1EED7BCCu;
  static constexpr uint32_t kControlCount = 29;
  static constexpr const char* kControlNames[kControlCount] = {"Rebuild",
                                                               "SectorRight",
                                                               "SectorLeft",
                                                               "SectorUp",
                                                               "SectorDown",
                                                               "SectorForward",
                                                               "SectorBackward",
                                                               "ToggleSectorBox",
                                                               "ToggleSectorData",
                                                               "ToggleDebugInfo",
                                                               "UpdateStarConnections",
                                                               "IncreaseConnectionLength",
                                                               "DecreaseConnectionLength",
                                                               "StarsPerSectorIncrease",
                                                               "StarsPerSectorDecrease",
                                                               "BoxClick",
                                                               "TopDownMode",
                                                               "HomeButton",
                                                               "LeftThumb_XAxis",
                                                               "LeftThumb_YAxis",
                                                               "IncreaseTopDownDepth",
                                                               "DecreaseTopDownDepth",
                                                               "ToggleCubeGrid",
                                                               "ToggleDarkSystemNames",
                                                               "SelectNormal",
                                                               "SelectShift",
                                                               "SelectControl",
                                                               "Deselect",
                                                               "SetPlayerLocation"};

  TestPlanetMapConstruct(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~TestPlanetMapConstruct() override;
  const char* TypeName() const override { return kClassName; }
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;

  // The frame update pass.
  bool Update(float dt);

  bool SelectNormalLatched() const { return latches_[0]; }
  bool SelectShiftLatched() const { return latches_[1]; }
  bool SelectControlLatched() const { return latches_[2]; }
  const InputControlRef& Control(uint32_t index) const { return controls_[index]; }

 private:
  IPlanetMap* map_ = nullptr;
  IInputManager* input_ = nullptr;
  IGraphicsManager* graphics_ = nullptr;
  InputControlRef controls_[kControlCount];
  bool latches_[3] = {false, false, false};
  SubscriberSlot updateSlot_;

  static const UpdatePass<TestPlanetMapConstruct, &TestPlanetMapConstruct::updateSlot_, float,
                          &TestPlanetMapConstruct::Update>
      kUpdatePass;
};
