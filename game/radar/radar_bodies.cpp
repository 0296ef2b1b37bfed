/*
 * Collects the bodies for the radar and reads the selected destination. The ship's position and
 * axes are first carried through its body's composed frame, so that they share a space with the
 * composed frames of the other bodies. Each table entry then passes the exploration and record
 * filters, and its offset is projected onto the ship's axes.
 */
#include "game/radar/radar_bodies.h"

#include "galaxy/systems/frame_maths.h"
#include "galaxy/systems/star_system.h"
#include "galaxy/systems/system_body.h"
#include "game/interfaces/exploration_data.h"
#include "game/interfaces/system_locations.h"

namespace {

namespace fm = frame_maths;

// The composed frame of the body's own table slot; null when the body is
// not in the table.
const oMatrix44d* ComposedFrame(const StarSystem& system, const SystemBody* body) {
  // The index must fit both the table and the frame records, and the slot must hold this very
  // body. A body that merely carries an index valid in this table is refused.
  if (body == nullptr) return nullptr;
  const int32_t index = body->TableIndex();
  const oArray<StarSystem::TableEntry>& table = system.BodyTable();
  const oArray<BodyFrameRecord>& frames = system.FrameRecords();
  if (index < 0 || static_cast<uint32_t>(index) >= table.Count() || static_cast<uint32_t>(index) >= frames.Count() ||
      table[static_cast<uint32_t>(index)].body != body) {
    return nullptr;
  }
  return &frames[static_cast<uint32_t>(index)].frames[BodyFrameRecord::kComposed];
}

// Taking the transformed origin away removes the frame's translation, so a direction is turned
// without being moved.
oVector3d Rotate(const oMatrix44d& frame, const oVector3d& v) {
  const oVector3d moved = fm::TransformPoint(frame, v);
  const oVector3d origin = fm::Origin(frame);
  return oVector3d{moved.x - origin.x, moved.y - origin.y, moved.z - origin.z};
}

double Dot(const oVector3d& a, const oVector3d& b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

bool ExplorationAccepts(const IExplorationData* exploration, const SystemBody& body) {
  if (exploration == nullptr || !exploration->TracksBodyKind(body.Kind())) return false;
  ExplorationBodyRecord record;
  return exploration->FindBody(body.Address().Value(), &record) && record.IsKnown() && record.GetState(0);
}

bool RecordsAccept(const IPilotBodyRecords* records, const SystemBody& body) {
  return records == nullptr || records->KnowsBody(body.Address().Value());
}

bool UnderPlanet(const SystemBody& body) {
  // Ancestors of kind 0 are stepped over and the first other one decides. A chain of kind 0, kind
  // 0, planet gives true; a planet above some other non-zero kind gives false.
  const SystemBody* ancestor = body.Parent();
  while (ancestor != nullptr && ancestor->Kind() == 0) ancestor = ancestor->Parent();
  return ancestor != nullptr && ancestor->Kind() == kBodyPlanet;
}

}  // namespace

bool GatherRadarBodies(const StarSystem& system, const BodyFrameLocation& ship, const IExplorationData* exploration,
                       const IPilotBodyRecords* records, const std::function<double(const SystemBody&)>& zoneRadius,
                       std::vector<RadarDisplayBody>* out) {
  if (!ship.IsSet()) return false;
  const SystemBodyRef shipBody = system.FindBody(ship.Body());
  const oMatrix44d* shipFrame = ComposedFrame(system, shipBody.Get());
  if (shipFrame == nullptr) return false;
  const oVector3d at = fm::TransformPoint(*shipFrame, oVector3d{ship.position[0], ship.position[1], ship.position[2]});
  oVector3d axes[3];
  for (int row = 0; row < 3; ++row) {
    axes[row] =
        Rotate(*shipFrame, oVector3d{ship.orientation[row][0], ship.orientation[row][1], ship.orientation[row][2]});
  }
  for (const StarSystem::TableEntry& entry : system.BodyTable()) {
    const SystemBody* body = entry.body;
    const oMatrix44d* frame = ComposedFrame(system, body);
    // The frame test must come first: it fails for an entry without a body, and the two filters
    // dereference the body.
    if (frame == nullptr || !ExplorationAccepts(exploration, *body) || !RecordsAccept(records, *body)) continue;
    const oVector3d origin = fm::Origin(*frame);
    // Subtracted in double and narrowed only afterwards. At coordinates near 1e11 neighbouring
    // floats lie 8192 apart, which would swallow small offsets.
    const oVector3d offset{origin.x - at.x, origin.y - at.y, origin.z - at.z};
    RadarDisplayBody shown;
    shown.id = body->Address().Value();
    shown.kind = static_cast<int32_t>(body->Kind());
    shown.underKind2 = UnderPlanet(*body);
    shown.offset = oVector4(static_cast<float>(Dot(offset, axes[0])), static_cast<float>(Dot(offset, axes[1])),
                            static_cast<float>(Dot(offset, axes[2])), 0.0f);
    shown.radius = body->GetRadius();
    // Called for each body that passes the filters, so the function must not be empty then:
    // calling an empty std::function throws.
    shown.zoneRadius = static_cast<float>(zoneRadius(*body));
    out->push_back(shown);
  }
  return true;
}

// On false the output keeps its former value.
bool RadarDestination(const ISystemLocations* locations, uint64_t* body) {
  const LocationRecord* selected = locations != nullptr ? locations->GetSelectedLocation() : nullptr;
  if (selected == nullptr) return false;
  *body = selected->bodyKey;
  return true;
}
