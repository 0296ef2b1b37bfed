// SystemAccess: the galaxy's system access as other code reaches it: the
// readiness flag, system requests, filters built in the caller's storage,
// the catalogue's origin and its list of named stars (16-byte records), and
// the access tests (list A of
// catalogue ids locked in normal mode, list B of the only ids open in
// restricted mode, permits and regions).
//
// Any thread may call every operation; the restriction and ready flags are
// written by one thread and read by all. A star's region id, computed on the
// first permit test that needs it, is stored by compare-and-swap.
#pragma once

#include <atomic>
#include <cstdint>
#include <new>
#include <vector>

#include "galaxy/sectors/system_filter.h"
#include "galaxy/sectors/system_request_cache.h"

struct CatalogueNamedStar;
struct StarData;
class GalaxyModelQueries;

// Where a position's region id comes from (the galactic regions).
class IRegionOfPosition {
 public:
  virtual ~IRegionOfPosition() = default;
  virtual uint16_t RegionOfPosition(const float point[3]) const = 0;
};

class SystemAccess {
 public:
  static constexpr const char* kInterfaceName = "ISystemAccess";
  // `regions` may be null (every region id then computes as 0).
  SystemAccess(SystemRequestCache& requests, const StarData* catalogue, const IRegionOfPosition* regions,
               std::vector<int32_t> lockedIds, std::vector<int32_t> restrictedModeIds)
      : requests_(requests),
        catalogue_(catalogue),
        regions_(regions),
        listA_(std::move(lockedIds)),
        listB_(std::move(restrictedModeIds)) {}

  // The catalogue once bound (before the ready flag is set).
  void BindCatalogue(const StarData* catalogue) { catalogue_ = catalogue; }
  void SetRegions(const IRegionOfPosition* regions) { regions_ = regions; }
  bool IsReady() const { return ready_.load(std::memory_order_acquire); }
  void SetReady(bool ready) { ready_.store(ready, std::memory_order_release); }

  SystemRequestRef GetSystem(SystemAddress address) { return requests_.GetSystem(address); }
  SystemRequestCache& Requests() const { return requests_; }
  void GetSystems(SystemRequestCache::Entry* entries, uint32_t count, SectorCell* cell) {
    requests_.GetSystems(entries, count, cell);
  }
  // Filters built in storage the caller owns (and destroys).
  SphereSystemFilter* MakeSphereFilter(void* storage, oVector4 centre, float radius, uint32_t kindsLow,
                                       uint32_t kindsHigh) {
    return ::new (storage) SphereSystemFilter(&requests_, centre, radius, KindSet(kindsLow, kindsHigh));
  }
  CellRangeFilter* MakeCellRangeFilter(void* storage, SystemAddress a, SystemAddress b, uint32_t kindsLow,
                                       uint32_t kindsHigh) {
    return ::new (storage) CellRangeFilter(&requests_, a, b, KindSet(kindsLow, kindsHigh));
  }
  MassScaledSphereFilter* MakeMassScaledSphereFilter(void* storage, oVector4 centre, float scale, uint32_t kindsLow,
                                                     uint32_t kindsHigh) {
    return ::new (storage) MassScaledSphereFilter(&requests_, centre, scale, KindSet(kindsLow, kindsHigh));
  }

  // The catalogue's reference position in light years (w 0).
  oVector4 GetCatalogueOrigin() const;
  uint32_t GetCatalogueListCount() const;
  // Record i of the catalogue's list of 16-byte records; null past the end.
  const uint8_t* GetCatalogueListEntry(uint32_t index) const;
  // Record i of that list read as a named star; false past the end.
  bool GetNamedStar(uint32_t index, CatalogueNamedStar* out) const;

  // Normal mode: every system but those of list A; restricted mode: only
  // those of list B. An empty reference counts as catalogue id -1.
  bool IsAccessible(const SystemRequestRef& request) const;
  bool IsLocked(const SystemRequestRef& request) const { return !IsAccessible(request); }
  // Accessible, and the star's permit id 0 or held, and its region id 0 or
  // held. The reference is released before the answer.
  bool IsAccessibleWithPermits(SystemRequestRef request, const std::vector<uint16_t>& permits,
                               const std::vector<uint16_t>& regions) const;
  void SetRestricted(bool restricted) { restricted_.store(restricted, std::memory_order_release); }
  bool IsRestricted() const { return restricted_.load(std::memory_order_acquire); }

 private:
  SystemRequestCache& requests_;
  const StarData* catalogue_;
  const IRegionOfPosition* regions_;
  std::vector<int32_t> listA_;
  std::vector<int32_t> listB_;
  std::atomic<bool> ready_{false};
  std::atomic<bool> restricted_{false};
};

// Whether the galaxy map treats the cell of the address as dense: the mass
// of the level-0 cell at its lowest corner above 100 solar masses, or the
// population map above 0.9 there.
bool IsDenseCell(const GalaxyModelQueries& model, SystemAddress address);
