// The ship's sensor contacts as other components see them:
//   ContactKind      what the location's spatial index says an item is;
//   ContactCategory  how a contact is shown (the radar's colour index);
//   RadarContact     the value kept per detected object: signal, distance,
//                    relation, kind and the contact cycle that wrote it;
//   relations        faction standings (above 80 allied, above 25
//                    friendly, at most -25 unfriendly, at most -80 hostile)
//                    with two values of the sensors' own: -100 forced
//                    hostile and the largest finite float, unresolved;
//   RadarContactMap  contacts by object handle (the sensors' buffers and the
//                    contact list's maps); its nodes come from the heap or,
//                    once the map is pointed at one while empty, from a
//                    shared node pool (the contact list's four maps);
//   SensorContactCounts  how many contacts each of the list's four maps
//                    holds;
//   ISensorContacts  the ship's contact list (the copy ship of a transition
//                    shows the one sensor value of the real ship).
// Values only; the contacts component owns the maps and runs on the game
// thread.
#pragma once

#include <cfloat>
#include <cstddef>
#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/containers/hash_map.h"
#include "src/core/maths/vector.h"

struct oMatrix44;

class IGroupController;
struct RadarSettings;

enum class ContactKind : uint8_t { kShip = 0, kMissile = 1, kDrone = 2, kOther = 3 };

enum class ContactCategory : int32_t {
  kHostileShip = 0,
  kNeutralShip = 1,  // neutral or unfriendly
  kFriendlyShip = 2,
  kAlliedShip = 3,
  kUnresolvedShip = 4,
  kWeapon = 5,        // missile or drone
  kJammedWeapon = 6,  // inside the jamming radius while the radar is jammed
  kOtherContact = 10,
};

namespace contact_relation {
// No relation yet (a ship not fully resolved, an unknown kind).
constexpr float kUnresolved = FLT_MAX;
constexpr float kForcedHostile = -100.0f;
// The standing of factions the relation table does not hold.
constexpr float kDefault = 0.0f;
constexpr float kHostile = -80.0f;     // at most
constexpr float kUnfriendly = -25.0f;  // at most
constexpr float kFriendly = 25.0f;     // above
constexpr float kAllied = 80.0f;       // above
}  // namespace contact_relation

// "Hostile" always means a relation of at most -80.
constexpr bool IsHostileRelation(float relation) { return relation <= contact_relation::kHostile; }

struct RadarContact {
  float signal = 0.0f;    // 0..1 after the sensor's threshold; 1 fully resolved
  float distance = 0.0f;  // metres from the own ship when detected
  float relation = contact_relation::kUnresolved;
  ContactKind kind = ContactKind::kShip;
  uint8_t generation = 0;  // the contact cycle that last wrote it (0 or 1)
};

// Contact maps are keyed by object handle.
struct ContactHandleTraits {
  static uint32_t Hash(const GameObjectHandle& handle) {
    const uint64_t address = reinterpret_cast<uintptr_t>(handle.Record());
    return HashUInt32(static_cast<uint32_t>(address ^ (address >> 32)));
  }
  static bool Equal(const GameObjectHandle& a, const GameObjectHandle& b) { return a == b; }
};

// A source of contact map nodes of one size; Take answers null when it has
// none left (the map then lists nothing more).
class IContactNodePool {
 public:
  virtual void* Take(size_t bytes) = 0;
  virtual void Give(void* node) = 0;

 protected:
  ~IContactNodePool() = default;
};

// The contact maps' node source: the pool when one is set, else the heap.
// The pool is set only while the map holds no node, so every node goes back
// where it came from.
struct ContactNodeSource {
  IContactNodePool* pool = nullptr;
  void* Alloc(size_t bytes) { return pool != nullptr ? pool->Take(bytes) : oHashHeapNodes::Alloc(bytes); }
  void Free(void* node) {
    if (pool != nullptr) {
      pool->Give(node);
    } else {
      oHashHeapNodes::Free(node);
    }
  }
};

// The contact maps keep each node's hash, so that a merge from one map into
// another places every entry without hashing its handle again.
struct ContactMapTraits : ContactHandleTraits {
  static constexpr bool kStoresHash = true;
};

using RadarContactMap = oHashMap<GameObjectHandle, RadarContact, ContactMapTraits, ContactNodeSource>;

// The category of a contact from what is known of it: its kind and
// relation, whether its handle is valid, whether it is a missile whose
// munition flag is set, and the ECM state with the contact's distance.
// Ships go by relation (unresolved 4, at most -80 0, above 80 3, above 25
// 2, else 1); a valid drone and a valid missile with its flag set are 6
// while the radar is jammed and the contact is inside the jamming radius,
// else 5; an invalid drone and other kinds are 10.
ContactCategory ClassifyContactValue(ContactKind kind, float relation, bool handleValid, bool munitionFlag,
                                     bool ecmJammed, float distance, float ecmRange);

// The sizes of the contact list's maps: every contact, the contacts of kind
// Ship, the hostile ships and the hostile missiles and drones.
struct SensorContactCounts {
  int32_t contacts = 0;
  int32_t ships = 0;
  int32_t hostileShips = 0;
  int32_t hostileWeapons = 0;
};

