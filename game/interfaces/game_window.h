// IGameWindow: the window an object's view is shown in (a stand-in
// declaration for the graphics manager to extend): LockCursor confines the
// cursor to it. Game thread; null when there is no window (headless).
#pragma once

class oWindow;

class IGameWindow {
 public:
  static constexpr const char* kInterfaceName = "IGameWindow";
  virtual oWindow* GetWindow() const = 0;

 protected:
  ~IGameWindow() = default;
};
