// StandInControlLog: a stand-in component that stands for the game code
// that will read the controls. On its object (the root) it requests its
// control group to run (priority 1, once the group has loaded), holds a
// request for "StandInMenuScheme" while the control "MenuOpen" is down, and
// logs what happens: each control group that loads ("Input: control group
// '<name>' loaded"), starts and stops running, and the changes of its
// watched controls ("Input: '<name>' pressed, down", "Input: '<name>'
// released", "Input: '<name>' -0.50" for a value that moved by 0.01 or
// more).
//
// Data: {group name, control count, table of control names} (12 bytes of
// 32-bit slots; texts must end inside their block). Made by its factory
// (class name "StandInControlLog", a pool of one); its pass runs in the
// frame-update hub, before the frame's input update, so it reads the
// controls of the previous one. Game thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/input/control_groups.h"
#include "engine/objects/component_base.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/input/input_control_ref.h"
#include "src/core/memory/ptr32.h"

struct StandInControlLogData {
  Ptr32<char> group;
  uint32_t count;
  Ptr32<Ptr32<char>> controls;
};
static_assert(sizeof(StandInControlLogData) == 12);

class StandInControlLog final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "StandInControlLog";
  static constexpr const char* kMenuScheme = "StandInMenuScheme";
  static constexpr const char* kMenuControl = "MenuOpen";

  StandInControlLog(GameObject* owner, const void* data);
  ~StandInControlLog() override;

  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool Update(float dt);

  SubscriberSlot slot_;

 private:
  struct Watched {
    std::string name;
    InputControlRef control;
    float logged = 0.0f;
    bool wasDown = false;
  };
  struct GroupSeen {
    std::string name;
    bool running = false;
  };
  void Release();

  std::string group_;
  std::vector<std::string> names_;
  std::vector<Watched> watched_;
  std::vector<GroupSeen> groups_;
  InputControlRef menu_;
  ControlGroupRequestRef request_;
  ControlGroupRequestRef menuRequest_;
  bool subscribed_ = false;
  bool headTrackerLogged_ = false;
  bool hmdLogged_ = false;
};
