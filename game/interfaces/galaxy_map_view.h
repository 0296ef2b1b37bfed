// GalaxyMapView: the galaxy map's view component as the map's other
// components (renderer, interface, camera, input, labels and panels), the
// launcher and the map cameras reach it: the map's camera as a 4 x 4
// transform (rows right, up, forward and the position), the pointer and the
// selection records, the focus, the system view and the view's switches.
// The reference operations answer the address of the view's own counted
// reference: callers read or copy it and do not keep the address beyond
// the frame. Operations beyond the camera answer defaults here; the view
// component implements every one. Game thread.
#pragma once

#include <cstdint>

#include "galaxy/model/system_address.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class IPlottedRoute;
class StarSystemRef;
class SystemRequestRef;
class oStringA;
class oSymbol;

class GalaxyMapView {
 public:
  static constexpr const char* kInterfaceName = "GalaxyMapView";
  virtual void GetMapCamera(oMatrix44* out) const = 0;

  // The pointer in pixels.
  virtual void SetPointerPosition(int32_t x, int32_t y) { (void)x, (void)y; }
  virtual void SelectCentredSystem() {}
  virtual void PointerPressed() {}
  virtual void PointerReleased() {}
  // The pointer is held down on the map (between a press and its release).
  virtual bool IsPointerHeld() const { return false; }
  // The system the player is in, the hovered one, the selected one and the
  // one at the view centre; null where the view keeps none.
  virtual const SystemRequestRef* GetLocationSystem() const { return nullptr; }
  virtual const SystemRequestRef* GetHoveredSystem() const { return nullptr; }
  virtual const SystemRequestRef* GetSelectedSystem() const { return nullptr; }
  virtual const SystemRequestRef* GetCentredSystem() const { return nullptr; }
  // The player character's plotted route; null until the character goes
  // live.
  virtual IPlottedRoute* GetPlayerRouteInterface() const { return nullptr; }
  virtual void MakeHoveredTheLocation() {}
  virtual void GoHome() {}
  virtual void ClearSelection() {}
  virtual bool GetJumpOrigin(oVector4* position, float* range) const { return (void)position, (void)range, false; }
  virtual bool IsSystemViewOpen() const { return false; }
  virtual void ToggleSwitchA() {}
  virtual void ToggleSwitchB() {}
  virtual void ToggleRendererSwitchA() {}
  virtual void ToggleRendererSwitchB() {}
  virtual void ToggleRendererSwitchC() {}
  virtual bool GetRendererSwitchD() const { return true; }
  virtual void MarkForRenewal() {}
  virtual void IncreaseStep() {}
  virtual void DecreaseStep() {}
  virtual void OpenSystemView(const SystemRequestRef& system, uint32_t mode) { (void)system, (void)mode; }
  virtual void CloseSystemView() {}
  virtual bool WasSystemViewClosed() const { return false; }
  virtual void ClearSystemViewClosed() {}
  virtual void SetSystemViewHidden(bool hidden) { (void)hidden; }
  virtual void SetDirectSystemMode() {}
  virtual uint32_t GetRendererValue() const { return 0; }
  virtual int32_t GetViewSettingsMode() const { return 0; }
  // With `commit` the system also becomes the selection and the ship's
  // destination.
  virtual void SelectSystem(const SystemRequestRef& system, bool commit) { (void)system, (void)commit; }
  virtual void PlotRouteTo(SystemAddress destination) { (void)destination; }
  virtual bool GetUiFlag() const { return false; }
  virtual void SetUiFlag(bool on) { (void)on; }
  virtual void GetViewName(oSymbol* out) const { (void)out; }
  virtual void SetEyePosition(const oVector4& position) { (void)position; }
  virtual void SetFocusPosition(const oVector4& position, bool flag) { (void)position, (void)flag; }
  virtual void EnterDirectSystemMode() {}
  virtual void NotifyAudio() {}
  virtual void SetSettingsResourceName(const oStringA& name) { (void)name; }
  // The hovered and the selected system's StarSystem (null while its star
  // has not finished its set-up).
  virtual void GetHoveredStarSystem(StarSystemRef* out) const { (void)out; }
  virtual void GetSelectedStarSystem(StarSystemRef* out) const { (void)out; }
  virtual bool IsDirectSystemMode() const { return false; }

 protected:
  ~GalaxyMapView() = default;
};
