// LocationDirectory: the one directory of active locations in a process
// (ILocationDirectory). Locations register when they become active; the
// directory answers which locations lie near a point, which machine should
// hold authority over an object at a point (by range, and by load), keeps
// for every location with local authority the set of registered regions
// that overlap it (telling each region's owner when its first overlap
// begins and its last one ends), runs the session-change hub that the
// locations publish to, and holds the islands that locations gave up until
// their last local objects have left.
//
// Regions are spheres, or chains of segments of 1000 m, registered with a
// counted owner; they live in a loose octree (region_octree.h) and go when
// the last LocationRegionRef is dropped.
//
// A point x is in range of a location L for a factor f and a minimum m when
// distance(x, L.position) < max(f x L.radius, m) (doubles, compared as
// floats). A machine is acceptable for an object when it is the local
// machine, or shares a session with the object and was heard from within
// maxSilence seconds.
//
// The session-change hub's argument is a SessionChange* (subscribers raise
// its pending count while they still have objects to move).
//
// Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/gameflow/region_octree.h"
#include "game/gameflow/server_admin_register.h"
#include "game/interfaces/hosted_location.h"
#include "src/core/app/subscriber_hub.h"

class Location;
class LocationDirectory;

// A region's owner: OnOverlapBegin when its use count leaves 0,
// OnOverlapEnd when it returns to 0.
class LocationRegionOwner {
 public:
  virtual ~LocationRegionOwner() = default;
  virtual void OnOverlapBegin() {}
  virtual void OnOverlapEnd() {}
  uint32_t UseCount() const { return uses_; }
  void AddUse() {
    if (uses_++ == 0) OnOverlapBegin();
  }
  void ReleaseUse() {
    if (uses_ != 0 && --uses_ == 0) OnOverlapEnd();
  }

 private:
  uint32_t uses_ = 0;
};

// One element of a region: a sphere or a segment, with its test factor and
// minimum distance.
struct LocationRegionElement : RegionOctreeElement {
  enum Shape : uint8_t { kSphere, kSegment };
  Shape shape = kSphere;
  std::shared_ptr<LocationRegionOwner> owner;
  float factor = 0.0f;
  float minimumDistance = 0.0f;
  oVector3d a{0.0, 0.0, 0.0};  // sphere centre, or segment start
  oVector3d b{0.0, 0.0, 0.0};  // segment end
  double radius = 0.0;         // sphere radius

  // The element's overlap test with a location at position of radius.
  bool Overlaps(const oVector3d& position, float locationRadius) const;
};

class LocationRegion {
 public:
  explicit LocationRegion(LocationDirectory* directory) : directory_(directory) {}
  // Leaves every overlap set (the owner's count released for each), then
  // the octree.
  ~LocationRegion();
  LocationRegion(const LocationRegion&) = delete;
  LocationRegion& operator=(const LocationRegion&) = delete;
  const std::vector<std::unique_ptr<LocationRegionElement>>& Elements() const { return elements_; }

 private:
  friend class LocationDirectory;
  LocationDirectory* directory_;
  std::vector<std::unique_ptr<LocationRegionElement>> elements_;
};
using LocationRegionRef = std::shared_ptr<LocationRegion>;

class ILocationDirectory {
 public:
  static constexpr const char* kInterfaceName = "ILocationDirectory";

  virtual void Register(Location& location) = 0;
  virtual void UpdateOverlaps(Location& location) = 0;
  virtual void Unregister(Location& location) = 0;
  virtual LocationRegionRef CreateSphereRegion(const std::shared_ptr<LocationRegionOwner>& owner,
                                               const oVector3d& centre, double radius, float factor, float minimum) = 0;
  virtual LocationRegionRef CreateSegmentRegion(const std::shared_ptr<LocationRegionOwner>& owner,
                                                const oVector3d& start, const oVector3d& end, float factor,
                                                float minimum) = 0;
  virtual int32_t LocalLocationCount() const = 0;
  virtual std::vector<IHostedLocation*> ListLocalLocations() const = 0;
  virtual const std::vector<Location*>& LocationsOfMachine(const oNet2::MachineHandle& machine) const = 0;
  virtual int32_t LocationCount() const = 0;
  virtual std::vector<IHostedLocation*> ListLocations() const = 0;
  virtual bool IsClearOfOthers(float factor, float minimum, const oVector3d& point,
                               const IHostedLocation* exclude) const = 0;
  virtual bool HasLocalAuthorityAt(const oVector3d& point, float factor, float minimum) const = 0;
  virtual oNet2::MachineHandle ChooseMachineAt(float factor, float minimum, const GameObjectHandle& object,
                                               const oVector3d& point, bool excludeLocal) const = 0;
  virtual oNet2::MachineHandle ChooseMachineInSession(float factor, float minimum, const GameObjectHandle& object,
                                                      const oVector3d& point, bool excludeLocal,
                                                      const SessionHandle& session) const = 0;
  virtual oNet2::MachineHandle ChooseLeastLoadedMachine(float factor, float minimum, const GameObjectHandle& object,
                                                        const oVector3d& point, bool excludeLocal) = 0;
  virtual void PublishSessionChange(Location& location, SessionChange& change) = 0;
  // The hub PublishSessionChange runs (its argument a SessionChange*);
  // null where there is none.
  virtual SubscriberHub* GetSessionChangeHub() { return nullptr; }
  virtual float MaxSilence() const = 0;
  virtual void ReleaseIsland(const std::shared_ptr<IslandClaim>& island) = 0;
  virtual void ReleaseAllIslands() = 0;

