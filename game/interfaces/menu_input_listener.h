// MenuInputListener: a screen on the docked station's menu movie that the
// station's services tell whether the player's input reaches the menus.
// The station menu activities and the station's service screens implement
// it: SetInputEnabled passes the flag to the screen's movie
// ("SetInputEnabled" with one Boolean); IsHoldingFocus says whether the
// screen holds the input focus (a text field being edited). Game thread.
#pragma once

class MenuInputListener {
 public:
  virtual void SetInputEnabled(bool enabled) = 0;
  virtual bool IsHoldingFocus() const = 0;

 protected:
  ~MenuInputListener() = default;
};
