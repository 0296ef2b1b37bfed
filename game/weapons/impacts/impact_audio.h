// ImpactAudio: the sound part of every impact. When an impact accepts a
// contact it posts sound events named after the struck surface, the local
// player's point of view and the kinds of damage the weapon deals:
//   letter   "i" the firing ship is the local player's, "s" the struck
//            object is, "o" neither;
//   surface  individual: <surface>_<L>_Impact; continuous: <surface>_b<L>_
//            Impact now and <surface>_e<L>_Impact when the sound stops;
//   kinds    only for "i" and "s": for each damage kind whose weight
//            (multiplier x amount + offset) is positive, <kind>_<L>_Impact
//            (individual) or the _b/_e pair (continuous).
// Hit reports: when the local player's ship struck another object, the ship
// it belongs to is reported to the audio conditions and its mix focus
// (pulse B), and the hardpoint's impact mix hears of the struck object when
// the hit's sound weight is positive; when another ship struck the local
// player's, the attacker is reported to the audio conditions, to the local
// player's ship audio and to the attacker's mix focus (pulse A).
//
// A continuous sound begins once (its later hits post nothing new) and its
// end events are posted exactly once, at Stop or at destruction. Nothing
// sounds while the firing ship is not live. The sound holds the weapon and
// munition items it came from, so their data stays loaded while it lives.
// Destruction while a continuous sound runs posts its end events and stops
// everything on the audio object; an individual hit's sound runs out.
//
// Game thread (the impacts' contact passes).
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/damage_info.h"
#include "game/interfaces/item_database.h"
#include "src/core/containers/array.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

class IAudioConditions;
class IAudioObject;
class IAudioService;
class IPlayerManager;
class PhysicsBodyOwner;
struct ImpactWeapon;

class ImpactAudio {
 public:
  enum Mode : uint32_t { kIndividual = 0, kContinuous = 1 };
  // The multipliers and offsets of the six damage kinds' sound weights.
  struct SoundWeights {
    float multipliers[kDamageKindCount] = {0, 0, 0, 0, 0, 0};
    float offsets[kDamageKindCount] = {0, 0, 0, 0, 0, 0};
  };
  static constexpr uint32_t kAudioObjectFlags = 120;

  // Handle A is the firing ship, handle B the hardpoint.
  ImpactAudio(IAudioService* audio, const GameObjectHandle& firingShip, const GameObjectHandle& hardpoint);
  ~ImpactAudio();
  ImpactAudio(const ImpactAudio&) = delete;
  ImpactAudio& operator=(const ImpactAudio&) = delete;

  // Continuous when the weapon's continuous flag is set and its type is 2 or
  // 8; individual otherwise.
  static Mode ModeFor(bool continuousFlag, uint32_t weaponType);
  // The audio condition context and the player manager (either may be
  // null: those reports are left out).
  void SetReports(IAudioConditions* conditions, const IPlayerManager* players) {
    conditions_ = conditions;
    players_ = players;
  }
  // Sets the mode and the weapon's damage parameters (defaults without a
  // weapon).
  void Start(Mode mode, const DamageParams& damage);
  // Holds the weapon item and the munition item given with it, and starts
  // with the mode and damage parameters of `values`, what ReadImpactWeapon
  // read of the weapon item (its defaults, individual, for an item without
  // a weapon record).
  void SetItems(const ItemHandle& weapon, const ItemHandle& munition, const ImpactWeapon& values);
  const DamageParams& GetDamageParams() const { return damage_; }

  // "Kinetic" ... "Chemical", "UNKNOWN_VALUE" beyond.
  static const char* DamageKindName(uint32_t kind);
  // 'i', 's' or 'o'.
  static char Letter(bool firingShipIsLocalPlayers, bool struckIsLocalPlayers);

  // The sounds of an accepted contact on `surface` at `position`; `struck`
  // is the struck object (null for static geometry).
  void PlayImpactSounds(oVector4 position, uint32_t surface, const PhysicsBodyOwner* struck,
                        const SoundWeights& weights);
  // The end of a pass without an accepted contact: a continuous sound that
  // has begun posts its end events, once.
  void Stop();
  // Posts every pending end name on the audio object, in order (nothing
  // without one).
  void PostAll();

  Mode GetMode() const { return mode_; }
  bool Started() const { return started_; }
  const oArray<oStringA>& PendingEndNames() const { return pendingEndNames_; }
  // The last hit's sound weight (the sum of the six kinds' weights).
  float LastSoundWeight() const { return lastWeight_; }

 private:
  void Post(const oStringA& name);
  void ReportHit(const PhysicsBodyOwner* struck, bool self);

  IAudioService* audio_;
  IAudioConditions* conditions_ = nullptr;
  const IPlayerManager* players_ = nullptr;
  GameObjectHandle firingShip_;
  GameObjectHandle hardpoint_;
  ItemHandle weaponItem_;
  ItemHandle munitionItem_;
  Mode mode_ = kIndividual;
  DamageParams damage_;
  IAudioObject* audioObject_ = nullptr;
  bool started_ = false;
  oArray<oStringA> pendingEndNames_;
  float lastWeight_ = 0.0f;
};
