/*
 * Requests named particle effects at the current frame and files decals in a target's own space.
 * The spawn methods check the effect service and the name, then Create scales and places the
 * effect and, on request, holds and attaches it. The player variant bypasses Create, so its effect
 * is neither scaled, held nor attached. Effects are returned without the active flag, which the
 * caller adds through Activate.
 */
#include "game/weapons/impacts/impact_helper.h"

#include "engine/physics/physics_surfaces_database.h"
#include "game/interfaces/damage_decals.h"
#include "game/interfaces/ship_services.h"
#include "game/interfaces/surface_names.h"
#include "game/interfaces/vfx_container.h"
#include "game/weapons/impacts/impact_frames.h"
#include "src/core/text/string.h"

ImpactHelper::ImpactHelper(const oPhysics::PhysicsSurfacesDatabase* surfaces, IParticleEffects* effects,
                           IVfxContainer* containers, uint32_t surfaceId)
    : surface(surfaceId), surfaces_(surfaces), effects_(effects), containers_(containers) {}

SceneParticleEffectRef ImpactHelper::Create(const char* name, float scale, bool persistent,
                                            const EffectAttachDescription* attach, uint32_t heldWord,
                                            bool holdSurface) {
  // effects_ is used unchecked here, so both callers test it first.
  SceneParticleEffectRef effect = effects_->CreateNamedEffect(name, kRequester, frame);
  if (effect == nullptr) return nullptr;
  effect->SetScale(scale);
  effect->OrFlags(kScaledFlag);
  effect->SetTransform(frame);
  effect->OrFlags(kPlacedFlags);
  if (persistent) {
    heldEffect_ = effect;
    // Without holdSurface the held group and type keep their earlier values: after a persistent
    // SpawnEffect they still describe the last persistent surface effect.
    if (holdSurface) {
      heldGroup_ = static_cast<uint16_t>(SurfaceIds::Group(heldWord));
      heldType_ = static_cast<uint16_t>(SurfaceIds::Type(heldWord));
    }
  }
  if (containers_ != nullptr && attach != nullptr) {
    const int32_t container = containers_->FindContainer(attach->words[0], attach->words[1], this);
    // A negative index leaves the effect unattached, but it is still returned.
    if (container >= 0) containers_->AttachEffect(container, effect, frame, attach->target);
  }
  return effect;
}

SceneParticleEffectRef ImpactHelper::SpawnSurfaceEffect(float scale, const char* baseName, bool persistent,
                                                        const EffectAttachDescription* attach) {
  const oPhysics::PhysicsSurface* entry = oPhysics::PhysicsSurfacesDatabase::Find(surfaces_, surface);
  // A surface without an entry falls back to the bare name, drops the attachment and leaves
  // spawned untouched.
  if (entry == nullptr) return SpawnEffect(scale, baseName, persistent, nullptr);
  if (effects_ == nullptr || baseName == nullptr) return nullptr;
  // Base name Hit with entry name Ice gives Hit_Ice; an empty entry name gives Hit, with no
  // trailing underscore.
  const oStringA name =
      entry->name[0] != '\0' ? oStringA::FromFormat("%s_%s", baseName, entry->name) : oStringA(baseName);
  SceneParticleEffectRef effect = Create(name.Text(), scale, persistent, attach, entry->materialWord, true);
  // Set even when Create returned null, so it records the attempt and not a live effect.
  spawned = true;
  return effect;
}

SceneParticleEffectRef ImpactHelper::SpawnEffect(float scale, const char* baseName, bool persistent,
                                                 const EffectAttachDescription* attach) {
  if (effects_ == nullptr || baseName == nullptr) return nullptr;
  return Create(baseName, scale, persistent, attach, 0, false);
}

SceneParticleEffectRef ImpactHelper::SpawnPlayerEffect(const char* baseName) {
  if (effects_ == nullptr || baseName == nullptr) return nullptr;
  const oPhysics::PhysicsSurface* entry = oPhysics::PhysicsSurfacesDatabase::Find(surfaces_, surface);
  const oStringA name = entry != nullptr ? oStringA::FromFormat("%s_%s_Player", baseName, entry->name)
                                         : oStringA::FromFormat("%s_Player", baseName);
  if (!effects_->HasEffect(name.Text())) return nullptr;
  SceneParticleEffectRef effect = effects_->CreateNamedEffect(name.Text(), kRequester, frame);
  if (effect == nullptr) return nullptr;
  effect->SetTransform(frame);
  effect->OrFlags(kPlacedFlags);
  return effect;
}

void ImpactHelper::Activate(const SceneParticleEffectRef& effect) {
  if (effect == nullptr) return;
  effect->SetActive(1);
  effect->OrFlags(kActiveFlag);
}

void ImpactHelper::AttachDecal(DamageDecalOwner* target, bool enabled, bool oneShot) const {
  if (target == nullptr || decals_ == nullptr || !enabled || oneShot) return;
  oMatrix44 world = oMatrix44::Identity();
  target->GetDecalTransform(&world);
  const oMatrix44 toLocal = world.Inverse();
  // The position takes the inverse's translation and the axes do not: for an unrotated target at
  // (10, 0, 0), a hit at (12, 0, 0) becomes (2, 0, 0) while the axes keep their values.
  const oVector4 position = impact_frames::Point(toLocal.TransformPoint(frame.translation));
  const oVector4 y = impact_frames::Direction(toLocal.TransformVector(frame.rows[1]));
  const oVector4 z = impact_frames::Direction(toLocal.TransformVector(frame.rows[2]));
  decals_->AddSingleDamageDecal(position, y, z, target);
}
