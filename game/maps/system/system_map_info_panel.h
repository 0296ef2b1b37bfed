// What the system map's information panel shows: the hovered or picked
// body (its popup, header, rows, stored ships and selection sound) or, over
// no body, the system's overview; and whether the panel movie is shown at
// all in the stereo display mode, where a viewer whose head comes close to
// the camera's focus would look through it.
//
// The panel controller of the system map's scene carries out the movie
// calls; a fill happens only when what is shown changes.
//
// Threads: the frame thread.
#pragma once

#include "engine/ui/ui_value.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class ReadinessReporter;

namespace system_map {

class ISystemMapNodeHost;
class SystemMapNode;

// The panel controller's operations the information panel uses.
class ISystemMapPanelController {
 public:
  static constexpr const char* kInterfaceName = "ISystemMapPanelController";

  // "ConfigurePanelVisibility" with every panel off, then
  // "ClearSelectedData".
  virtual void ClearPanels() = 0;
  // The popup at a map point (its two further vectors zero).
  virtual void ShowSystemPopup(const oVector4& position, const oStringA& name, const oStringA& title,
                               const oStringA& subtitle) = 0;
  // "HideSystemInfoPopup".
  virtual void HideSystemInfoPopup() = 0;
  virtual void ConfigurePanels(const UIValueRef& rows, const UIValueRef& ships) = 0;
  // "Show" (true) or "Hide" (false) on the panel movie.
  virtual void ShowPanelMovie(bool shown) = 0;
  // The map's own steps: the first readiness phase (the loading panel),
  // the build once the map starts, the stop, and the switch to the map's
  // movie with its showing.
  virtual bool FirstPhase(ReadinessReporter& reporter) {
    (void)reporter;
    return true;
  }
  virtual void Build() {}
  virtual void Stop() {}
  virtual void SwitchMovie() {}
  virtual void ShowMovie() {}

 protected:
  ~ISystemMapPanelController() = default;
};

class SystemMapInfoPanel {
 public:
  SystemMapInfoPanel(ISystemMapPanelController& panels, ISystemMapNodeHost& host) : panels_(panels), host_(host) {}

  // Fills the panel for the node, or for the system without one; nothing
  // when that node (or no node) is shown already.
  void ShowNodeInfo(SystemMapNode* node);
  // One frame's hover: unless the camera holds its focus on a body, the
  // node under the focus point (or none) is shown.
  void Hover(SystemMapNode* root, const oVector4& focus, bool cameraHolds);
  // The node under a screen point (pixels), shown; null when none (then
  // nothing changes). The caller moves the camera's focus onto it.
  SystemMapNode* SelectAtScreenPoint(SystemMapNode* root, float x, float y);

  SystemMapNode* LastShown() const { return lastShown_; }

 private:
  ISystemMapPanelController& panels_;
  ISystemMapNodeHost& host_;
  SystemMapNode* lastShown_ = nullptr;
  bool shown_ = false;
};

// The stereo panel rule: within 3 units of the camera's focus along its
// view axis the panel movie is hidden.
inline constexpr float kStereoPanelDistance = 3.0f;

// The distance left from a viewer at depth z (along the camera's third
// axis) to a focus at distance d: d - z inside, 0 at or beyond the focus, d
// behind the camera.
float RemainingDistance(float z, float d);

class StereoPanelSwitch {
 public:
  // Without the stereo mode the panel is wanted. In it, viewer is the
  // position of the camera registered under the map's view name (null when
  // there is none: nothing changes this frame), taken into the frame of
  // the map camera's transform. A change of the wanted state sends one
  // "Show" or "Hide".
  void Update(bool stereoMode, const oVector4* viewer, const oMatrix44& cameraTransform, float focusDistance,
              ISystemMapPanelController& panels);
  bool State() const { return state_; }

 private:
  bool state_ = true;
};

}  // namespace system_map
