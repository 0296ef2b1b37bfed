// ImpactHelper: the part of every impact that turns a hit into a visual
// effect. It holds the frame of the next effect (the accepted contact's),
// the struck surface and the effect services; the effect's name joins the
// weapon's base name and the surface's effect suffix from the surfaces
// database ("%s_%s"; the base name alone without an entry), so one weapon
// shows different effects on hulls, shields, rock or ice. Effects are
// requested under the name "ImpactHelper".
//
// Callers activate every effect they are handed (Activate) and drop their
// reference. A mining beam also leaves decals on what it mines
// (AttachDecal). Game thread (its impact's passes).
#pragma once

#include <cstdint>

#include "game/interfaces/scene_effects.h"
#include "src/core/maths/matrix.h"

class DamageDecalOwner;
class IDamageDecals;
class IParticleEffects;
class IVfxContainer;
struct EffectAttachDescription;

namespace oPhysics {
class PhysicsSurfacesDatabase;
}

class ImpactHelper {
 public:
  static constexpr const char* kRequester = "ImpactHelper";
  // Flag bits of a spawned effect.
  static constexpr uint32_t kScaledFlag = 8;
  static constexpr uint32_t kPlacedFlags = 3;
  static constexpr uint32_t kActiveFlag = 128;

  ImpactHelper(const oPhysics::PhysicsSurfacesDatabase* surfaces, IParticleEffects* effects, IVfxContainer* containers,
               uint32_t surface);

  // The entry of `surface` names the suffix; a persistent effect is held
  // (replacing, not stopping, the one held before).
  SceneParticleEffectRef SpawnSurfaceEffect(float scale, const char* baseName, bool persistent,
                                            const EffectAttachDescription* attach);
  // The base name unchanged; does not mark the helper spawned.
  SceneParticleEffectRef SpawnEffect(float scale, const char* baseName, bool persistent,
                                     const EffectAttachDescription* attach);
  // "<base>_<suffix>_Player" (or "<base>_Player"), only when the factory
  // knows that name; unscaled and not held.
  SceneParticleEffectRef SpawnPlayerEffect(const char* baseName);
  static void Activate(const SceneParticleEffectRef& effect);
  // A decal at `frame` (its position, Y and Z axes turned into the
  // target's own space by the inverse of the target's transform) filed with
  // the decal service; nothing for no target or service, when not enabled
  // or for a one-shot hit.
  void AttachDecal(DamageDecalOwner* target, bool enabled, bool oneShot) const;
  void SetDecals(IDamageDecals* decals) { decals_ = decals; }

  oMatrix44 frame = oMatrix44::Identity();
  uint32_t surface;
  bool spawned = false;
  const SceneParticleEffectRef& HeldEffect() const { return heldEffect_; }
  uint16_t HeldGroup() const { return heldGroup_; }
  uint16_t HeldType() const { return heldType_; }
  void ReleaseHeld() { heldEffect_.reset(); }

 private:
  SceneParticleEffectRef Create(const char* name, float scale, bool persistent, const EffectAttachDescription* attach,
                                uint32_t heldWord, bool holdSurface);

  const oPhysics::PhysicsSurfacesDatabase* surfaces_;
  IParticleEffects* effects_;
  IVfxContainer* containers_;
  IDamageDecals* decals_ = nullptr;
  SceneParticleEffectRef heldEffect_;
  uint16_t heldGroup_ = 0;
  uint16_t heldType_ = 0;
};
