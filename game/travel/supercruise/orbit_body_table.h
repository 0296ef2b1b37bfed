// What the orbit display keeps of a system's bodies between frames, one
// entry per body table slot: the kind's display rule, the parent's slot
// and the orbit's ellipse in the parent's frame (OrientedOrbitEllipse).
// The entries are made again whenever the system's body stamp differs from
// the one they were made from (bodies added or removed, a link or reset,
// an orbit set); the bodies' motion leaves them standing, so a frame only
// carries the kept ellipses through the parents' composed frames.
//
// Whether a station sits in a belt cluster and the radius are stamped
// fields of their own; a frame reads them from a BodySnapshot.
//
// Game thread (one display's own table).
#pragma once

#include <cstdint>
#include <vector>

#include "galaxy/systems/body_kinds.h"
#include "src/core/maths/matrix_double.h"

class StarSystem;

// The rules a body is shown by.
struct OrbitBodyVisibility {
  bool listed = false;
  bool markerAllowed = false;
  bool orbitAllowed = false;
};

namespace supercruise {

struct OrbitTableEntry {
  enum : uint8_t {
    kMarker = 1,   // the kind is marked
    kOrbit = 2,    // the kind is orbited
    kStation = 4,  // a station: marked unless it sits in a belt cluster
    kAxis = 8,     // the orbit's semi-major axis is above 0
    kEllipse = 16  // the orbit is an ellipse (`ellipse` holds it)
  };
  uint8_t rules = 0;  // 0: the kind is not listed
  int32_t parent = -1;
  oMatrix44d ellipse;
};

class OrbitBodyTable {
 public:
  // Makes the entries again when they were made from another system or
  // before its last change; true when it did.
  bool Refresh(const StarSystem& system);
  uint32_t Count() const { return static_cast<uint32_t>(entries_.size()); }
  const OrbitTableEntry& operator[](uint32_t slot) const { return entries_[slot]; }

  // An entry's rules from the body's kind alone.
  static uint8_t KindRules(uint32_t kind);
  // The body's rule this frame from its kind's rules: stars and stations
  // marked (a station in a belt cluster left to its cluster), planets marked
  // and orbited, clusters orbited, others not listed; known is whether the
  // pilot's records know the body.
  static OrbitBodyVisibility Visibility(uint8_t rules, const SystemBody& body, bool known) {
    return Visibility(
        rules, (rules & OrbitTableEntry::kStation) != 0 && static_cast<const StationBody&>(body).inCluster, known);
  }
  // The same with the station's cluster flag given (as a BodySnapshot
  // holds it).
  static OrbitBodyVisibility Visibility(uint8_t rules, bool stationInCluster, bool known) {
    // Made in place (no stores of single flags to read back as one word).
    if ((rules & (OrbitTableEntry::kMarker | OrbitTableEntry::kOrbit)) == 0 ||
        ((rules & OrbitTableEntry::kStation) != 0 && stationInCluster)) {
      return OrbitBodyVisibility{};
    }
    return OrbitBodyVisibility{known, known && (rules & OrbitTableEntry::kMarker) != 0,
                               known && (rules & OrbitTableEntry::kOrbit) != 0};
  }

 private:
  const StarSystem* system_ = nullptr;
  uint64_t stamp_ = 0;
  std::vector<OrbitTableEntry> entries_;
};

}  // namespace supercruise
