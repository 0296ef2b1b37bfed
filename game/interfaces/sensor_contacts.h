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
//                    contact list's maps);
//   ISensorContacts  the ship's contact list (the copy ship of a transition
//                    shows the one sensor value of the real ship).
// Values only; the contacts component owns the maps and runs on the game
// thread.
#pragma once

#include <cfloat>
#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/containers/hash_map.h"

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

using RadarContactMap = oHashMap<GameObjectHandle, RadarContact, ContactHandleTraits>;

// The category of a contact from what is known of it: its kind and
// relation, whether its handle is valid, whether it is a missile whose
// munition flag is set, and the ECM state with the contact's distance.
// Ships go by relation (unresolved 4, at most -80 0, above 80 3, above 25
// 2, else 1); a valid drone and a valid missile with its flag set are 6
// while the radar is jammed and the contact is inside the jamming radius,
// else 5; an invalid drone and other kinds are 10.
ContactCategory ClassifyContactValue(ContactKind kind, float relation, bool handleValid, bool munitionFlag,
                                     bool ecmJammed, float distance, float ecmRange);

class ISensorContacts {
 public:
  static constexpr const char* kInterfaceName = "ISensorContacts";
  virtual float GetSensorValue() const = 0;
  virtual void SetSensorValue(float value) = 0;
  // Keeps the contact of that object fresh (an interdictor the ship must see).
  virtual void RenewContact(const GameObjectHandle& object) { (void)object; }

 protected:
  ~ISensorContacts() = default;
};
