/*
 * Computes where the map's markers stand each frame and keeps the fade times of highlighted stars.
 * PlaceMarkers takes the frame's camera, focus, selection and target, gets a Placement from the
 * function for each marker, and PlaceModel writes it into the model. Marker sizes grow with the
 * distance from the eye, so they look equally large at any zoom. HighlightFades is separate state,
 * carried from frame to frame and keyed by system address.
 */
#include "game/galaxymap/map_frame_update.h"

#include <algorithm>
#include <cmath>

#include "engine/modelparts/model_instance.h"

namespace map_frame {

bool StarCandidate(const StarSystemRef& system, HighlightCandidate* out) {
  // On a false return the output is left untouched.
  if (!system || system->GetState() != StarSystem::kReady) return false;
  if (!system->FindLeadingStar()) return false;
  out->address = system->Address().Value();
  out->system = system;
  return true;
}

void HighlightFades::Update(const HighlightCandidate* hovered, const HighlightCandidate* selected, float dt,
                            float limit) {
  const auto isCandidate = [&](uint64_t address) {
    return (hovered != nullptr && hovered->address == address) || (selected != nullptr && selected->address == address);
  };
  for (auto it = fades_.begin(); it != fades_.end();) {
    HighlightFade& fade = it->second;
    if (isCandidate(it->first)) {
      fade.active = true;
      // A star highlighted again while fading out resumes from the time it has left.
      fade.time = std::min(fade.time + dt, limit);
    } else {
      fade.active = false;
      // Fading out takes as long as the time gathered: 0.5 at dt 0.2 goes to 0.3, then 0.1, then
      // below 0 and the entry is erased.
      fade.time -= dt;
      if (fade.time < 0.0f) {
        it = fades_.erase(it);
        continue;
      }
    }
    ++it;
  }
  // Runs after the loop so a new entry starts at 0 without this frame's dt. An existing entry is
  // kept, and a star both hovered and selected gets just one.
  for (const HighlightCandidate* candidate : {hovered, selected}) {
    if (candidate == nullptr) continue;
    fades_.try_emplace(candidate->address, HighlightFade{candidate->system, true, 0.0f});
  }
}

const HighlightFade* HighlightFades::Find(uint64_t address) const {
  const auto found = fades_.find(address);
  return found != fades_.end() ? &found->second : nullptr;
}

bool BackgroundCapture::CountReadyFrame() {
  // From a counter of 0 successive calls return false, true, false, true.
  const bool runs = counter >= 1;
  ++counter;
  if (runs) counter = 0;
  return runs;
}

oQuaternion CameraOrientation(const oMatrix44& camera) { return oQuaternion::FromMatrix(camera); }

void FocusMarkers(const oMatrix44& camera, const oVector4& focus, float markerScale, float zoom, Placement out[3]) {
  const float s = markerScale * Length3f(focus - camera.translation) * 0.8f;
  const oQuaternion facing = CameraOrientation(camera);
  out[0] = {focus, oQuaternion::Identity(), s};
  out[1] = {focus, facing, s};
  // The third marker shrinks as the zoom value rises: at 10 it has a quarter of the others' scale.
  out[2] = {focus, oQuaternion::Identity(), s / (zoom * 0.3f + 1.0f)};
}

Placement SelectionMarker(const oMatrix44& camera, const oVector4& star, const oQuaternion& galaxy, float markerScale) {
  return {star, galaxy, markerScale * Length3f(star - camera.translation) * 0.8f};
}

namespace {

// Where the segment from the frame's centre along (a, b), reaching
// kFrameReach, first crosses an edge in the order top, bottom, right,
// left with the crossing inside the other three; false when none does.
bool FrameCrossing(float a, float b, float* u, float* v) {
  struct Edge {
    bool horizontal;  // top and bottom: a line of constant v
    float at;
  };
  constexpr Edge kEdges[4] = {{true, kFrameTop}, {true, kFrameBottom}, {false, kFrameRight}, {false, kFrameLeft}};
  for (const Edge& edge : kEdges) {
    const float along = edge.horizontal ? b : a;
    // A direction nearly parallel to the edge does not meet it, and the division would blow up.
    if (std::fabs(along) <= kSmall) continue;
    // For an edge at v = 0.5 and direction (0.6, 0.8), t is 0.625 and the crossing's u is 0.375.
    const float t = edge.at / along;
    if (t < 0.0f || t > kFrameReach) continue;
    const float cu = edge.horizontal ? a * t : edge.at;
    const float cv = edge.horizontal ? edge.at : b * t;
    // The tolerance lets a crossing right at a corner count despite rounding.
    if (cu < kFrameLeft - kSmall || cu > kFrameRight + kSmall) continue;
    if (cv < kFrameBottom - kSmall || cv > kFrameTop + kSmall) continue;
    *u = cu;
    *v = cv;
    return true;
  }
  return false;
}

}  // namespace

Placement DirectionIndicator(const oMatrix44& camera, const oVector4& target, bool visible, float markerScale) {
  const oVector4 p = camera.translation;
  const oVector4 r0 = camera.rows[0], r1 = camera.rows[1], r2 = camera.rows[2];
  const oQuaternion facing = CameraOrientation(camera);
  if (visible) return {target, facing, markerScale * Length3f(target - p) * 0.8f};

  const oVector4 centre = p + kFrameAhead * r2;
  // The target's projection onto the frame's plane, in the frame's axes.
  const oVector4 offset = target - centre;
  // The part along the view direction is dropped, so a target behind the camera still yields a
  // side to point to.
  float a = Dot3f(offset, r0);
  float b = Dot3f(offset, r1);
  const float length = std::sqrt(a * a + b * b);
  // A target straight ahead or behind has no side; up is used instead of dividing by 0.
  if (!(length > kSmall)) {
    a = 0.0f;
    b = 1.0f;
  } else {
    a /= length;
    b /= length;
  }
  // These values stand when FrameCrossing finds no edge, which is why its result is not tested.
  float u = 0.0f, v = kFrameTop;
  FrameCrossing(a, b, &u, &v);
  Placement placed{centre + u * r0 + v * r1, facing, markerScale};

  // Turned from -r2 towards the target.
  const oVector4 from = -r2;
  const oVector4 to = Normalise3(target - p);
  const oVector4 axis = Cross3(from, to);
  const float sine = Length3f(axis);
  // With the target exactly along the view axis there is no turning axis, and the marker keeps the
  // camera's orientation.
  if (sine > kSmall) {
    const float angle = std::atan2(sine, Dot3f(from, to));
    oMatrix33 turned = camera;
    turned.RotateAboutAxis(axis * (1.0f / sine), angle);
    placed.orientation = oQuaternion::FromMatrix(turned);
  }
  return placed;
}

oMatrix44 DensityOverlayMatrix(const oMatrix44& camera) {
  oMatrix44 m;
  for (int i = 0; i < 3; ++i) m.rows[i] = camera.rows[i] * kOverlayScale;
  m.translation = camera.translation + 0.5f * camera.rows[0] - 0.5f * camera.rows[1] + kFrameAhead * camera.rows[2];
  m.translation = oVector4(m.translation.x(), m.translation.y(), m.translation.z(), 1.0f);
  for (int i = 0; i < 3; ++i) m.rows[i] = oVector4(m.rows[i].x(), m.rows[i].y(), m.rows[i].z(), 0.0f);
  return m;
}

oMatrix44 PlacementMatrix(const Placement& placement) {
  oMatrix44 m = oMatrix44::FromQuaternionTranslation({placement.orientation, placement.position});
  // The translation row is left out, so scaling does not move the model.
  for (int i = 0; i < 3; ++i) m.rows[i] = m.rows[i] * placement.scale;
  return m;
}

void PlaceModel(ModelInstance* model, const Placement& placement) {
  // The rows at the model's present scale, which the new scale replaces.
  const oMatrix44 m =
      PlacementMatrix({placement.position, placement.orientation, model->scale > 0.0f ? model->scale : 1.0f});
  for (int row = 0; row < 4; ++row) {
    const oVector4& r = m.Row(row);
    model->liveWorld[row * 4 + 0] = r.x();
    model->liveWorld[row * 4 + 1] = r.y();
    model->liveWorld[row * 4 + 2] = r.z();
    model->liveWorld[row * 4 + 3] = row == 3 ? 1.0f : 0.0f;
  }
  // Follows the row writes, since it replaces the scale those rows carry.
  model->SetUniformScale(placement.scale);
  model->SyncAll();
}

void PlaceMarkers(ModelInstance* const models[kMapModels], const MarkerFrame& frame) {
  const oVector4 p = frame.camera.translation;
  if (ModelInstance* local = models[kLocalGroup]) PlaceModel(local, {p, oQuaternion::Identity(), local->scale});
  if (ModelInstance* dust = models[kDustBall]) PlaceModel(dust, {p, oQuaternion::Identity(), 1.0f});
  ModelInstance* const* trio = models + kFocusMarker;
  // The three focus markers sit in consecutive slots and are placed together or not at all.
  if (frame.hasFocus && trio[0] != nullptr && trio[1] != nullptr && trio[2] != nullptr) {
    Placement placed[3];
    FocusMarkers(frame.camera, frame.focus, frame.markerScale, frame.zoom, placed);
    for (int i = 0; i < 3; ++i) PlaceModel(trio[i], placed[i]);
  }
  if (ModelInstance* marker = models[kSelectionMarker]; marker != nullptr && frame.hasSelection) {
    PlaceModel(marker, SelectionMarker(frame.camera, frame.selection, frame.galaxy, frame.markerScale));
  }
  // A target at the eye gives no direction to normalise, so the indicator keeps its last
  // placement.
  if (ModelInstance* indicator = models[kDirectionIndicator];
      indicator != nullptr && frame.hasTarget && Length3f(frame.target - p) > kSmall) {
    PlaceModel(indicator, DirectionIndicator(frame.camera, frame.target, frame.targetVisible, frame.markerScale));
  }
}

}  // namespace map_frame
