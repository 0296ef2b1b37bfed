// MouseControlDisplay: the options panel's mouse control display, two
// world-space cockpit markers 2000 m ahead of the ship: a fixed centre
// marker (kind 12) and a pointer marker (kind 13) displaced from it by the
// mouse control deflection, one sixth of the distance per unit of
// deflection ("MouseControlDisplayX" along the ship's x row,
// "MouseControlDisplayY" against its y row).
//
// The display shows while "ShowMouseGUI" is set and the cockpit is not
// departing through the frame shift drive (display mode 3). Hiding it
// hides both markers once; while shown, both are placed and their
// descriptions sent every frame, changed or not.
//
// Game thread: the options panel binds it, ticks it every frame and
// unbinds it.
#pragma once

#include <cstdint>

#include "src/core/input/input_control_ref.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/matrix_double.h"

class ICockpitUI;
class IIndicatorPanel;
class ILocation;

class MouseControlDisplay {
 public:
  static constexpr int32_t kCentreMarkerKind = 12;
  static constexpr int32_t kPointerMarkerKind = 13;
  static constexpr float kDistance = 2000.0f;
  static constexpr float kDeflectionScale = 0.16666667f;
  static constexpr int32_t kDepartingMode = 3;

  // The controls the display reads and where it reads the ship from.
  struct Sources {
    IIndicatorPanel* markers = nullptr;
    ICockpitUI* cockpit = nullptr;
    ILocation* own = nullptr;
    InputControlRef show;  // "ShowMouseGUI"
    InputControlRef x;     // "MouseControlDisplayX"
    InputControlRef y;     // "MouseControlDisplayY"
  };

  // Keeps the sources and registers the two markers (their ids kept).
  void Bind(Sources sources);
  // Gives both marker ids back (one call with the list) and drops the
  // sources.
  void Unbind();
  void Tick();

  int32_t CentreMarkerId() const { return centreId_; }
  int32_t PointerMarkerId() const { return pointerId_; }
  bool Shown() const { return shown_; }

  // The two places for a ship transform and a deflection (y already
  // negated); a row that cannot be normalised counts as (0, 0, 1).
  static void Places(const oMatrix44& ship, float x, float y, oVector3d* centre, oVector3d* pointer);

 private:
  bool Visible() const;

  Sources sources_;
  int32_t centreId_ = -1;
  int32_t pointerId_ = -1;
  bool shown_ = false;
};
