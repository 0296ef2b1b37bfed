// RenderCamera: the camera record every renderer fills and reads. A rigid
// transform (rows X, Y, Z = viewing direction, position), the projection
// settings, and the derived view, projection and view-projection matrices
// and the frustum, each rebuilt lazily under its dirty bit. Row-vector
// convention (the fourth row holds the translation) and reversed depth:
// depth 1 at the near plane, 0 at the far plane.
//
// Owners change the fields directly and set the dirty bits the change
// affects; readers call UpdateViewProjection and UpdateFrustum before use.
// Threads: a plain value, owned by one writer at a time.
#pragma once

#include <cstdint>

#include "engine/renderer/frustum_planes.h"
#include "src/core/maths/matrix.h"

// Projection builders (free functions; each writes a whole 4x4 matrix).
void MakeOrthographic(oMatrix44* out, float scale, float aspect, float nearZ, float farZ, float depthFactor,
                      bool reversed);
void MakePerspective(oMatrix44* out, float fov, float aspect, float nearZ, float farZ, float shiftX, float shiftY,
                     bool reversed, bool infinite);
void MakePerspectiveClipPlane(oMatrix44* out, float fov, float aspect, oVector4 plane, bool reversed);
void MakePerspectiveOffCentre(oMatrix44* out, float l, float r, float b, float t, float nearZ, float farZ,
                              bool infinite, bool reversed);

class alignas(16) RenderCamera {
 public:
  enum : uint32_t {
    kDirtyFrustum = 1,
    kDirtyView = 2,
    kDirtyProjection = 4,
    kDirtyViewProjection = 8,
    kDirtyAll = 15,
  };
  // Projection kinds.
  enum : uint32_t {
    kPerspective = 0,
    kOrthographic = 1,
    kBox = 2,
    kInfinitePerspective = 3,
    kCustom = 4,
    kCustomRebuiltDepth = 5,
  };

  RenderCamera();
  RenderCamera(const RenderCamera&) = delete;
  RenderCamera& operator=(const RenderCamera&) = delete;

  // Axes from Z = target − position and the hint (0, 1, 0); every dirty bit set.
  void LookAt(oVector4 target);
  void UpdateView();
  void UpdateProjection();
  void UpdateViewProjection();
  void UpdateFrustum();
  const oMatrix44& GetViewProjection();
  // Every field of the source; the frustum into this camera's own storage.
  void CopyFrom(const RenderCamera& source);
  // The larger of the view rectangle's diagonal at depth B and the distance
  // from its (−x, −y) corner at depth A to its (+x, +y) corner at depth B.
  float DepthSliceDiameter(float depthA, float depthB);

  oMatrix44 transform;
  FrustumPlanes frustum;
  oMatrix44 view;
  oMatrix44 projection;
  oMatrix44 viewProjection;
  uint32_t dirty = kDirtyAll;
  float nearDistance = 0.1f;
  float farDistance = 1000.0f;
  float nearScale = 0.0f;
  float aspectRatio = 1.3333334f;
  uint32_t projectionKind = kPerspective;
  uint8_t infiniteFar = 0;
  uint8_t clipPlaneEnabled = 0;
  oVector4 clipPlane;
  float fieldOfView = 1.5707964f;
  float orthographicScale = 1.0f;
  float orthographicDepthFactor = 1.0f;
  float shiftX = 0.0f;
  float shiftY = 0.0f;
  oMatrix44 customProjection;

 private:
  // The camera-space corner of a clip point, through the inverse projection.
  oVector4 CameraPointOfClip(const oMatrix44& inverse, float x, float y, float z, float w) const;
};
