/*
 * Turns one frame's inputs into a camera transform by way of a target that a current state
 * follows. Advance either lets Update move the target and smooths the current state after it, or
 * runs a timed transition from the start state, during which inputs are not applied. Both paths
 * end by landing nearly settled values on the target, measuring speeds and rebuilding the
 * transform. Initialise and FlyTo begin transitions by filling start, target and rate and setting
 * progress to 0. Read supplies the tuning that the galaxy camera's constructor copies into the
 * base's limits.
 */
#include "game/galaxymap/map_camera_controller.h"

#include <cmath>
#include <cstring>

namespace {

constexpr float kDegrees = 0.017453292f;

float ClampTo(float v, float lo, float hi) { return v < lo ? lo : (v > hi ? hi : v); }

// A step towards the target. Close to it a step can be too small to change
// the value (a light year's 1/256 near the galaxy's middle): the value then
// lands on the target, where the arithmetic would otherwise leave it short
// of it for good.
float Approach(float current, float target, float fraction) {
  // Between 32768 and 65536 a float steps by 1/256, so a gap of 1/256 at fraction 0.1 asks for
  // 1/2560 and rounds back to the old value.
  const float next = current + (target - current) * fraction;
  // A fraction of 0 means the value must not follow at all, so it is kept from landing.
  return next == current && fraction > 0.0f ? target : next;
}

// Below the threshold the value lands on its target and does not move.
float Settle(float* current, float target, float dt, float threshold) {
  // The speed is the gap still left over dt, not the way covered this frame: a gap of 2 at dt 0.5
  // gives 4. It therefore reaches 0 only on landing, or when dt is 0.
  const float difference = std::fabs(*current - target);
  if (difference < threshold) {
    *current = target;
    return 0.0f;
  }
  return dt > 0.0f ? difference / dt : 0.0f;
}

}  // namespace

// ---------------------------------------------------------------------------
// The base.

float MapCameraController::Ease(float p) { return p < 0.5f ? 2.0f * p * p : 1.0f - 2.0f * (1.0f - p) * (1.0f - p); }

oVector4 MapCameraController::RoundFocus(oVector4 p) { return oVector4(p.x(), std::floor(p.y()), p.z(), 0.0f); }

oMatrix44 MapCameraController::Transform(const MapCameraState& s) {
  const float sp = std::sin(s.pitch), cp = std::cos(s.pitch);
  const float sy = std::sin(s.yaw), cy = std::cos(s.yaw);
  oMatrix44 m = oMatrix44::Identity();
  // A positive pitch looks down onto the galactic plane.
  m.rows[0] = oVector4(cy, 0.0f, -sy, 0.0f);
  m.rows[1] = oVector4(sp * sy, cp, sp * cy, 0.0f);
  m.rows[2] = oVector4(cp * sy, -sp, cp * cy, 0.0f);
  // With no pitch or yaw and a distance of 10 the eye sits at z - 10; at a pitch of 90 degrees
  // forward is (0, -1, 0) and the eye is 10 above the focus.
  const oVector4 eye = s.focus - m.rows[2] * oVector4::Splat(s.distance);
  m.translation = oVector4(eye.x(), eye.y(), eye.z(), 1.0f);
  return m;
}

// The distance is tiny but not 0, because Advance takes its log2. The transform is written
// directly, so the eye is exactly the point and not offset by that distance.
void MapCameraController::PlaceAt(oVector4 point) {
  MapCameraState s;
  s.distance = kEpsilon;
  s.focus = oVector4(point.x(), point.y(), point.z(), 0.0f);
  start = current = target = s;
  transform = oMatrix44::Identity();
  transform.translation = oVector4(point.x(), point.y(), point.z(), 1.0f);
  progress = 1.0f;
}

void MapCameraController::Clamp() {
  target.focus = oVector4(ClampTo(target.focus.x(), focusMin.x(), focusMax.x()),
                          ClampTo(target.focus.y(), focusMin.y(), focusMax.y()),
                          ClampTo(target.focus.z(), focusMin.z(), focusMax.z()), 0.0f);
  target.pitch = ClampTo(target.pitch, minPitch, maxPitch);
  target.distance = ClampTo(target.distance, minDistance, maxDistance);
}

