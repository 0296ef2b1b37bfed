// Camera stacks as the rest of the game reads them: the camera record
// (CameraSettings), a named stack of ten layers (ICameraStack) and the
// component that finds stacks by name (ICameraStackService), resolved in a
// reader's own object or its ancestors. The stacks, their layers and the
// cameras that join them live in game/cameras; views, audio, the map and
// the graphics manager read a stack's camera through these interfaces.
//
// A camera transform has three rotation rows (right, up, forward) and the
// position row. The cameras are written once a frame by the camera hub on
// the game thread; readers on that thread see the last frame's result.
#pragma once

#include <cstdint>

#include "game/interfaces/sensor_contacts.h"
#include "src/core/maths/matrix.h"
#include "src/core/text/string.h"

class CameraEntry;
class RenderCamera;

// Per-object weights carried with a camera (17 buckets at first).
using CameraObjectWeights = oHashMap<GameObjectHandle, float, ContactHandleTraits>;

struct CameraSettings {
  float fieldOfView = 1.0f;  // radians
  float nearDistance = 1.0f;
  float farDistance = 50000.0f;
  uint8_t firstFlag = 0;   // the render camera's depth mode
  uint8_t secondFlag = 1;  // OR-ed when cameras blend
  CameraObjectWeights objectWeights;
  oMatrix44 transform = oMatrix44::Identity();
  // The camera transform in the frame of the third transform.
  oMatrix44 secondTransform = oMatrix44::Identity();
  // A reference frame carried with the camera (a head pose, a target's
  // local transform); offsets applied to the camera apply to it as well.
  oMatrix44 thirdTransform = oMatrix44::Identity();
  uint8_t mapView = 0;

  CameraSettings() = default;
  CameraSettings(const CameraSettings& other) { Assign(other); }
  CameraSettings& operator=(const CameraSettings& other) {
    Assign(other);
    return *this;
  }

  // Copies every field, the object weights deeply (false when memory ran
  // out for a weight; the other fields are copied).
  bool Assign(const CameraSettings& other);
};

class ICameraStack {
 public:
  static constexpr const char* kInterfaceName = "ICameraStack";
  static constexpr uint32_t kLayerCount = 10;

  // The name (null when the stack was given an empty one).
  virtual oStringA GetName() const = 0;
  virtual const CameraSettings* TopCamera() const = 0;
  virtual const oMatrix44* TopCameraTransform() const = 0;
  // Null for a layer index not below kLayerCount.
  virtual const CameraSettings* LayerCamera(uint32_t layer) const = 0;
  virtual const oMatrix44* LayerCameraTransform(uint32_t layer) const = 0;
  // Appends the entry to the layer. False, adding nothing, for a layer not
  // below kLayerCount, a null entry, or a nested stack that would hold
  // itself (directly or through the stacks between).
  virtual bool AddEntry(uint32_t layer, CameraEntry* entry) = 0;
  // The sum of the ten layers' depths (cached).
  virtual uint32_t Depth() = 0;
  // Gives the layers and their entries their order numbers from base on.
  virtual void AssignOrders(uint32_t base) = 0;
  virtual bool IsMapView() const = 0;
  // The stack of the layer that holds this stack as an entry; null for a
  // top-level stack or one not added anywhere.
  virtual ICameraStack* ParentStack() const = 0;
  // A nested stack passes a change of its depth to the stacks above it.
  virtual void DepthChanged() = 0;

 protected:
  ~ICameraStack() = default;
};

class ICameraStackService {
 public:
  static constexpr const char* kInterfaceName = "ICameraStackService";

  // The stack of that name here, else in the services further up the
  // object tree; null when none has it. Names compare exactly.
  virtual ICameraStack* FindStack(const oStringA& name) const = 0;
  virtual ICameraStack* FindStack(const char* name) const = 0;
  // The top camera transform of the named stack; the service's default
  // transform for an empty name or a stack it cannot find.
  virtual const oMatrix44* CameraTransform(const oStringA& name) const = 0;
  virtual const oMatrix44* CameraTransform(const char* name) const = 0;
  virtual bool RegisterStack(ICameraStack* stack) = 0;
  virtual void UnregisterStack(ICameraStack* stack) = 0;
  // The name of the stack whose camera is the default one ("" for none).
  virtual const oStringA& DefaultStackName() const = 0;
  // Writes the transform record that CameraTransform answers for an empty
  // or unknown name (the renderer placing the active camera).
  virtual void SetCameraTransformRecord(const oMatrix44& transform) = 0;

 protected:
  ~ICameraStackService() = default;
};

// Where the views learn the head's local transform on top of a stack's
// camera (a headlook or a head-mounted display): the stack's name and the
// local transform (rotation rows and the eye's offset). The graphics side
// implements it.
class IViewHeadTransform {
 public:
  static constexpr const char* kInterfaceName = "IViewHeadTransform";
  virtual void SetHeadTransform(const char* stackName, const oMatrix44& local) = 0;
  // A head-mounted display's view: the stack and its camera transform
  // before the head pose.
  virtual void SetDisplayBaseTransform(const char* stackName, const oMatrix44& camera) {
    (void)stackName;
    (void)camera;
  }
  // Whether the views draw for a head-mounted display.
  virtual bool IsHeadMountedRendering() const { return false; }
  // The screen position of a world point seen through the stack's view, in
  // the normalised cursor space of the input (0 to 1 across and down);
  // false when the view does not show it.
  virtual bool ProjectToScreen(const char* stackName, oVector4 world, float* x, float* y) const {
    (void)stackName;
    (void)world;
    (void)x;
    (void)y;
    return false;
  }

 protected:
  ~IViewHeadTransform() = default;
};

// The depth comparisons of a camera's depth mode.
inline constexpr uint32_t kCameraDepthCompareSet = 5;
inline constexpr uint32_t kCameraDepthCompareClear = 6;

// Puts a stack's camera onto a view's render camera: the view's own field
// of view (converted by the view from the record's), the record's near and
// far, the view's aspect; the depth mode from the first flag (projection
// kind 3 when set, 0 when clear, a kind already at 5 stays 5); the frame
// from the camera transform made orthonormal (forward along the third row,
// right along second x third, up = forward x right, the position copied).
// Every dirty bit of the render camera is set. Answers the depth
// comparison of the mode (kCameraDepthCompareSet or ...Clear).
uint32_t MapCameraOntoRenderCamera(const CameraSettings& camera, float fieldOfView, float aspect, RenderCamera* out);
