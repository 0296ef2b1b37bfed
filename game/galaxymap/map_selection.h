// GalaxyMapSelection: which star system the galaxy map points at, hovers and
// has selected. Each frame's hover step takes the star under the pointer (or
// at the view's centre while the camera moves), keeps the hovered system
// with a short linger when nothing is picked and counts the selection's age;
// a click (press and release less than 10 pixels apart) or the centre select
// flies the camera to a system, and a committed selection also makes it the
// ship's destination, refocuses the renderer, resets the searched route and
// clears the player's plotted route. The hovered and the selected system
// keep their StarSystem for the information panels.
//
// Game thread (the view's frame update and the map's input).
#pragma once

#include <cstdint>
#include <functional>

#include "galaxy/sectors/system_request.h"
#include "galaxy/systems/star_system.h"

class GalaxyMapRouteState;
class IGalaxyMapCamera;
class IGalaxyMapInput;
class IGalaxyMapRenderer;
class IGalaxyMapRoute;
class IGalaxyMapUI;
class IPlottedRoute;

class GalaxyMapSelection {
 public:
  // What the selection reaches; any may be null (its step is skipped).
  struct Links {
    IGalaxyMapCamera* camera = nullptr;
    IGalaxyMapInput* input = nullptr;
    IGalaxyMapRenderer* renderer = nullptr;
    IGalaxyMapUI* ui = nullptr;
    // The counted StarSystem of an address (the star system manager's
    // system at detail level 1).
    std::function<StarSystemRef(SystemAddress)> loadStarSystem;
    // The launcher's zoom distance of a level-0 cell.
    std::function<float(SystemAddress)> zoomDistance;
    // Makes a system the ship's current destination; null while the ship is
    // not fully live.
    std::function<void(const SystemRequestRef&)> makeShipDestination;
    // The player character's plotted route; null until the character goes
    // live.
    IPlottedRoute* playerRoute = nullptr;
  };
  // One pick of the frame: false when it did not run (the record stays);
  // else `out` is the new record (empty when nothing was picked).
  using Pick = std::function<bool(SystemRequestRef* out)>;

  explicit GalaxyMapSelection(GalaxyMapRouteState& route) : route_(route) {}

  // The map opens with the location hovered and remembered, and the ship's
  // destination (when it has one) hovered, remembered and selected.
  void Start(const SystemRequestRef& location, const SystemRequestRef& shipDestination, const Links& links);
  // Every record released (the map closes).
  void ReleaseAll();

  void SetPointerPosition(int32_t x, int32_t y) {
    pointerX_ = x;
    pointerY_ = y;
  }
  void HoverStep(float dt, const Pick& pointerPick, const Pick& centrePick, const Links& links);
  void PointerPressed();
  void PointerReleased(const Links& links);
  void SelectCentredSystem(const Links& links);
  void SelectSystem(const SystemRequestRef& system, bool commit, const Links& links);
  void ClearSelection(const Links& links);
  // The route plotter's route to `destination` becomes the player's route;
  // its first jump becomes the selection and the ship's destination.
  void PlotRouteTo(SystemAddress destination, const IGalaxyMapRoute& plotter, const Links& links);
  void MakeHoveredTheLocation() { location_ = hovered_; }

  const SystemRequestRef& Location() const { return location_; }
  const SystemRequestRef& Hovered() const { return hovered_; }
  const SystemRequestRef& Selected() const { return selected_; }
  const SystemRequestRef& Remembered() const { return remembered_; }
  const SystemRequestRef& PointerPicked() const { return pointerPicked_; }
  const SystemRequestRef& CentrePicked() const { return centrePicked_; }
  const SystemRequestRef& Pressed() const { return pressed_; }
  // Null while the system's star has not finished its set-up.
  StarSystemRef HoveredStarSystem() const { return hoveredSystem_; }
  StarSystemRef SelectedStarSystem() const { return selectedSystem_; }
  float SelectionAge() const { return selectionAge_; }
  float HoverLinger() const { return hoverLinger_; }
  void SetHoverLinger(float seconds) { hoverLinger_ = seconds; }
  bool IsPointerHeld() const { return pressedFlag_; }
  bool SelectionChanged() const { return selectionChanged_; }

 private:
  // Loads or replaces the StarSystem kept for a reference.
  static void Keep(const SystemRequestRef& request, StarSystemRef* kept, const Links& links);

  GalaxyMapRouteState& route_;
  SystemRequestRef pointerPicked_;
  SystemRequestRef centrePicked_;
  SystemRequestRef hovered_;
  StarSystemRef hoveredSystem_;
  float hoverLinger_ = 0.0f;
  SystemRequestRef remembered_;
  SystemRequestRef selected_;
  StarSystemRef selectedSystem_;
  SystemRequestRef pressed_;
  SystemRequestRef location_;
  float selectionAge_ = 0.0f;
  bool pressedFlag_ = false;
  float pressX_ = 0.0f;
  float pressY_ = 0.0f;
  int32_t pointerX_ = 0;
  int32_t pointerY_ = 0;
  bool selectionChanged_ = false;
};
