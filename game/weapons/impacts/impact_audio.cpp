/*
 * Builds event names from the struck surface, a viewpoint letter and the damage kinds, posts them
 * on an audio object held here, then reports the hit to the side it concerns. The mode and damage
 * set by Start steer PlayImpactSounds: an individual hit posts plain names, while a continuous one
 * posts begin names and queues the matching end names. started_ guards that queue, which Stop or
 * destruction posts and clears so that no end event sounds twice. Start belongs before the first
 * hit: leaving continuous mode while a sound runs would drop its end names unposted.
 */
#include "game/weapons/impacts/impact_audio.h"

#include "engine/objects/game_object.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/hardpoint_audio.h"
#include "game/interfaces/impact_receiver.h"
#include "game/interfaces/location_info.h"
#include "game/interfaces/mix_focus.h"
#include "game/interfaces/player_manager.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/surface_names.h"
#include "game/physics/physics_body_owner.h"
#include "game/weapons/impacts/impact_description.h"

ImpactAudio::ImpactAudio(IAudioService* audio, const GameObjectHandle& firingShip, const GameObjectHandle& hardpoint)
    : audio_(audio), firingShip_(firingShip), hardpoint_(hardpoint) {}

// The end events go out before StopAll, and the reference is given up last because both steps need
// the object. After Stop, started_ is false and only the release is left.
ImpactAudio::~ImpactAudio() {
  if (audioObject_ != nullptr && started_ && mode_ == kContinuous) {
    PostAll();
    audioObject_->StopAll();
  }
  started_ = false;
  pendingEndNames_.Clear();
  if (audioObject_ != nullptr) audioObject_->Release();
}

// Both conditions count: type 8 without the flag is individual, and so is type 3 with it.
ImpactAudio::Mode ImpactAudio::ModeFor(bool continuousFlag, uint32_t weaponType) {
  return continuousFlag && (weaponType == 2 || weaponType == 8) ? kContinuous : kIndividual;
}

void ImpactAudio::Start(Mode mode, const DamageParams& damage) {
  mode_ = mode;
  damage_ = damage;
}

void ImpactAudio::SetItems(const ItemHandle& weapon, const ItemHandle& munition, const ImpactWeapon& values) {
  weaponItem_ = weapon;
  munitionItem_ = munition;
  Start(ModeFor(values.continuous, values.weaponType), values.damage);
}

const char* ImpactAudio::DamageKindName(uint32_t kind) {
  return kind < kDamageKindCount ? kDamageKindDescriptor.NameOf(kind) : "UNKNOWN_VALUE";
}

// The firing side is tested first, so a local player who strikes their own ship gets 'i', not 's'.
char ImpactAudio::Letter(bool firingShipIsLocalPlayers, bool struckIsLocalPlayers) {
  if (firingShipIsLocalPlayers) return 'i';
  return struckIsLocalPlayers ? 's' : 'o';
}

void ImpactAudio::Post(const oStringA& name) {
  if (audioObject_ != nullptr) audioObject_->PostEvent(name.Text());
}