 protected:
  ~ILocationDirectory() = default;
};

class LocationDirectory final : public ComponentBase, public ILocationDirectory {
 public:
  static constexpr const char* kClassName = "LocationDirectory";
  static constexpr uint32_t kClassKey = 0x897FD17Fu;
  static constexpr float kQueryScale = 4000.0f;
  static constexpr float kLoadMargin = 1.5f;
  static constexpr double kSegmentLength = 1000.0;
  static constexpr float kDefaultMaxSilence = 5.0f;

  LocationDirectory(GameObject* owner, const void* data);
  ~LocationDirectory() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  void OnActivated() override;
  void OnDeactivated() override;

  // ILocationDirectory.
  void Register(Location& location) override;
  void UpdateOverlaps(Location& location) override;
  void Unregister(Location& location) override;
  LocationRegionRef CreateSphereRegion(const std::shared_ptr<LocationRegionOwner>& owner, const oVector3d& centre,
                                       double radius, float factor, float minimum) override;
  LocationRegionRef CreateSegmentRegion(const std::shared_ptr<LocationRegionOwner>& owner, const oVector3d& start,
                                        const oVector3d& end, float factor, float minimum) override;
  int32_t LocalLocationCount() const override { return static_cast<int32_t>(overlaps_.size()); }
  std::vector<IHostedLocation*> ListLocalLocations() const override;
  const std::vector<Location*>& LocationsOfMachine(const oNet2::MachineHandle& machine) const override;
  int32_t LocationCount() const override { return static_cast<int32_t>(locations_.size()); }
  std::vector<IHostedLocation*> ListLocations() const override;
  bool IsClearOfOthers(float factor, float minimum, const oVector3d& point,
                       const IHostedLocation* exclude) const override;
  bool HasLocalAuthorityAt(const oVector3d& point, float factor, float minimum) const override;
  oNet2::MachineHandle ChooseMachineAt(float factor, float minimum, const GameObjectHandle& object,
                                       const oVector3d& point, bool excludeLocal) const override;
  oNet2::MachineHandle ChooseMachineInSession(float factor, float minimum, const GameObjectHandle& object,
                                              const oVector3d& point, bool excludeLocal,
                                              const SessionHandle& session) const override;
  oNet2::MachineHandle ChooseLeastLoadedMachine(float factor, float minimum, const GameObjectHandle& object,
                                                const oVector3d& point, bool excludeLocal) override;
  void PublishSessionChange(Location& location, SessionChange& change) override;
  SubscriberHub* GetSessionChangeHub() override { return &sessionChanges_; }
  float MaxSilence() const override { return maxSilence_; }
  void ReleaseIsland(const std::shared_ptr<IslandClaim>& island) override;
  void ReleaseAllIslands() override;

  // The frame update (never leaves its list).
  bool Update(float dt);
  SubscriberHub& SessionChangeHub() { return sessionChanges_; }
  size_t ReleasingCount() const { return releasing_.size(); }
  const RegionOctree& Octree() const { return octree_; }
  void SetMaxSilence(float seconds) { maxSilence_ = seconds; }

  // In range: distance(point, L.position) < max(factor x L.radius, minimum).
  static bool InRange(const IHostedLocation& location, const oVector3d& point, float factor, float minimum);
  bool IsAcceptable(const oNet2::MachineHandle& machine, const GameObjectHandle& object) const;

  SubscriberSlot updateSlot_;

 private:
  friend class LocationRegion;
  void AddElement(LocationRegion& region, std::unique_ptr<LocationRegionElement> element);
  void RemoveElement(LocationRegionElement* element);
  oNet2::MachineHandle Choose(float factor, float minimum, const GameObjectHandle& object, const oVector3d& point,
                              bool excludeLocal, const SessionHandle* session) const;

  SubscriberHub sessionChanges_;
  std::vector<Location*> locations_;
  std::unordered_map<Location*, oNet2::MachineHandle> registeredMachine_;
  std::vector<std::pair<oNet2::MachineHandle, std::vector<Location*>>> byMachine_;
  std::unordered_map<Location*, std::unordered_set<LocationRegionElement*>> overlaps_;
  RegionOctree octree_;
  std::vector<std::shared_ptr<IslandClaim>> releasing_;
  std::unordered_set<LocationRegion*> regions_;
  float maxSilence_ = kDefaultMaxSilence;
  bool subscribed_ = false;
};
