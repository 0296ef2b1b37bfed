// The orbit cameras of the maps. MapCameraController keeps three copies of
// an orbit state (pitch, yaw, distance, focus): the target the inputs move,
// the current one that follows it (smoothly, or along a timed transition
// eased in and out) and the start of a transition; each frame it advances
// the current state, measures how fast it moves and rebuilds the camera
// transform (rows right, up, forward and the eye). The galaxy map's camera
// (GalaxyMapCameraController) and the system map's derive from it.
//
// GalaxyMapCameraController adds the galaxy map's inputs (pitch, yaw,
// dolly, crane, translation), the pull towards the system at the view
// centre for pads, the home view that the map glides in from when it is
// reopened after a while, and flights to a system.
//
// Game thread (the map's frame update).
#pragma once

#include <cstddef>
#include <cstdint>

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

struct MapCameraState {
  float pitch = 0.0f;     // radians
  float yaw = 0.0f;       // radians
  float distance = 0.0f;  // light years from the eye to the focus
  oVector4 focus = oVector4::Zero();
};

class MapCameraController {
 public:
  static constexpr float kEpsilon = 1.1920929e-7f;

  MapCameraController() = default;
  virtual ~MapCameraController() = default;
  MapCameraController(const MapCameraController&) = delete;
  MapCameraController& operator=(const MapCameraController&) = delete;

  // One frame: nothing while held; without a transition the subclass's
  // input step, then the current state smoothed towards the target;
  // with one, the transition advanced; then the speeds and the transform.
  void Advance(float dt);
  // The target into the focus box, the pitch range and the distance range.
  void Clamp();
  // Rotation by yaw about the vertical axis and by pitch about the
  // horizontal one; the eye lies the distance behind the focus.
  static oMatrix44 Transform(const MapCameraState& state);
  // All three states at the point, distance 2^-23, no pitch or yaw, the eye
  // at the point; no transition.
  void PlaceAt(oVector4 point);
  // (x, floor(y), z, 0).
  static oVector4 RoundFocus(oVector4 p);
  // 2p^2 below one half, else 1 - 2(1 - p)^2.
  static float Ease(float progress);

  // The input step (run by Advance only while no transition runs).
  virtual void Update(float dt) { (void)dt; }

  MapCameraState start, current, target;
  oMatrix44 transform = oMatrix44::Identity();
  float progress = 1.0f;  // 1: no transition
  float rate = 0.0f;      // per second
  bool interpolateAngles = false;
  bool hold = false;
  float snapFactor = 0.0f;
  float focusSpeed = 0.0f, pitchSpeed = 0.0f, yawSpeed = 0.0f, zoomSpeed = 0.0f;

  // Limits and smoothing (per advance) the subclass sets.
  oVector4 focusMin = oVector4::Zero();
  oVector4 focusMax = oVector4::Zero();
  float minPitch = 0.0f, maxPitch = 0.0f;
  float minDistance = kEpsilon, maxDistance = kEpsilon;
  float pitchSmoothing = 1.0f, yawSmoothing = 1.0f, focusSmoothing = 1.0f;
  // The zoom's smoothing in log2 space.
  float zoomSmoothing = 1.0f;
  // Closer than these to its target a value lands on it and stops.
  float focusSettle = kEpsilon, angleSettle = kEpsilon, zoomSettle = kEpsilon;
};

// The galaxy map camera's prototype block: 32-bit floats at their byte
// offsets (angles in degrees); bytes 0-7 and 36-39 are not read.
struct GalaxyMapCameraParameters {
  static constexpr size_t kBlockBytes = 96;
  float pitchSpeed = 0, yawSpeed = 0, dollySpeed = 0, translateSpeed = 0;  // 8, 12, 16, 20
  float minPitch = 0, maxPitch = 0, defaultPitch = 0;                      // 24, 28, 32 (radians once read)
  float minDistance = 0, maxDistance = 0, systemDistance = 0;              // 40, 44, 48
  float pitchSmoothing = 0, yawSmoothing = 0, defaultYaw = 0;              // 52, 56, 60
  float focusSmoothing = 0, snapStrength = 0, snapRadius = 0;              // 64, 68, 72
  float flyToTime = 0, homeTime = 0, homePitch = 0, homeYaw = 0;           // 76, 80, 84, 88
  float reopenResetTime = 0;                                               // 92

  // False (nothing read) for a block shorter than 96 bytes or holding a
  // value that is not finite. A MinDistance of 0 or below is raised to
  // 2^-23, so the smoothing in log2 space stays finite.
  static bool Read(const uint8_t* block, size_t bytes, GalaxyMapCameraParameters* out);
};

class GalaxyMapCameraController : public MapCameraController {
 public:
  // Sol plus (-6500, 0, 15000).
  static constexpr float kHomeX = 43485.0f, kHomeY = 40985.0f, kHomeZ = 39105.0f;

  // The camera inputs of one frame.
  struct Inputs {
    float pitch = 0.0f;    // "CamPitch"
    float yaw = 0.0f;      // "CamYaw"
    bool craning = false;  // "CameraCraning" held
    float crane = 0.0f;    // "CamCrane"
    float dolly = 0.0f;    // "CamDolly"
    float translateX = 0.0f, translateY = 0.0f;
  };
  // The pad's pull towards the system at the view centre.
  struct Snap {
    bool active = false;     // the map input is near and in pad mode
    bool hasSystem = false;  // a system is picked at the centre
    oVector4 system = oVector4::Zero();
  };

  explicit GalaxyMapCameraController(const GalaxyMapCameraParameters& parameters);

  const GalaxyMapCameraParameters& Parameters() const { return parameters_; }
  Inputs inputs;
  Snap snap;

  // Whether an opening returns to the home view: never while held; else
  // when the host has its object and at least ReopenResetTime seconds have
  // passed since the last opening.
  bool ShouldReturnHome(bool hostPresent, double now, double lastOpen) const;
  // The opening: the target on the focus (height rounded down) at the
  // system distance; from the home view a glide over HomeTime, else at
  // once (pitch 0 in stereo). While held only the transform is rebuilt.
  void Initialise(oVector4 focus, bool home, bool stereo);
  // A flight to a point: nothing when the target is there already within
  // the system distance; else from the current state, over FlyToTime x
  // (0.5 + log10(max(D, g) + 1)).
  void FlyTo(oVector4 point);

  void Update(float dt) override;

  // (current distance - min) / (max - min), 0 when the range is empty.
  float ZoomFraction() const;
  float ZoomInputRate() const;
  float TranslationInputRate() const;
  bool IsMoving() const { return focusSpeed > 0 || yawSpeed > 0 || pitchSpeed > 0 || zoomSpeed > 0; }
  bool IsTransitionRunning() const { return progress < 1.0f; }

 private:
  GalaxyMapCameraParameters parameters_;
};
