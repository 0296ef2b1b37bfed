// The system map object's interfaces: ISystemMap, which the map's
// resources component offers on the spawned system map object (the view,
// the map audio and the map camera wait for it), and ISystemMapCamera, the
// side of the map's camera component the resources component drives (its
// scene enter and leave steps, its focus, and the hovered body it follows).
// Game thread.
#pragma once

#include "src/core/maths/matrix.h"

class SystemAddress;

// What the map camera follows: the position of the node under its focus.
class ISystemMapHover {
 public:
  // False while no node is hovered.
  virtual bool HoveredPosition(oVector4* out) const = 0;

 protected:
  ~ISystemMapHover() = default;
};

class ISystemMapCamera {
 public:
  static constexpr const char* kInterfaceName = "ISystemMapCamera";
  // The name the camera service holds the map camera under.
  static constexpr const char* kViewName = "SystemMapView";

  // The component whose hovered node the camera follows.
  virtual void RegisterMap(ISystemMapHover* map) = 0;
  virtual void EnterScene() = 0;
  virtual void LeaveScene() = 0;
  // Set while the camera holds its focus on a picked body.
  virtual bool IsCentred() const = 0;
  virtual oVector4 CurrentFocus() const = 0;
  virtual float CurrentDistance() const = 0;
  virtual oMatrix44 Transform() const = 0;
  // Sets the target focus and the centred flag.
  virtual void FocusOn(const oVector4& position) = 0;
  // The position of the camera the camera service holds under kViewName;
  // false when there is none.
  virtual bool ViewerPosition(oVector4* out) const = 0;
  // The zoom from 0 (nearest) to 1 in the first lane, as the map audio
  // reads it.
  virtual oVector4 GetZoomFraction() const = 0;

 protected:
  ~ISystemMapCamera() = default;
};

class ISystemMap {
 public:
  static constexpr const char* kInterfaceName = "ISystemMap";

  // Every node of the body tree is ready (false without a tree).
  virtual bool IsSceneReady() = 0;
  virtual void Show() = 0;
  virtual void SetCamera(ISystemMapCamera* camera) = 0;
  // The map camera leaves its scene.
  virtual void Leave() = 0;
  virtual void SetSystemAddress(const SystemAddress& address) = 0;
  virtual const SystemAddress* GetSystemAddress() const = 0;
  // The second readiness phase has passed.
  virtual bool IsPrepared() const = 0;

 protected:
  ~ISystemMap() = default;
};

class SystemRequestRef;

// The star system orrery object's drawing side.
class IStarSystemOrrery {
 public:
  static constexpr const char* kInterfaceName = "IStarSystemOrrery";

  // Shows the request's system (its main body as the reference).
  virtual void SetSystem(const SystemRequestRef& request) = 0;
  // The last body named "Earth" (any case) becomes the reference; none
  // keeps the reference.
  virtual void FocusEarth() = 0;

 protected:
  ~IStarSystemOrrery() = default;
};

// The orrery's owner: spawns the orrery object, shows "Sol" and kills it.
class IStarSystemMap {
 public:
  static constexpr const char* kInterfaceName = "IStarSystemMap";

  virtual bool IsAvailable() const { return true; }
  virtual void Activate() = 0;
  virtual void Deactivate() = 0;
  virtual void FocusEarth() = 0;

 protected:
  ~IStarSystemMap() = default;
};