void MapCameraController::Advance(float dt) {
  // Cleared even while held; Update sets it again only on a frame that pulls towards a system.
  snapFactor = 0.0f;
  if (hold) return;
  if (progress >= 1.0f) {
    // FlyTo leaves this flag alone, so a later flight smooths its angles, while one begun during
    // the home glide goes on interpolating them.
    interpolateAngles = false;
    Update(dt);
    // Smoothing in log2 space: a distance that is not positive counts as
    // the smallest one.
    if (!(current.distance >= kEpsilon)) current.distance = kEpsilon;
    // Equal ratios take equal time: from 8 to 32 with smoothing 0.5 the gap is 2 doublings, half
    // of it is 1, and the distance becomes 16. The target distance must be positive here.
    const float toward = std::log2(target.distance) - std::log2(current.distance);
    const float distance = current.distance * std::exp2(toward * zoomSmoothing);
    current.distance = distance == current.distance && zoomSmoothing > 0.0f ? target.distance : distance;
    current.focus = oVector4(Approach(current.focus.x(), target.focus.x(), focusSmoothing),
                             Approach(current.focus.y(), target.focus.y(), focusSmoothing),
                             Approach(current.focus.z(), target.focus.z(), focusSmoothing), current.focus.w());
    current.pitch = Approach(current.pitch, target.pitch, pitchSmoothing);
    current.yaw = Approach(current.yaw, target.yaw, yawSmoothing);
  } else {
    // Update does not run in a transition, so the target set by Initialise or FlyTo is brought
    // within the limits here.
    Clamp();
    // The cap makes the last step land on Ease(1) = 1, and the next Advance takes the smoothing
    // path.
    progress = std::fmin(1.0f, progress + dt * rate);
    const float e = Ease(progress);
    current.focus = start.focus + oVector4::Splat(e) * (target.focus - start.focus);
    current.distance = start.distance + e * (target.distance - start.distance);
    if (interpolateAngles) {
      current.pitch = start.pitch + e * (target.pitch - start.pitch);
      current.yaw = start.yaw + e * (target.yaw - start.yaw);
    } else {
      current.pitch = Approach(current.pitch, target.pitch, pitchSmoothing);
      current.yaw = Approach(current.yaw, target.yaw, yawSmoothing);
    }
  }
  // The focus settles as one vector, so a single axis cannot land ahead of the others.
  const float focusDifference = Length3f(current.focus - target.focus);
  if (focusDifference < focusSettle) {
    current.focus = target.focus;
    focusSpeed = 0.0f;
  } else {
    focusSpeed = dt > 0.0f ? focusDifference / dt : 0.0f;
  }
  pitchSpeed = Settle(&current.pitch, target.pitch, dt, angleSettle);
  yawSpeed = Settle(&current.yaw, target.yaw, dt, angleSettle);
  zoomSpeed = Settle(&current.distance, target.distance, dt, zoomSettle);
  // Must follow the settling, so the transform shows the landed values.
  transform = Transform(current);
}

// ---------------------------------------------------------------------------
// The galaxy map's camera.

bool GalaxyMapCameraParameters::Read(const uint8_t* block, size_t bytes, GalaxyMapCameraParameters* out) {
  if (block == nullptr || bytes < kBlockBytes) return false;
  auto at = [&](size_t offset) {
    float v;
    // Copied bytewise because the block need not be aligned for floats.
    std::memcpy(&v, block + offset, sizeof v);
    return v;
  };
  // Holds each offset read below; a new field needs its offset here too, or a value that is not
  // finite gets through.
  const size_t offsets[] = {8, 12, 16, 20, 24, 28, 32, 40, 44, 48, 52, 56, 60, 64, 68, 72, 76, 80, 84, 88, 92};
  for (size_t offset : offsets)
    if (!std::isfinite(at(offset))) return false;
  GalaxyMapCameraParameters p;
  p.pitchSpeed = at(8);
  p.yawSpeed = at(12);
  p.dollySpeed = at(16);
  p.translateSpeed = at(20);
  p.minPitch = at(24) * kDegrees;
  p.maxPitch = at(28) * kDegrees;
  p.defaultPitch = at(32) * kDegrees;
  p.minDistance = at(40);
  p.maxDistance = at(44);
  p.systemDistance = at(48);
  p.pitchSmoothing = at(52);
  p.yawSmoothing = at(56);
  p.defaultYaw = at(60) * kDegrees;
  p.focusSmoothing = at(64);
  p.snapStrength = at(68);
  p.snapRadius = at(72);
  p.flyToTime = at(76);
  p.homeTime = at(80);
  p.homePitch = at(84) * kDegrees;
  p.homeYaw = at(88) * kDegrees;
  p.reopenResetTime = at(92);
  if (!(p.minDistance > 0.0f)) p.minDistance = MapCameraController::kEpsilon;
  *out = p;
  return true;
}

GalaxyMapCameraController::GalaxyMapCameraController(const GalaxyMapCameraParameters& parameters)
    : parameters_(parameters) {
  // The height bounds are whole numbers, which Update's rounding after Clamp relies on.
  focusMin = oVector4(0.0f, 30000.0f, 0.0f, 0.0f);
  focusMax = oVector4(100000.0f, 50000.0f, 100000.0f, 0.0f);
  minPitch = parameters_.minPitch;
  maxPitch = parameters_.maxPitch;
  minDistance = parameters_.minDistance;
  maxDistance = parameters_.maxDistance;
  pitchSmoothing = parameters_.pitchSmoothing;
  // The galaxy map's zoom follows at the pitch's rate.
  zoomSmoothing = parameters_.pitchSmoothing;
  yawSmoothing = parameters_.yawSmoothing;
  focusSmoothing = parameters_.focusSmoothing;
}

bool GalaxyMapCameraController::ShouldReturnHome(bool hostPresent, double now, double lastOpen) const {
  return !hold && hostPresent && now - lastOpen >= static_cast<double>(parameters_.reopenResetTime);
}

