#include "game/effects/star_trail_system.h"

#include <algorithm>
#include <cstring>
#include <new>

StarTrailEffectRef* StarTrailSystem::CreateEffect(const char* name, uint32_t) {
  auto* ref = new (std::nothrow) StarTrailEffectRef;
  if (ref != nullptr && name != nullptr) ref->effect.name = name;
  return ref;
}

void StarTrailSystem::SetEffectValues(StarTrailEffectRef* ref, const StarTrailEffectValues& v) {
  if (ref == nullptr) return;
  StarTrailEffect& e = ref->effect;
  std::memcpy(e.transform, v.transform, sizeof(e.transform));
  e.size = v.size;
  e.widthDivisor = v.widthDivisor;
  std::memcpy(e.colour, v.colour, sizeof(e.colour));
  e.mainColourScale = v.mainColourScale;
  e.scrollingBackgroundColourScale = v.scrollingBackgroundColourScale;
  e.scrollingBackgroundSpeed = v.scrollingBackgroundSpeed;
  e.scrollingBackgroundWidth = v.scrollingBackgroundWidth;
  e.distortion = v.distortion;
  e.distortionSpeed = v.distortionSpeed;
  e.distortionTileRate = v.distortionTileRate;
  std::memcpy(e.distortionCoefficients, v.distortionCoefficients, sizeof(e.distortionCoefficients));
  e.fadeInRate = v.fadeInRate;
  e.fadeOutStart = v.fadeOutStart;
  e.fadeOutLength = v.fadeOutLength;
  e.windowLimit = v.windowLimit;
  e.windowReference = v.windowReference;
  e.minimumIntensity = v.minimumIntensity;
  e.windowEdge = v.windowEdge;
  e.innerTrailBaseColourScale = v.innerTrailBaseColourScale;
  e.innerTrailIntensity = v.innerTrailIntensity;
  e.innerTrailColourEdgeFadeOff = v.innerTrailColourEdgeFadeOff;
  e.softClipScale = v.softClipScale;
}

void StarTrailSystem::DestroyEffect(StarTrailEffectRef* ref) { delete ref; }

StarTrailHandle* StarTrailSystem::AddTrail(StarTrailEffectRef* ref, float randomOffset, float randomScale) {
  if (ref == nullptr || fragments_ == nullptr) return nullptr;
  auto* handle = new (std::nothrow) StarTrailHandle;
  if (handle == nullptr) return nullptr;
  handle->trail.randomOffset = randomOffset;
  handle->trail.randomScale = randomScale;
  handle->handle.trail = fragments_->RegisterTrail(&ref->effect, &handle->path, &handle->trail, &handle->geometry);
  handle->handle.row = 0;
  if (renderer_ != nullptr) renderer_->AddHandle(&handle->handle);
  live_.push_back(handle);
  return handle;
}

void StarTrailSystem::InitialiseTrail(StarTrailHandle* handle, const oVector4 points[5]) {
  if (handle == nullptr) return;
  StarGlowTrail& t = handle->trail;
  points[0].Store(t.start);
  points[1].Store(t.end);
  for (int i = 0; i < 3; ++i) points[2 + i].Store(t.middle[i]);
}

void StarTrailSystem::SetTrailValues(StarTrailHandle* handle, const StarTrailValues& v) {
  if (handle == nullptr) return;
  StarGlowTrail& t = handle->trail;
  t.margin = v.margin;
  t.pathWidthFactor = v.pathWidthFactor;
  t.widthScale = v.widthScale;
  t.endWidth = v.endWidth;
  t.middleWidth = v.middleWidth;
  t.phase = v.phase;
}

void StarTrailSystem::RemoveTrail(StarTrailHandle* handle) {
  if (handle == nullptr) return;
  if (renderer_ != nullptr) renderer_->RemoveHandle(&handle->handle);
  if (fragments_ != nullptr && handle->handle.trail != nullptr) fragments_->UnregisterTrail(handle->handle.trail);
  live_.erase(std::remove(live_.begin(), live_.end(), handle), live_.end());
  delete handle;
}

void StarTrailSystem::SetFragments(TrailFragmentRenderer* fragments) {
  if (fragments == fragments_) return;
  // The old fragment renderer may be gone already: its registrations are
  // only forgotten.
  for (StarTrailHandle* handle : live_) {
    if (renderer_ != nullptr) renderer_->RemoveHandle(&handle->handle);
    handle->handle.trail = nullptr;
  }
  fragments_ = fragments;
}
