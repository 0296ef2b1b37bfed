// SurfaceEventPair: the latched collision and friction events of one
// physics surface on an audio object. Their names are the surface's sound
// name (SurfaceTypeName), "_b" or "_e", "s" or "o", "_" and "Collision" or
// "Friction". Game thread.
#pragma once

#include <cstdint>

class AudioEvent;
class AudioObject;

struct SurfaceEventPair {
  SurfaceEventPair() = default;
  // Releases both events.
  ~SurfaceEventPair();
  SurfaceEventPair(const SurfaceEventPair&) = delete;
  SurfaceEventPair& operator=(const SurfaceEventPair&) = delete;

  uint32_t surface = 0;
  AudioEvent* collision = nullptr;
  AudioEvent* friction = nullptr;
};

// Makes the pair's two events for its surface on the object (flags 0x06),
// releasing the ones it held.
void MakeSurfaceEventPair(SurfaceEventPair& pair, AudioObject* object, bool self);