void GalaxyMapCameraController::Initialise(oVector4 focus, bool home, bool stereo) {
  if (!hold) {
    const GalaxyMapCameraParameters& p = parameters_;
    target.focus = RoundFocus(focus);
    target.distance = p.systemDistance;
    if (home) {
      target.pitch = p.homePitch;
      target.yaw = p.homeYaw;
      // The glide starts at the home point, fully zoomed out with the default angles, and ends on
      // the focus with the home angles.
      current.pitch = p.defaultPitch;
      current.yaw = p.defaultYaw;
      current.distance = p.maxDistance;
      current.focus = RoundFocus(oVector4(kHomeX, kHomeY, kHomeZ, 0.0f));
      start = current;
      rate = 1.0f / p.homeTime;
      progress = 0.0f;
      interpolateAngles = true;
    } else {
      target.pitch = stereo ? 0.0f : p.defaultPitch;
      target.yaw = p.defaultYaw;
      current = start = target;
      progress = 1.0f;
    }
  }
  transform = Transform(current);
}

void GalaxyMapCameraController::FlyTo(oVector4 point) {
  const GalaxyMapCameraParameters& p = parameters_;
  const oVector4 c = RoundFocus(point);
  if (target.focus.x() == c.x() && target.focus.y() == c.y() && target.focus.z() == c.z() &&
      !(target.distance > p.systemDistance))
    return;
  const float d = Length3f(target.focus - c);
  // A flight may zoom in to the system distance but does not zoom out.
  const float e = std::fmin(p.systemDistance, target.distance);
  const float g = (target.distance - e) / 2.0f;
  // The longer of the way and half the zoom change sets the time: a way of 999 against 100 gives
  // log10(1000) = 3, so 3.5 times flyToTime. The added 1 keeps the logarithm from going negative.
  rate = 1.0f / (p.flyToTime * (0.5f + std::log10(std::fmax(d, g) + 1.0f)));
  // Starting from the current state lets a new flight interrupt a running one without a jump.
  start = current;
  target.focus = c;
  target.distance = e;
  progress = 0.0f;
}

// The frame time is unused: inputs count as amounts per advance.
void GalaxyMapCameraController::Update(float) {
  const GalaxyMapCameraParameters& p = parameters_;
  // A product of 1 doubles the distance and -1 halves it, so dollying cannot cross 0.
  target.distance *= std::exp2(inputs.dolly * p.dollySpeed);
  target.pitch += inputs.pitch * p.pitchSpeed;
  target.yaw += inputs.yaw * p.yawSpeed;

  // The horizontal inputs move along the camera's heading.
  const float sy = std::sin(current.yaw), cy = std::cos(current.yaw);
  // Movement grows with the zoom: at distance 99 one unit of input moves 10 times translateSpeed.
  // The added 1 keeps it from dying out close up.
  const float scale = (1.0f + current.distance) * 0.1f * p.translateSpeed;
  const oVector4 t(scale * (inputs.translateX * cy + inputs.translateY * sy), scale * inputs.crane,
                   scale * (-inputs.translateX * sy + inputs.translateY * cy), 0.0f);

  oVector4 pull = oVector4::Zero();
  if (snap.active && snap.hasSystem) {
    const oVector4 d(snap.system.x() - target.focus.x(), 0.0f, snap.system.z() - target.focus.z(), 0.0f);
    const float length = Length3f(d);
    if (length < p.snapRadius) {
      // The pull yields to the player's own movement. With strength 0.02 and no movement the ratio
      // is 2, capped to 1, and the focus lands on the system horizontally; a movement of 0.1
      // leaves 0.002 of the gap per advance.
      const float k = std::fmin(1.0f, p.snapStrength / std::fmax(0.01f, 100.0f * Length3f(t)));
      pull = d * oVector4::Splat(k);
      // 0 at the rim and 1 on the system: 3 away with radius 4 gives 0.5. The radius test above
      // keeps the root's argument positive.
      snapFactor = std::sqrt(1.0f - length / p.snapRadius);
    }
  }
  target.focus = target.focus + t + pull;
  Clamp();
  // Without craning the height goes to the nearest whole light year; during it, rounding would
  // swallow small steps.
  if (!inputs.craning && inputs.crane == 0.0f)
    target.focus = oVector4(target.focus.x(), std::floor(target.focus.y() + 0.5f), target.focus.z(), 0.0f);
}

float GalaxyMapCameraController::ZoomFraction() const {
  const float span = parameters_.maxDistance - parameters_.minDistance;
  return span > 0.0f ? (current.distance - parameters_.minDistance) / span : 0.0f;
}

float GalaxyMapCameraController::ZoomInputRate() const { return std::fabs(inputs.dolly * parameters_.dollySpeed); }

float GalaxyMapCameraController::TranslationInputRate() const {
  const oVector4 v(inputs.translateX, inputs.crane, inputs.translateY, 0.0f);
  return Length3f(v) * parameters_.translateSpeed;
}
