// SystemLocations: the store behind a ship's ISystemLocations. It makes one
// record per body of a generated system (depth first from the primary
// body, at most 10 levels below it), one per nearby system (the 50 nearest
// that are not the current one, that the filter accepts and whose star
// index is -1), and merges the locations handed in from outside: an entry
// within 18000 m of a record of its body takes that record over (kind 7),
// any other becomes a new kind-7 record of capture radius 2000 under the
// topmost record of its body. A selection made before any record exists
// waits and is applied by ApplyPendingSelection once it names a known
// location. A location added in another system than the root's becomes
// that system's record: with the galaxy's system access handed in, it
// holds the system's request (as a nearby system's record does) and, when
// the request stands on a star, the system's name. Records are freed with
// the store. Positions in the ship's frame of reference come from the
// position source the ship's component sets: through a place's body when
// its key lies in the root record's system, else at the level of systems.
//
// The records are written only here: every write but the two view flags
// (which the view selection sets each frame) takes a new stamp (Changes),
// so what a frame keeps from the records stands while the stamp holds.
//
// Game thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "galaxy/sectors/system_request.h"
#include "game/interfaces/station_types.h"
#include "game/interfaces/system_locations.h"

class StarSystem;
class SystemAccess;

// One system the neighbourhood search found.
struct NearbySystem {
  uint64_t address = 0;
  double distance = 0.0;
  int32_t starIndex = -1;
  bool accepted = true;  // the filter's verdict
  oStringA name;         // the system's name, the record's
  // The system's request, held while its record lives (so the galaxy keeps
  // the system resolved for measuring it); may be empty.
  SystemRequestRef request;
};

class SystemLocations final : public ISystemLocations {
 public:
  static constexpr uint32_t kMaxDepth = 10;
  static constexpr uint32_t kMaxNearbySystems = 50;
  static constexpr double kMergeDistance = 18000.0;
  static constexpr double kExternalCaptureRadius = 2000.0;

  // The distance between two frames of two body keys (the star-system
  // layer's relation); the merge asks it.
  using FrameDistance = std::function<double(uint64_t, const oMatrix44d&, uint64_t, const oMatrix44d&)>;

  // What places the records for the ship: a place of the root record's
  // system (body key and frame) carried into the ship's frame of
  // reference, and another system's star seen from the ship (by system
  // address), both relative to the ship along its axes; false when it
  // cannot say. The ship's component answers from the star-system service.
  struct PositionSource {
    std::function<bool(uint64_t, const oMatrix44d&, oVector3d*)> place;
    std::function<bool(uint64_t, oVector3d*)> system;
  };

  SystemLocations();
  SystemLocations(const SystemLocations&) = delete;
  SystemLocations& operator=(const SystemLocations&) = delete;

  // Records for the system's bodies; the top one becomes the root. Their
  // kinds are the bodies' categories (BodyCategory), stations by the type
  // records (null: none), which AddLocationFromBody reads too: they outlive
  // the store.
  void BuildFromSystem(const StarSystem& system, const IStationTypes* types = nullptr);
  void AddNearbySystems(std::vector<NearbySystem> systems);
  void MergeExternal(const FrameDistance& distance);
  // Sets every record's system flag against the root's system.
  void SetSystemFlags();
  // Selects the pending id when it names a known location (and forgets it).
  void ApplyPendingSelection();
  // The galaxy's system access AddLocation asks for another system's
  // request; null: such records hold none.
  void SetSystemAccess(SystemAccess* access) { access_ = access; }
  // Until a source is set, no position is known.
  void SetPositionSource(PositionSource source) { positions_ = std::move(source); }
  // Whether a selection is locked (the ship's lock query); null: never.
  void SetSelectionLock(std::function<bool()> locked) { locked_ = std::move(locked); }

  const LocationRecord* Root() const { return root_; }
  size_t Count() const { return records_.size(); }
  // The records of nearby star systems.
  size_t SystemCount() const { return bySystem_.size(); }
  int32_t PendingId() const { return pending_; }
  // The request held for a nearby system's record; empty when none.
  SystemRequestRef SystemRequestOf(uint64_t systemAddress) const;
  const std::vector<ExternalLocation>& External() const { return external_; }

