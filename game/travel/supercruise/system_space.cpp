/*
 * Places given relative to a body are carried into the star system's space by finding the body's
 * slot in the system's table and applying the composed frame held at the same index in the frame
 * records. A slot of -1 turns into a null frame, which the callers report as a failure. Going from
 * one body to another passes through system space, using the inverse of the second body's frame.
 * Nothing is kept between calls.
 */
#include "game/travel/supercruise/system_space.h"

#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/star_system.h"
#include "game/interfaces/system_locations.h"

namespace supercruise {

namespace {

namespace fm = frame_maths;

// The body's own table slot, when the body of that id sits there; -1 when
// not.
int32_t OwnSlot(const StarSystem& system, const SystemBody* body, uint32_t id) {
  const oArray<StarSystem::TableEntry>& table = system.BodyTable();
  const oArray<BodyFrameRecord>& frames = system.FrameRecords();
  const int32_t index = body->TableIndex();
  // The index the body holds is checked against both arrays, since the slot is later used to read
  // the frame records too, and the entry must point back to this same body. With 5 entries, an
  // index of 5 gives -1.
  if (body->BodyId() != id || index < 0 || static_cast<uint32_t>(index) >= table.Count() ||
      static_cast<uint32_t>(index) >= frames.Count() || table[static_cast<uint32_t>(index)].body != body) {
    return -1;
  }
  return index;
}

// The table slot of the location's body: its own slot when the address
// names it, else the first slot holding a body of its id; -1 for none.
int32_t LocationSlot(const StarSystem& system, const BodyFrameLocation& location) {
  // Body ids are matched only within this system's table, so a location of another system has to
  // be turned away before any id is compared.
  if (!location.IsSet() || location.System().Value() != system.Address().Value()) return -1;
  const oArray<StarSystem::TableEntry>& table = system.BodyTable();
  const oArray<BodyFrameRecord>& frames = system.FrameRecords();
  const uint32_t id = location.BodyId();
  if (const SystemBodyRef found = system.FindBody(location.Body()); found) {
    if (const int32_t slot = OwnSlot(system, found.Get(), id); slot >= 0) return slot;
  }
  // Entries without a body are skipped. When two slots hold the same id, the lower one wins.
  for (uint32_t i = 0; i < table.Count() && i < frames.Count(); ++i) {
    if (table[i].body != nullptr && table[i].body->BodyId() == id) return static_cast<int32_t>(i);
  }
  return -1;
}

// The pointer leads into the system's own frame records, so it is good only while those stay in
// place.
const oMatrix44d* SlotFrame(const StarSystem& system, int32_t slot) {
  return slot >= 0 ? &system.FrameRecords()[static_cast<uint32_t>(slot)].frames[BodyFrameRecord::kComposed] : nullptr;
}

const oMatrix44d* BodyFrame(const StarSystem& system, const BodyFrameLocation& location) {
  return SlotFrame(system, LocationSlot(system, location));
}

// Directions must not pick up the frame's translation, so the moved origin is taken off again.
// With an unrotated frame at (10, 0, 0), the vector (0, 0, 1) moves to (10, 0, 1) and comes back
// as (0, 0, 1).
oVector3d Rotate(const oMatrix44d& frame, const oVector3d& v) {
  const oVector3d moved = fm::TransformPoint(frame, v);
  const oVector3d origin = fm::Origin(frame);
  return oVector3d{moved.x - origin.x, moved.y - origin.y, moved.z - origin.z};
}

}  // namespace

// Both outputs are left untouched on failure.
bool InSystemSpace(const StarSystem& system, const BodyFrameLocation& location, oVector3d* position,
                   oVector3d* forward) {
  const oMatrix44d* body = BodyFrame(system, location);
  if (body == nullptr) return false;
  *position = fm::TransformPoint(*body, oVector3d{location.position[0], location.position[1], location.position[2]});
  *forward =
      Rotate(*body, oVector3d{location.orientation[2][0], location.orientation[2][1], location.orientation[2][2]});
  return true;
}

bool DirectionInSystem(const StarSystem& system, const BodyFrameLocation& location, const oVector3d& direction,
                       oVector3d* out) {
  const oMatrix44d* body = BodyFrame(system, location);
  if (body == nullptr) return false;
  *out = Rotate(*body, direction);
  return true;
}

// On failure out keeps its old value. On success it is overwritten before the location's position
// and rows are read, so out and location must be separate objects.
bool CarryInto(const StarSystem& system, const BodyFrameLocation& location, uint64_t bodyAddress,
               BodyFrameLocation* out) {
  BodyFrameLocation into;
  into.bodyAddress = bodyAddress;
  into.position[0] = into.position[1] = into.position[2] = into.position[3] = 0.0;
  const oMatrix44d* from = BodyFrame(system, location);
  const oMatrix44d* to = BodyFrame(system, into);
  if (from == nullptr || to == nullptr) return false;
  // The rigid inverse holds for a frame made of rotation and translation only. Points and axes go
  // out through the first body's frame and then in through this one.
  const oMatrix44d back = fm::InverseRigid(*to);
  *out = into;
  const oVector3d p = fm::TransformPoint(
      back, fm::TransformPoint(*from, oVector3d{location.position[0], location.position[1], location.position[2]}));
  out->position[0] = p.x;
  out->position[1] = p.y;
  out->position[2] = p.z;
  for (int row = 0; row < 3; ++row) {
    const oVector3d axis =
        Rotate(back, Rotate(*from, oVector3d{location.orientation[row][0], location.orientation[row][1],
                                             location.orientation[row][2]}));
    out->orientation[row][0] = axis.x;
    out->orientation[row][1] = axis.y;
    out->orientation[row][2] = axis.z;
    out->orientation[row][3] = 0.0;
  }
  return true;
}

int32_t RecordSlot(const StarSystem& system, const LocationRecord& record) {
  const BodyAddress address(record.bodyKey);
  // The quick path needs a record that still names its body, belongs to this system and has a
  // finite frame; these tests come before the body is read. A record that fails them, or whose
  // body is not in its own slot, is looked up by address instead.
  if (record.body != nullptr && record.bodyKey != 0 && record.SystemAddress() == system.Address().Value() &&
      IsFiniteTransformD(record.frame)) {
    if (const int32_t slot = OwnSlot(system, record.body, address.BodyId()); slot >= 0) return slot;
  }
  return LocationSlot(system, RecordLocation(record));
}

bool RecordInSystemSpace(const StarSystem& system, const LocationRecord& record, oVector3d* position) {
  const oMatrix44d* body = SlotFrame(system, RecordSlot(system, record));
  if (body == nullptr) return false;
  *position = fm::TransformPoint(*body, fm::Origin(record.frame));
  return true;
}

BodyFrameLocation RecordLocation(const LocationRecord& record) {
  BodyFrameLocation location;
  location.bodyAddress = record.bodyKey;
  location.SetFrame(record.frame);
  return location;
}

// The result fills in stages: an unknown system still leaves the location set, and a known system
// without the location's body leaves placed false with position and forward at their defaults.
// Callers should test placed before using either vector.
SystemPlace FindSystemPlace(const ILocation* location, IKilnstar* kilnstar) {
  SystemPlace place;
  if (location == nullptr || kilnstar == nullptr) return place;
  place.location = location->GetLocation();
  if (!place.location.IsSet()) return place;
  place.system = kilnstar->FindStarSystem(place.location.System());
  place.placed = place.system && InSystemSpace(*place.system.Get(), place.location, &place.position, &place.forward);
  return place;
}

}  // namespace supercruise
