// IGameWindow: the window an object's view is shown in (a stand-in
// declaration for the graphics manager to extend): LockCursor and TrapMouse
// confine the cursor to it. Also whether that window has the input focus
// and its window mode (WindowDesc's: 0 windowed, 1 full window, 2
// borderless). Game thread; null when there is no window (headless).
#pragma once

#include <cstdint>

class oWindow;

class IGameWindow {
 public:
  static constexpr const char* kInterfaceName = "IGameWindow";
  static constexpr int32_t kFullWindow = 1;
  virtual oWindow* GetWindow() const = 0;
  virtual bool HasFocus() const { return false; }
  virtual int32_t GetWindowMode() const { return 0; }

 protected:
  ~IGameWindow() = default;
};
