// The client's input: the "Input" settings of the configuration files
// ("Backend": none (default), scripted or evdev; "Script": the scripted back
// end's script, relative to the working folder; "KeyboardLayout": the layout
// to start with, e.g. "00000407"), the input platform and the device manager
// made from them, the "ControlGroup" resource type, the stand-in control log
// component, and the host queries the input nodes ask (the application's
// boolean query and the controlled object: false and none until their
// owners exist). A back end that cannot be made, or a refused script, is
// logged and the client runs without devices.
//
// The scripted back end's "wait state" lines ask the state machines of the
// root object and its descendants (by entry name).
//
// RunLoop thread: Start after the window system and before the resources,
// Frame from the frame after the frame-update hub and the three hubs that
// follow it, Stop after the root object is gone.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/input/input_host.h"
#include "src/core/text/string.h"

class GameObjectHandle;
class XmlElement;

struct ClientInputSettings {
  oStringA backend;
  oStringA script;
  oStringA keyboardLayout;

  // Applies one configuration document's "Input" section (null: none).
  void Read(const XmlElement* documentRoot);
};

class ClientInput final : public IInputHost {
 public:
  ClientInput();
  ~ClientInput();
  ClientInput(const ClientInput&) = delete;
  ClientInput& operator=(const ClientInput&) = delete;

  // The "ControlGroup" type and the stand-in component types (before the
  // resources load).
  void RegisterTypes();
  // The platform and the device manager; lines worth logging go to *log.
  void Start(const ClientInputSettings& settings, const oStringA& baseFolder, oStringA* log);
  // The root's input manager update.
  void Frame(const GameObjectHandle& root, float dt);
  // The device manager, then the types.
  void Stop();

  // IInputHost.
  bool ApplicationQuery() const override { return false; }
  bool GetViewSize(float* width, float* height) const override;
  bool HasControlledObject() const override { return false; }
  bool ControlledObjectState(uint32_t) const override { return false; }
  int32_t ControlledObjectControlState() const override { return 0; }
  bool ControlledObjectSpeeds(float*, float*) const override { return false; }

 private:
  struct State;
  std::unique_ptr<State> state_;
};
