/*
 * Connects a launched effect to a location particle: ParticleDriverConstructor creates and places
 * the handle, and MakeLink wraps it in a ParticleElementLink. The link reads colour, scales and
 * finished state through Element, which caches the emitter found by name, while SetTransform and
 * Stop act on the handle directly. Construct has to run before MakeLink, which returns null while
 * there is no handle.
 */
#include "game/effects/particle_target_link.h"

#include <cstring>

#include "engine/particles/particle_effect_instance.h"
#include "game/particles/location_particles.h"
#include "src/core/memory/resource_arena.h"

ParticleElementLink::ParticleElementLink(LocationParticle* handle, const char* elementName)
    : handle_(handle), name_(elementName != nullptr ? elementName : "") {}

const EmitterState* ParticleElementLink::Element() const {
  LocationParticle* h = handle_.Get();
  ParticleEffectInstance* instance = h != nullptr ? h->instance : nullptr;
  const bool rebuilding = h != nullptr && (h->PendingBits() & LocationParticle::kRestart) != 0;
  // The cached emitter belongs to one instance, so a missing instance, a pending restart or a
  // changed creation count drops it before it is handed out. A failed search leaves null here, so
  // the next call searches again.
  if (cached_ != nullptr && instance != nullptr && !rebuilding && h->instancesCreated == generation_) return cached_;
  cached_ = nullptr;
  if (instance == nullptr || rebuilding) return nullptr;
  cached_ = instance->FindEmitter(name_.Text());
  generation_ = h->instancesCreated;
  return cached_;
}

uint32_t ParticleElementLink::Colour() const {
  const EmitterState* e = Element();
  if (e == nullptr) return 0;
  const uint8_t* c = e->key.colour;
  // The fourth byte goes on top: {0x11, 0x22, 0x33, 0x44} packs to 0x44112233.
  return (uint32_t{c[3]} << 24) | (uint32_t{c[0]} << 16) | (uint32_t{c[1]} << 8) | uint32_t{c[2]};
}

oVector4 ParticleElementLink::ScaleA() const {
  const EmitterState* e = Element();
  return e != nullptr ? oVector4(e->key.unusedVector[0] / 100.0f, 0, 0, 0) : oVector4::Zero();
}

oVector4 ParticleElementLink::ScaleB() const {
  const EmitterState* e = Element();
  return e != nullptr ? oVector4(e->key.unusedVector[1] / 100.0f, 0, 0, 0) : oVector4::Zero();
}

void ParticleElementLink::SetTransform(const oMatrix44& m) {
  if (LocationParticle* h = handle_.Get()) h->SetTransform(m);
}

bool ParticleElementLink::IsFinished() const {
  const EmitterState* e = Element();
  return e != nullptr && e->timing == EmitterTiming::kFinished && e->liveCount == 0;
}

void ParticleElementLink::Stop() {
  if (LocationParticle* h = handle_.Get()) h->SetEmitting(false);
}

void ParticleDriverConstructor::Construct(const oVector4& velocity, const oMatrix44& matrix) {
  if (definition == nullptr || particles == nullptr) return;
  const ResourceArena* arena = ResourceArena::Get();
  // A slot of 0 means no name. Without effect text the method returns with handle and elementName
  // as they were; without element text only the name becomes empty.
  const char* effect = arena != nullptr && definition[0] != 0 ? arena->TextAt(definition[0], 256) : nullptr;
  const char* element = arena != nullptr && definition[1] != 0 ? arena->TextAt(definition[1], 256) : nullptr;
  if (effect == nullptr) return;
  handle = LocationParticleRef::Adopt(particles->CreateHandle(effect, "ParticleDriverConstructor"));
  if (LocationParticle* h = handle.Get()) {
    h->SetTransformAndVelocity(matrix, velocity);
    h->SetEmitting(true);
  }
  elementName = oStringA(element != nullptr ? element : "");
}

EffectTargetLink* ParticleDriverConstructor::MakeLink() const {
  return handle ? new ParticleElementLink(handle.Get(), elementName.Text()) : nullptr;
}
