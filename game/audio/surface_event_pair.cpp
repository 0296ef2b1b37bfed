/*
 * Builds and releases the two sound events of a physics surface, with the pair owning one
 * reference to each.
 */
#include "game/audio/surface_event_pair.h"

#include "game/audio/audio_component.h"
#include "game/interfaces/surface_names.h"

namespace {

AudioEvent* Replace(AudioEvent* old, AudioEvent* made) {
  // The new event gets its reference before the old one loses its own; the old one is null on a
  // first build.
  made->AddRef();
  if (old != nullptr) old->Release();
  return made;
}

}  // namespace

SurfaceEventPair::~SurfaceEventPair() {
  if (collision != nullptr) collision->Release();
  if (friction != nullptr) friction->Release();
}

void MakeSurfaceEventPair(SurfaceEventPair& pair, AudioObject* object, bool self) {
  const oStringA name(SurfaceTypeName(pair.surface));
  constexpr uint32_t kFlags = AudioEvent::kSelfLetter | AudioEvent::kLatched;
  pair.collision = Replace(pair.collision, new AudioEvent(object, name, oStringA("Collision"), self, kFlags));
  pair.friction = Replace(pair.friction, new AudioEvent(object, name, oStringA("Friction"), self, kFlags));
}
