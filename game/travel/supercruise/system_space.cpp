#include "game/travel/supercruise/system_space.h"

#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/star_system.h"

namespace supercruise {

namespace {

namespace fm = frame_maths;

const oMatrix44d* BodyFrame(const StarSystem& system, const BodyFrameLocation& location) {
  if (!location.IsSet() || location.System().Value() != system.Address().Value()) return nullptr;
  const oArray<StarSystem::TableEntry>& table = system.BodyTable();
  const oArray<BodyFrameRecord>& frames = system.FrameRecords();
  const uint32_t id = location.BodyId();
  for (uint32_t i = 0; i < table.Count() && i < frames.Count(); ++i) {
    if (table[i].body != nullptr && table[i].body->BodyId() == id) return &frames[i].frames[BodyFrameRecord::kComposed];
  }
  return nullptr;
}

oVector3d Rotate(const oMatrix44d& frame, const oVector3d& v) {
  const oVector3d moved = fm::TransformPoint(frame, v);
  const oVector3d origin = fm::Origin(frame);
  return oVector3d{moved.x - origin.x, moved.y - origin.y, moved.z - origin.z};
}

}  // namespace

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

}  // namespace supercruise
