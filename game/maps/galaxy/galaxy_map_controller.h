// GalaxyMapController: the activity that holds the galaxy map's two leaving
// actions for the state showing the map. The map's panels (and the keys of
// the "GalaxyMap" controls) press "GalaxyMapBack" to close the map and
// "ToSystemMap" to switch to the system map of the system the panels named
// to the root's system map: each press takes the state machine to the
// state the block names for it (parameter 0: back, parameter 1: the
// system map), whose activities close the galaxy map and open the system
// map. A press with no state named is logged and left. Back wins when both
// are pressed in one frame.
//
// The panels press from a pass of the same frame-update hub, which may run
// before or after this activity's own: a press is taken in the frame it is
// made, or in the next one (the previous frame's count) when this pass ran
// ahead of it, and never twice; a frame asks for a state at most once.
//
// Game thread.
#pragma once

#include <cstdint>

#include "engine/activities/activity.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"

class ICodeStateMachine;
class IInputManager;

class GalaxyMapController final : public Activity {
 public:
  static constexpr const char* kClassName = "GalaxyMapController";
  static constexpr const char* kBackControl = "GalaxyMapBack";
  static constexpr const char* kSystemMapControl = "ToSystemMap";
  static constexpr uint32_t kPoolElements = 4;

  GalaxyMapController(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~GalaxyMapController() override;
  const char* TypeName() const override { return kClassName; }
  void Start() override;
  void Stop() override;

  // The frame update pass; stays subscribed (false).
  bool FrameUpdate(float seconds);
  bool InUpdateList() const { return subscribed_; }

  SubscriberSlot updateSlot;

 private:
  // One of the two actions: its control and whether a press was taken in
  // the last frame this pass ran.
  struct Action {
    InputControlRef control;
    bool takenThisFrame = false;
    // True once for each press: this frame's, or last frame's when it was
    // not taken then.
    bool Take();
  };

  void Leave();
  void GoTo(uint32_t param, const char* action);

  IInputManager* input_;
  ICodeStateMachine* machine_;
  Action back_;
  Action systemMap_;
  bool subscribed_ = false;
};