  // ISystemLocations.
  bool IsKnownLocation(uint32_t id) const override;
  const LocationRecord* GetLocation(uint32_t id) const override;
  const LocationRecord* FindSystemLocation(uint64_t systemAddress) const override;
  const LocationRecord* FindByBody(const SystemBody* body) const override;
  bool IsInCurrentSystem(uint32_t id) const override;
  bool IsInCurrentSystemRecord(const LocationRecord* record) const override;
  bool GetRelativePosition(uint64_t bodyKey, const oMatrix44d& frame, oVector3d* position) const override;
  bool GetLocationPosition(uint32_t id, oVector3d* position) const override;
  void SelectLocation(uint32_t id) override;
  void ClearSelection() override { selected_ = -1; }
  bool HasSelection() const override { return selected_ >= 0 && IsKnownLocation(static_cast<uint32_t>(selected_)); }
  const LocationRecord* GetSelectedLocation() const override;
  int32_t GetSelectedId() const override { return selected_; }
  int32_t GetCurrentId() const override { return current_; }
  void SetExternalLocations(const std::vector<ExternalLocation>& list) override { external_ = list; }
  uint32_t AddLocation(uint64_t bodyKey, const oMatrix44d& frame) override;
  void RemoveLocation(uint32_t id) override;
  const LocationRecord* FindLocationAt(uint64_t bodyKey, const oVector3d& position) const override;
  const std::vector<uint32_t>& GetInView() const override { return inView_; }
  uint32_t GetRevision() const override { return revision_; }
  // A stamp of the records, new with each write of a record other than its
  // view flags: records added, removed, merged, flagged and rebuilt. Stamps
  // are never handed out twice, by any store, so an equal stamp means this
  // store's records unchanged.
  uint64_t Changes() const { return changes_; }
  void GetRecords(std::vector<const LocationRecord*>* out) const override;

  // Where the records lie from the ship this frame: a unit direction along
  // the world's axes and the distance in metres (the records of the ship's
  // system from the ship, those of other systems from the ship to their
  // star). forward is the ship's forward axis along the world's axes: the
  // place of kind 7 whose bearing lies nearest it is the one pointed at
  // (the lowest id of equals), whether ahead of the ship or not.
  struct Bearing {
    oVector3d direction{0.0, 0.0, 1.0};
    double distance = 0.0;
  };
  void SetBearings(std::map<uint32_t, Bearing> bearings, const oVector3d& forward = oVector3d{0.0, 0.0, 1.0});
  bool GetBearing(uint32_t id, oVector3d* direction, double* distance) const override;
  int32_t GetPointedAtId() const override;
  int32_t AddLocationFromBody(const SystemBody* body) override;
  void RemoveBodyLocation() override;
  // The id AddLocationFromBody remembered; -1 for none.
  int32_t BodyLocationId() const { return bodyLocation_; }

  // The view selection's results of the frame.
  void SetViewResults(int32_t currentId, std::vector<uint32_t> inView) {
    current_ = currentId;
    inView_ = std::move(inView);
  }
  // Every record, in id order, with its two view flags (visible, pinned)
  // to set; the rest of the record is read only.
  template <class F>
  void ForEachWithViewFlags(F&& f) {
    for (auto& [id, record] : records_) f(static_cast<const LocationRecord&>(*record), record->visible, record->pinned);
  }
  // Marks the record seen as a marker of its own this frame.
  void SetVisible(uint32_t id) {
    const auto found = records_.find(id);
    if (found != records_.end()) found->second->visible = true;
  }

 private:
  LocationRecord* NewRecord(uint64_t bodyKey, const oMatrix44d& frame);
  void AddTree(const SystemBody* body, LocationRecord* parent, uint32_t depth, const IStationTypes* types);
  LocationRecord* TopmostOf(uint64_t bodyKey) const;

  std::map<uint32_t, std::unique_ptr<LocationRecord>> records_;
  std::map<const SystemBody*, LocationRecord*> byBody_;
  std::map<uint64_t, LocationRecord*> bySystem_;
  std::map<uint64_t, SystemRequestRef> systemRequests_;
  std::vector<ExternalLocation> external_;
  std::vector<uint32_t> inView_;
  std::map<uint32_t, Bearing> bearings_;
  oVector3d forward_{0.0, 0.0, 1.0};
  // The place pointed at, worked out again once the bearings or the
  // records change (not found since the bearings were set, or found at an
  // older stamp).
  mutable int32_t pointedAt_ = -1;
  mutable uint64_t pointedAtChanges_ = 0;
  mutable bool pointedAtFound_ = false;
  LocationRecord* root_ = nullptr;
  uint32_t nextId_ = LocationRecord::kFirstId;
  int32_t current_ = -1;
  int32_t selected_ = -1;
  int32_t pending_ = -1;
  int32_t bodyLocation_ = -1;
  const IStationTypes* types_ = nullptr;
  uint32_t revision_ = 0;
  uint64_t changes_ = 0;
  std::function<bool()> locked_;
  PositionSource positions_;
  SystemAccess* access_ = nullptr;
};