void ImpactAudio::PlayImpactSounds(oVector4 position, uint32_t surface, const PhysicsBodyOwner* struck,
                                   const SoundWeights& weights) {
  if (!firingShip_.IsLive()) return;
  // 1. The audio object: a new one per hit, or per begin of a continuous
  // sound; a sound that has begun posts nothing more until it stops.
  if (mode_ == kContinuous && started_) return;
  if (audio_ != nullptr) {
    // The old object is given up even when the new one comes back null; the hit is then silent,
    // but its reports still go out.
    IAudioObject* fresh = audio_->CreateAudioObjectInterface("impact", kAudioObjectFlags);
    if (audioObject_ != nullptr) audioObject_->Release();
    audioObject_ = fresh;
    if (audioObject_ != nullptr) audioObject_->SetPositionVectors(position);
  }
  const IImpactReceiver* receiver = struck != nullptr ? struck->Lookup<IImpactReceiver>() : nullptr;
  const bool self = receiver != nullptr && receiver->IsLocalPlayers();
  // Cleared for each new hit, so an 'o' hit or one without an audio object cannot pass an earlier
  // weight on to ReportHit.
  lastWeight_ = 0.0f;
  if (audioObject_ != nullptr) {
    // 2. The letter.
    const IShipControl* control = firingShip_.GetLiveInterface<IShipControl>();
    const char letter = Letter(control != nullptr && control->IsPilotedByLocalPlayer(), self);
    const bool player = letter != 'o';
    const char* surfaceName = SurfaceTypeName(surface);
    // 3. The surface events.
    if (mode_ == kIndividual) {
      Post(oStringA::FromFormat("%s_%c_Impact", surfaceName, letter));
    } else {
      Post(oStringA::FromFormat("%s_b%c_Impact", surfaceName, letter));
      // The end name is fixed with the begin name, so the pair still matches if the beam has moved
      // to another surface by the time it stops.
      pendingEndNames_.Append(oStringA::FromFormat("%s_e%c_Impact", surfaceName, letter));
    }
    // 4. The damage-kind events.
    if (player) {
      for (uint32_t k = 0; k < kDamageKindCount; ++k) {
        // A multiplier of 0.5, an amount of 40 and an offset of -5 give 15, which sounds. A
        // negative weight posts nothing but still lowers the sum.
        const float w = weights.multipliers[k] * damage_.amounts[k] + weights.offsets[k];
        lastWeight_ += w;
        if (!(w > 0.0f)) continue;
        if (mode_ == kIndividual) {
          Post(oStringA::FromFormat("%s_%c_Impact", DamageKindName(k), letter));
        } else {
          Post(oStringA::FromFormat("%s_b%c_Impact", DamageKindName(k), letter));
          pendingEndNames_.Append(oStringA::FromFormat("%s_e%c_Impact", DamageKindName(k), letter));
        }
      }
    }
  }
  // 5. Hit reports.
  ReportHit(struck, self);
  // Set even without an audio object, so a continuous hit is reported once per begin and not on
  // every pass.
  started_ = true;
}

// A local player hitting their own ship, or a hit between two other ships, matches neither branch
// and is not reported.
void ImpactAudio::ReportHit(const PhysicsBodyOwner* struck, bool self) {
  const IShipControl* control = firingShip_.GetLiveInterface<IShipControl>();
  if (control == nullptr) return;
  const bool playerFires = control->IsPilotedByLocalPlayer();
  if (playerFires && !self) {
    const IGameObject* object = struck != nullptr ? struck->Lookup<IGameObject>() : nullptr;
    if (object == nullptr) return;
    GameObjectHandle handle;
    object->GetHandle(handle);
    if (conditions_ != nullptr) {
      // The ship the struck object belongs to: itself or its nearest
      // ancestor with a ship control (the tree has no cycles; the bound
      // only guards a broken one).
      GameObjectHandle ship = handle;
      // The climb starts at the struck object itself. If it ends on an unset handle no ship is
      // reported, though the hardpoint's mix can still receive the struck object.
      for (int depth = 0; ship.IsSet() && ship.GetInterfacePlain<IShipControl>() == nullptr && depth < 1024; ++depth) {
        ship = GameObject::ParentHandleOf(ship);
      }
      if (ship.IsSet()) {
        conditions_->ReportPlayerHit(ship);
        if (IMixFocus* focus = ship.GetLiveInterface<IMixFocus>()) focus->StartPulseB();
      }
    }
    if (lastWeight_ > 0.0f) {
      if (IHardpointImpactMix* mix = hardpoint_.GetLiveInterface<IHardpointImpactMix>()) mix->SetStruckObject(handle);
    }
  } else if (!playerFires && self) {
    if (conditions_ != nullptr) conditions_->ReportAttacker(firingShip_);
    if (players_ != nullptr) {
      const GameObjectHandle playerShip = players_->GetLocalPlayerShip();
      if (IShipAudio* shipAudio = playerShip.GetLiveInterface<IShipAudio>()) shipAudio->SetAttacker(firingShip_);
    }
    if (IMixFocus* focus = firingShip_.GetLiveInterface<IMixFocus>()) focus->StartPulseA();
  }
}

// Repeated calls do nothing more, since the first clears both the flag and the queue. The audio
// object is kept until the next begin replaces it or destruction releases it.
void ImpactAudio::Stop() {
  if (started_ && mode_ == kContinuous) PostAll();
  pendingEndNames_.Clear();
  started_ = false;
}

// Leaves the queue filled; the callers clear it.
void ImpactAudio::PostAll() {
  for (const oStringA& name : pendingEndNames_) Post(name);
}
