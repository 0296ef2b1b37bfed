// What an editor view offers its camera: the name of the camera stack it
// shows, the window its input comes through (with the window's height, for
// mouse positions measured from the bottom, and a way to move the mouse),
// and the input activation service that gives a tool the window's input.
// Game thread.
#pragma once

#include <cstdint>

class IEditorView {
 public:
  static constexpr const char* kInterfaceName = "IEditorView";

  // The camera stack the view shows (null or empty: none).
  virtual const char* CameraStackName() const = 0;

 protected:
  ~IEditorView() = default;
};

class IInputWindowSource {
 public:
  static constexpr const char* kInterfaceName = "IInputWindowSource";

  // The window mouse positions refer to.
  virtual uintptr_t InputWindow() const = 0;
  virtual int32_t WindowHeight(uintptr_t window) const = 0;
  // Moves the mouse to the window pixel (x, y), y measured from the top.
  virtual void SetCursorPosition(uintptr_t window, int32_t x, int32_t y) = 0;

 protected:
  ~IInputWindowSource() = default;
};

class IInputActivation {
 public:
  static constexpr const char* kInterfaceName = "IInputActivation";

  // The window's input goes to the caller until the matching Release.
  virtual void Activate(uintptr_t window) = 0;
  virtual void Release(uintptr_t window) = 0;

 protected:
  ~IInputActivation() = default;
};
