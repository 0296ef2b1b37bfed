// The services the crime and law code talks to around a ship: the AI's
// offence notice, the location's law registry with its watchers and
// responders, the no-fire zone of a station, the station interior test and
// the station comms (declared here with the operations the law uses; their
// owners extend them). Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/crime_type.h"
#include "src/core/maths/vector.h"
#include "src/core/text/string.h"

// The AI is told of an offence of its ship: the kind, the victim and the
// ship's bounty in the jurisdiction now.
class IAICrimeListener {
 public:
  static constexpr const char* kInterfaceName = "IAICrimeListener";
  virtual void OnOffence(int32_t type, const GameObjectHandle& victim, uint32_t bounty) = 0;

 protected:
  ~IAICrimeListener() = default;
};

// The location's registry of crime watchers and responders.
class ILawRegistry {
 public:
  static constexpr const char* kInterfaceName = "ILawRegistry";
  virtual void AddWatcher(const GameObjectHandle& watcher) = 0;
  virtual void RemoveWatcher(const GameObjectHandle& watcher) = 0;
  virtual void AddResponder(const GameObjectHandle& responder) = 0;
  virtual void RemoveResponder(const GameObjectHandle& responder) = 0;
  // Some watcher going live or later notices the offence.
  virtual bool IsCrimeWatched(int32_t type, const GameObjectHandle& offender) const = 0;
  // Tells every responder going live or later.
  virtual void NotifyResponders(int32_t type, const GameObjectHandle& offender) = 0;

 protected:
  ~ILawRegistry() = default;
};

// A station (or any object) keeping a sphere in which firing and dumping
// are offences.
class INoFireZone {
 public:
  static constexpr const char* kInterfaceName = "INoFireZone";
  // The radius in metres, then three zeros.
  virtual oVector4 GetRadius() const = 0;

 protected:
  ~INoFireZone() = default;
};

// Whether the ship is inside a station (its strict no-fire zone), and
// whether the zone messages are held back there.
class IStationInterior {
 public:
  static constexpr const char* kInterfaceName = "IStationInterior";
  virtual bool IsInStrictNoFireZone() const = 0;
  virtual bool SuppressesZoneMessages() const = 0;

 protected:
  ~IStationInterior() = default;
};

// A station's or ship's communication messages: (sender, kind, text,
// subject), shown or delivered by the comms.
class IStationComms {
 public:
  static constexpr const char* kInterfaceName = "IStationComms";
  virtual void SendMessage(const GameObjectHandle& sender, int32_t kind, const oStringA& text,
                           const GameObjectHandle& subject) = 0;
  virtual void SendNotice(const GameObjectHandle& sender, int32_t kind, const oStringA& text,
                          const GameObjectHandle& subject) = 0;

 protected:
  ~IStationComms() = default;
};

// What the AI's target memory says of an object (nonzero and not -1: it
// is a known target of a commander's ship).
class IAITargetRecord {
 public:
  static constexpr const char* kInterfaceName = "IAITargetRecord";
  virtual int32_t GetTargetRecord(const GameObjectHandle& object) const = 0;

 protected:
  ~IAITargetRecord() = default;
};

// The scan level of an object (kind 1: its warrant scan; 3 or more lets a
// destruction pay the victim's total bounty).
class IKillWarrantState {
 public:
  static constexpr const char* kInterfaceName = "IKillWarrantState";
  virtual int32_t GetScanLevel(int32_t kind, const GameObjectHandle& object, int32_t flag) const = 0;

 protected:
  ~IKillWarrantState() = default;
};

// Whether an observer has seen every bounty of this ship (kind 1).
class IWarrantScanResults {
 public:
  static constexpr const char* kInterfaceName = "IWarrantScanResults";
  virtual bool HasScanned(const GameObjectHandle& observer, int32_t kind) const = 0;

 protected:
  ~IWarrantScanResults() = default;
};

// A crime watcher: notices some kinds of offence by offenders it sees.
class ICrimeWatcher {
 public:
  static constexpr const char* kInterfaceName = "ICrimeWatcher";
  virtual bool WatchesCrime(int32_t type, const GameObjectHandle& offender) const = 0;
  virtual void AddWatchedCrime(int32_t type) = 0;

 protected:
  ~ICrimeWatcher() = default;
};

// One answer of a crime responder: the kind, whether to attack the
// offender, and the message to send (may be empty).
struct CrimeResponseEntry {
  int32_t type = 0;
  uint32_t attack = 0;
  oStringA message;
};

// A crime responder: told of offences in its location.
class ICrimeResponder {
 public:
  static constexpr const char* kInterfaceName = "ICrimeResponder";
  virtual void OnCrime(int32_t type, const GameObjectHandle& offender) = 0;
  virtual void Engage(const GameObjectHandle& target) { (void)target; }
  virtual void Disengage(const GameObjectHandle& target) { (void)target; }
  virtual void AddResponse(const CrimeResponseEntry& entry) { (void)entry; }

 protected:
  ~ICrimeResponder() = default;
};

// The turrets of a station or the weapons of a ship: their count and each
// one's target, and what the AI's fire styles read and set of each: the
// handle of its weapon's game object (whose IModuleActivation trigger takes
// the firing flag), its state (2 and 4 let it fire), its tracking fraction
// (0-1) and the spread of its next shots.
class ITurretGroup {
 public:
  static constexpr const char* kInterfaceName = "ITurretGroup";
  virtual uint32_t GetTurretCount() const = 0;
  // False when the turret of that index does not exist.
  virtual bool HasTurret(uint32_t index) const = 0;
  virtual GameObjectHandle GetTurretTarget(uint32_t index) const = 0;
  virtual void SetTurretTarget(uint32_t index, const GameObjectHandle& target) = 0;
  // Empty when the entry has no weapon object.
  virtual GameObjectHandle GetWeaponObject(uint32_t index) const {
    (void)index;
    return GameObjectHandle();
  }
  virtual int32_t GetWeaponState(uint32_t index) const {
    (void)index;
    return 0;
  }
  virtual float GetTrackingFraction(uint32_t index) const {
    (void)index;
    return 0.0f;
  }
  // The next shots leave turned about the weapon's forward axis by
  // `direction` and tilted off it by `angle` (radians).
  virtual void SetSpread(uint32_t index, float direction, float angle) {
    (void)index;
    (void)direction;
    (void)angle;
  }

 protected:
  ~ITurretGroup() = default;
};

// Told each time a capital ship's objective has been destroyed.
class ICapitalShipObjectiveListener {
 public:
  virtual void OnObjectiveDestroyed() = 0;

 protected:
  ~ICapitalShipObjectiveListener() = default;
};

// A capital ship's record of who fought it: whether the character took
// part in the fight against it; and the listeners told of its objectives'
// destruction (the capital ship's own issue announces them).
class ICapitalShipObjectives {
 public:
  static constexpr const char* kInterfaceName = "ICapitalShipObjectives";
  virtual bool HasParticipated(const GameObjectHandle& character) const = 0;
  virtual void AddObjectiveListener(ICapitalShipObjectiveListener* listener) { (void)listener; }
  virtual void RemoveObjectiveListener(ICapitalShipObjectiveListener* listener) { (void)listener; }

 protected:
  ~ICapitalShipObjectives() = default;
};
