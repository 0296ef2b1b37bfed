// ISystemLocations: the ship's numbered picture of where it can go: one
// location record for every body and station of the current star system,
// one for each of the nearest other systems, and records handed in from
// outside; one of them may be selected as the ship's destination. Ids start
// at 12000 and are never reused. Record kinds: 0 a nearby system, 1 a star,
// 2 a planet, 3 a kind-5 body, 4 a ring or belt, 5 a station, 6 an outpost
// or small station, 7 a location handed in, 9 a cluster.
//
// Game thread. Records live until removed; pointers stay valid until then.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/maths/matrix_double.h"
#include "src/core/text/string.h"

class SystemBody;

struct LocationRecord {
  static constexpr uint32_t kFirstId = 12000;

  uint32_t id = 0;
  uint64_t bodyKey = 0;  // the low 55 bits: the system address
  oMatrix44d frame = oMatrix44d::Identity();
  double captureRadius = 0.0;
  int32_t kind = 0;
  // 1 in the current system (kind other than 0), 0 in it of kind 0, 2
  // elsewhere.
  int32_t systemFlag = 0;
  const SystemBody* body = nullptr;  // the body it was made from, if any
  oStringA name;
  // Set for a place the pilot was told of (records handed in).
  uint8_t knownFlag = 0;
  // Seen as a marker of its own this frame, and merged into the selected
  // location's marker (the view selection sets both each frame).
  bool visible = false;
  bool pinned = false;
  LocationRecord* parent = nullptr;
  std::vector<LocationRecord*> children;

  uint64_t SystemAddress() const { return bodyKey & ((uint64_t{1} << 55) - 1); }
};

// A location handed in from outside: a body key and a frame.
struct ExternalLocation {
  uint64_t bodyKey = 0;
  oMatrix44d frame = oMatrix44d::Identity();
};

class ISystemLocations {
 public:
  static constexpr const char* kInterfaceName = "ISystemLocations";

  // A record with the id exists, its frame is finite and its key not 0.
  virtual bool IsKnownLocation(uint32_t id) const = 0;
  virtual const LocationRecord* GetLocation(uint32_t id) const = 0;
  virtual const LocationRecord* FindSystemLocation(uint64_t systemAddress) const = 0;
  virtual const LocationRecord* FindByBody(const SystemBody* body) const = 0;
  virtual bool IsInCurrentSystem(uint32_t id) const = 0;
  // Whether the record lies in the root record's star system; false for
  // null or while there is no root.
  virtual bool IsInCurrentSystemRecord(const LocationRecord* record) const {
    (void)record;
    return false;
  }
  // Where a place (body key and frame) lies in the ship's frame of
  // reference: relative to the ship, along its axes. A place of the root
  // record's system is carried there through its body; one of another
  // system lies where that system's star does. False while nothing places
  // the ship yet, for key 0, and when no finite position comes of it.
  virtual bool GetRelativePosition(uint64_t bodyKey, const oMatrix44d& frame, oVector3d* position) const {
    (void)bodyKey;
    (void)frame;
    (void)position;
    return false;
  }
  // The same for a record; false when the id is not a known location.
  virtual bool GetLocationPosition(uint32_t id, oVector3d* position) const {
    (void)id;
    (void)position;
    return false;
  }
  virtual void SelectLocation(uint32_t id) = 0;
  virtual void ClearSelection() = 0;
  virtual bool HasSelection() const = 0;
  virtual const LocationRecord* GetSelectedLocation() const = 0;
  virtual int32_t GetSelectedId() const = 0;
  virtual int32_t GetCurrentId() const = 0;
  virtual void SetExternalLocations(const std::vector<ExternalLocation>& list) = 0;
  // The new record's id.
  virtual uint32_t AddLocation(uint64_t bodyKey, const oMatrix44d& frame) = 0;
  virtual void RemoveLocation(uint32_t id) = 0;
  // The first station or outpost record (kinds 5 and 6) of the body whose
  // capture sphere holds the position (in the body's frame); null when none.
  virtual const LocationRecord* FindLocationAt(uint64_t bodyKey, const oVector3d& position) const {
    (void)bodyKey;
    (void)position;
    return nullptr;
  }
  // The ids of the records the cockpit marks this frame (at most five).
  virtual const std::vector<uint32_t>& GetInView() const {
    static const std::vector<uint32_t> none;
    return none;
  }
  // A word that changes whenever a record is added, removed or rebuilt.
  virtual uint32_t GetRevision() const { return 0; }
  // Every record, in id order.
  virtual void GetRecords(std::vector<const LocationRecord*>* out) const { out->clear(); }
  // The unit direction (world axes) and the distance in metres from the
  // ship to the record (to the star of another system's record); false
  // when the record is not known or has no place the ship can relate to.
  virtual bool GetBearing(uint32_t id, oVector3d* direction, double* distance) const {
    (void)id;
    (void)direction;
    (void)distance;
    return false;
  }
  // The place of kind 7 lying most nearly ahead of the ship (of those with
  // a bearing); -1 for none.
  virtual int32_t GetPointedAtId() const { return -1; }
  // A record of its own for a body that came after the records were made
  // (once its system is ready and while the body has none), remembered as
  // the body's location; its id, or -1 when none was made.
  virtual int32_t AddLocationFromBody(const SystemBody* body) {
    (void)body;
    return -1;
  }
  // Removes the location AddLocationFromBody remembered.
  virtual void RemoveBodyLocation() {}

 protected:
  ~ISystemLocations() = default;
};

// What the pilot knows of a body (its survey records); while a pilot keeps
// none, every body counts as known.
class IPilotBodyRecords {
 public:
  static constexpr const char* kInterfaceName = "IPilotBodyRecords";
  virtual bool KnowsBody(uint64_t bodyKey) const = 0;

 protected:
  ~IPilotBodyRecords() = default;
};

// The ship's say over the location selection: whether a select request is
// taken now, and whether the selection is locked.
class ILocationSelectionControl {
 public:
  static constexpr const char* kInterfaceName = "ILocationSelectionControl";
  virtual bool AcceptsSelectRequest() const = 0;
  virtual bool IsSelectionLocked() const { return false; }

 protected:
  ~ILocationSelectionControl() = default;
};
