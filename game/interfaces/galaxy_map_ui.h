// IGalaxyMapUI: the galaxy map's interface component as the map's view, its
// renderer and its panel components reach it: the route status line of
// the map's panels (a search's progress, the route found with its jump
// count, the route not found), the view joining and leaving it, the system
// view opening and closing, and the interface state the view passes on to
// the renderer. Operations beyond the status line answer defaults here.
// Game thread.
#pragma once

#include <cstdint>

class GalaxyMapView;
class SystemRequestRef;

class IGalaxyMapUI {
 public:
  static constexpr const char* kInterfaceName = "IGalaxyMapUI";

  // Mode 0, progress 0, no jump count: the route data cleared.
  virtual void ClearStatus() = 0;
  // Mode 1 with the search's progress.
  virtual void SetStatusProgress(float progress) = 0;
  // Mode 0, progress 1: a route from `from` to `to` of `jumps` jumps.
  virtual void SetStatusTexts(const char* from, const char* to, int32_t jumps) = 0;
  // As SetStatusTexts with the jump count -1: no route found.
  virtual void SetStatusTextsNotFound(const char* from, const char* to) = 0;

  // The view while the map is open (null: none).
  virtual void RegisterView(GalaxyMapView* view) { (void)view; }
  virtual void UnregisterView() {}
  virtual void SetSystemViewOpen(bool open) { (void)open; }
  // The first display flag and the state the view hands to the renderer.
  virtual bool GetDisplayFlag() const { return false; }
  virtual bool GetUiState(int32_t which) const { return (void)which, true; }
  virtual bool IsInfoPopupShown() const { return false; }
  // A star's style under the active filters: three size components (a
  // size of 0 hides the star) and an RGBA colour. The flags tell whether it
  // is the selected and the pointed system. False, nothing written, when
  // the interface gives no style.
  virtual bool GetStarStyle(const SystemRequestRef& star, bool selected, bool pointed, float (&size)[3],
                            float (&colour)[4]) const {
    (void)star, (void)selected, (void)pointed, (void)size, (void)colour;
    return false;
  }
  // The focus-on-target mode: the map's focus follows the camera's focus
  // rather than its eye.
  virtual bool IsFocusOnTarget() const { return false; }
  // Whether the interface is in the given state (4: the near and far tests
  // and the pad's snapping apply).
  virtual bool IsInState(int32_t state) const { return (void)state, false; }
  virtual void ShowPointer(bool shown) { (void)shown; }
  virtual void CancelTextInput() {}
  // The ship's jump range at the map's cargo value (light years).
  virtual float GetJumpRange() const { return 0.0f; }
  // True while the pointer is over the interface's panels.
  virtual bool IsPointerOverPanels() const { return false; }
  // The map shows its schematic view (the realistic view is off).
  virtual bool IsSchematicView() const { return true; }

 protected:
  ~IGalaxyMapUI() = default;
};
