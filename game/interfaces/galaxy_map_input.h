// IGalaxyMapInput: the galaxy map's input state as the map's view and camera
// read it: pad or mouse control, the near and far tests (the map's panels in
// their state 4 and the camera nearer than the near or far threshold) and the
// blend between mouse and pad. Game thread.
#pragma once

class IGalaxyMapInput {
 public:
  static constexpr const char* kInterfaceName = "IGalaxyMapInput";

  virtual bool IsPadMode() const = 0;
  virtual bool IsNear() const = 0;
  virtual bool IsFar() const = 0;
  virtual float Blend() const = 0;
  // "CameraCraning" held or "CamCrane" moved; the interface in its state 4;
  // that state with the pad or the mouse's translation.
  virtual bool IsCraning() const { return false; }
  virtual bool IsMapStateActive() const { return false; }
  virtual bool IsTranslating() const { return false; }
  // Whether the keys or the pad's navigation drive the interface (the
  // pointer hidden, selection presses ignored).
  virtual void SetNavigationUsed(bool used) { (void)used; }
  // The panels' text box has the keyboard (between its begin and end).
  virtual void SetTextInput(bool active) { (void)active; }
  // The front end's panel items taken into the input's list (navigation
  // then counts as used, and the pad's taking over cancels the panels' text
  // input while the list is held); the list let go again.
  virtual void FillItemList() {}
  virtual void ClearItemList() {}

 protected:
  ~IGalaxyMapInput() = default;
};