class ISensorContacts {
 public:
  static constexpr const char* kInterfaceName = "ISensorContacts";
  virtual float GetSensorValue() const = 0;
  virtual void SetSensorValue(float value) = 0;
  // A sensor source of the ship, by the handle of the object that offers
  // its ISensorSource (duplicates are listed twice); removing drops every
  // equal handle and keeps the order of the others.
  virtual void AddSensorSource(const GameObjectHandle& source) { (void)source; }
  virtual void RemoveSensorSource(const GameObjectHandle& source) { (void)source; }
  // True when the ship's selected target and the object are going live or
  // later and the object's own selected target is the same object.
  virtual bool SharesSelectedTarget(const GameObjectHandle& object) const {
    (void)object;
    return false;
  }
  // The nearest hostile ship: its position, velocity and handle (with
  // jitter, distances gain a random spread); true when the handle it
  // leaves is valid.
  virtual bool FindNearestHostile(oVector4* position, oVector4* velocity, GameObjectHandle* handle, bool jitter) const {
    (void)position, (void)velocity, (void)jitter;
    return handle != nullptr && handle->IsShutdownRT();
  }
  // Keeps the object listed for the sources' hold time without a ping.
  virtual void HoldContact(const GameObjectHandle& handle) { (void)handle; }
  // The value of the ship's "Warning_IncomingMissile" flag.
  virtual bool IsMissileIncoming() const { return false; }
  // Each listed missile aimed at the ship loses its lock with the
  // probability.
  virtual void DecoyIncomingMissiles(float probability) { (void)probability; }
  virtual void SetSelectedTarget(const GameObjectHandle& target) { (void)target; }
  virtual GameObjectHandle GetSelectedTarget() const { return GameObjectHandle(); }
  // The settings of the live source with the greatest range (the first on
  // ties); null without one.
  virtual const RadarSettings* GetPrimarySourceSettings() const { return nullptr; }
  virtual void ClearHostileShips() {}
  // The AI group object the ship has joined as a member (empty when none).
  virtual void SetGroupObject(const GameObjectHandle& group) { (void)group; }
  virtual GameObjectHandle GetGroupObject() const { return GameObjectHandle(); }
  // Every contact of the list by handle; null when the ship keeps none.
  virtual const RadarContactMap* GetContactMap() const { return nullptr; }
  // The contacts of kind Ship, by handle; null when the ship keeps none.
  virtual const RadarContactMap* GetShipContactMap() const { return nullptr; }
  // How many contacts the list holds now; zeros when it keeps none.
  virtual SensorContactCounts GetContactCounts() const { return {}; }
  // The category of a contact value (see ClassifyContactValue) with the
  // ship's jamming state; offset is the vector from the ship to the
  // contact.
  virtual ContactCategory ClassifyContact(const oVector4& offset, const RadarContact& value,
                                          const GameObjectHandle& handle) const {
    (void)offset;
    return ClassifyContactValue(value.kind, value.relation, handle.IsShutdownRT(), false, false, 0.0f, 0.0f);
  }
  // The ship's radar is jammed within the range (metres).
  virtual void SetEcmJammed(bool jammed) { (void)jammed; }
  virtual void SetEcmRange(float range) { (void)range; }
  // The strength of a target's signature (a module's: its ship's) at a
  // distance, by the sensors' profile; 0 without a signature or profile.
  virtual float SignalStrengthOf(const GameObjectHandle& target, float distance) const {
    (void)target, (void)distance;
    return 0.0f;
  }
  // The same under a profile of the caller's own: three reference ranges
  // and the falloff exponent.
  virtual float SignalStrengthUnder(const GameObjectHandle& target, float distance, const float* referenceRange,
                                    float exponent) const {
    (void)target, (void)distance, (void)referenceRange, (void)exponent;
    return 0.0f;
  }
  // A pulse emitter of the ship emitted, with its radar value.
  virtual void OnPulseEmitted(float value) { (void)value; }
  // The AI group of the selected target (while it is going live or later
  // and offers one), and whether an object is one of its members.
  virtual IGroupController* GetSelectedTargetGroup() const { return nullptr; }
  virtual bool IsInSelectedTargetGroup(const GameObjectHandle& object) const {
    (void)object;
    return false;
  }

  // The radar display's scaling mode (0 linear, 1 logarithmic, 2 squared)
  // and whether the display is updated and shown.
  virtual void SetDisplayMode(int32_t mode) { (void)mode; }
  virtual int32_t GetDisplayMode() const { return 0; }
  virtual void SetDisplayEnabled(bool enabled) { (void)enabled; }
  // Range steps: selects step min(index, count - 1) of the active table,
  // moving to it over half a second when animated.
  virtual void SelectRangeStep(uint32_t index, bool animate) { (void)index, (void)animate; }
  virtual int32_t GetRangeStepIndex() const { return 0; }
  // The current range between the first (0) and last (1) step, and the
  // transition's progress while one runs (else zero); first lane used.
  virtual oVector4 GetRangeFraction() const { return oVector4::Zero(); }
  virtual oVector4 GetRangeTransition() const { return oVector4::Zero(); }
  // The display: the radar scalar vector and the two display frames; the
  // plane effect restarted with new random directions; the size scale and
  // the pulse phase of the display source.
  virtual void SetDisplayFrame(const oVector4& scalar, const oMatrix44& frameA, const oMatrix44& frameB) {
    (void)scalar, (void)frameA, (void)frameB;
  }
  virtual void ResetPlaneEffect() {}
  virtual void SetDisplaySizeScale(float scale) { (void)scale; }
  virtual float GetDisplaySizeScale() const { return 0.0f; }
  virtual oVector4 GetPulsePhase() const { return oVector4::Zero(); }

 protected:
  ~ISensorContacts() = default;
};
