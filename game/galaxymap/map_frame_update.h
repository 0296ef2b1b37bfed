// The map renderer's per-frame rules apart from its plumbing: the
// highlight fades of the hovered and selected stars, the background
// capture's frame counting, and where the marker models go around the
// map camera (the focus marker trio, the selection marker, the direction
// indicator on its frame in front of the camera, the density overlay).
//
// A camera here is the map camera's 4 x 4 transform: rows right (r0), up
// (r1), forward (r2) and the position p; its rows are taken as
// orthonormal.
//
// Plain data and pure functions; the fade map belongs to one renderer and
// is used on its game thread.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "galaxy/systems/star_system.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class ModelInstance;

namespace map_frame {

inline constexpr float kSmall = 1.1920929e-7f;

// A hovered or selected star as the fades take it: its address and its
// counted system.
struct HighlightCandidate {
  uint64_t address = 0;
  StarSystemRef system;
};

// The candidate of a map view's star system: true when the system exists,
// is made (state 4) and holds a star.
bool StarCandidate(const StarSystemRef& system, HighlightCandidate* out);

struct HighlightFade {
  StarSystemRef system;
  bool active = false;
  float time = 0.0f;  // seconds
};

// The fade of each star that is or was lately hovered or selected.
class HighlightFades {
 public:
  // Entries of the hovered or the selected star grow by dt up to `limit`
  // and are active; others shrink by dt, inactive, and go once below 0.
  // Then the hovered and the selected star get an active entry at 0 when
  // they have none. Null candidates are not there.
  void Update(const HighlightCandidate* hovered, const HighlightCandidate* selected, float dt, float limit);
  const HighlightFade* Find(uint64_t address) const;
  size_t Count() const { return fades_.size(); }
  void Clear() { fades_.clear(); }

 private:
  std::unordered_map<uint64_t, HighlightFade> fades_;
};

// The background capture: a request (or background state 3) makes the
// frame count the frames on which everything is ready; the capture runs on
// the second such frame (frames that are not ready keep the count).
struct BackgroundCapture {
  bool request = false;
  int32_t state = 0;  // 0 idle, 2 update pending, 3 capture wanted
  uint32_t counter = 0;
  bool Wanted() const { return request || state == 3; }
  // For a wanted capture on a ready frame: true when it runs now (the
  // counter then starts again).
  bool CountReadyFrame();
};

// A model's place: its position, orientation and uniform scale.
struct Placement {
  oVector4 position = oVector4::Zero();
  oQuaternion orientation = oQuaternion::Identity();
  float scale = 1.0f;
};

// The rotation of the camera's rows.
oQuaternion CameraOrientation(const oMatrix44& camera);

// The trio at the camera's focus point q: scale s = markerScale x |q - p| x
// 0.8 for the first two and s / (zoom x 0.3 + 1) for the third; the first
// and third upright, the second facing the camera.
void FocusMarkers(const oMatrix44& camera, const oVector4& focus, float markerScale, float zoom, Placement out[3]);

// At the star, in the galaxy's orientation, scale markerScale x |star - p|
// x 0.8.
Placement SelectionMarker(const oMatrix44& camera, const oVector4& star, const oQuaternion& galaxy, float markerScale);

// The frame in front of the camera the direction indicator slides on,
// around L = p + 1.5 r2: -1.0 to +1.4 along r0, -0.8 to +0.8 along r1.
inline constexpr float kFrameAhead = 1.5f;
inline constexpr float kFrameLeft = -1.0f, kFrameRight = 1.4f;
inline constexpr float kFrameBottom = -0.8f, kFrameTop = 0.8f;
inline constexpr float kFrameReach = 10.0f;

// The direction indicator for a target: at the target, facing the camera,
// scale markerScale x distance x 0.8 when `visible`; otherwise on the frame
// where the segment from L along the target's direction in the frame's
// plane (r1 when the target projects onto L) first crosses an edge (top,
// bottom, right, left), turned from -r2 towards the target (the camera's
// orientation when that direction is parallel to r2), scale markerScale.
Placement DirectionIndicator(const oMatrix44& camera, const oVector4& target, bool visible, float markerScale);

// The density overlay's quad at p + 0.5 r0 - 0.5 r1 + 1.5 r2, upright in
// the camera's frame at a quarter of its size.
inline constexpr float kOverlayScale = 0.25f;
oMatrix44 DensityOverlayMatrix(const oMatrix44& camera);

// The transform of a placement: the orientation's rows times the scale and
// the position.
oMatrix44 PlacementMatrix(const Placement& placement);

// The nine models of the global set (the settings record's words 26 to 34)
// by their place in that list.
enum MapModel : uint32_t {
  kMilkyWayPlane = 0,
  kMilkyWayCore = 1,
  kLocalGroup = 2,
  kDustBall = 3,
  kFocusMarker = 4,  // 4, 5 and 6: the trio
  kSelectionMarker = 7,
  kDirectionIndicator = 8,
  kMapModels = 9,
};

// What the markers of a frame follow: the map camera, the camera
// controls' focus point and zoom, the marker scale, the selected star in
// the galaxy's orientation and the direction indicator's target with its
// visibility (each only when there).
struct MarkerFrame {
  oMatrix44 camera = oMatrix44::Identity();
  bool hasFocus = false;
  oVector4 focus = oVector4::Zero();
  float zoom = 0.0f;
  float markerScale = 1.0f;
  bool hasSelection = false;
  oVector4 selection = oVector4::Zero();
  oQuaternion galaxy = oQuaternion::Identity();
  bool hasTarget = false;
  oVector4 target = oVector4::Zero();
  bool targetVisible = false;
};

// Places the models that exist: the local group model at the camera at its
// own scale and the dust ball there at 1.0 (both upright), the trio at the
// focus when all three exist, the selection marker, and the direction indicator for a
// target farther than kSmall from the camera.
void PlaceMarkers(ModelInstance* const models[kMapModels], const MarkerFrame& frame);
// Writes a placement into a model's world transform.
void PlaceModel(ModelInstance* model, const Placement& placement);

}  // namespace map_frame
