#include "galaxy/sectors/system_access.h"

#include <algorithm>
#include <cstring>

#include "galaxy/data/galaxy_model_queries.h"
#include "galaxy/data/star_data.h"

oVector4 SystemAccess::GetCatalogueOrigin() const {
  if (catalogue_ == nullptr) return oVector4::Zero();
  return oVector4(catalogue_->reference[0] / 32.0f, catalogue_->reference[1] / 32.0f, catalogue_->reference[2] / 32.0f,
                  0.0f);
}

uint32_t SystemAccess::GetCatalogueListCount() const { return catalogue_ ? catalogue_->entries16Count : 0; }

const uint8_t* SystemAccess::GetCatalogueListEntry(uint32_t index) const {
  if (catalogue_ == nullptr || index >= catalogue_->entries16Count) return nullptr;
  const uint8_t* list = catalogue_->entries16.Get();
  return list ? list + uint64_t{index} * 16 : nullptr;
}

bool SystemAccess::GetNamedStar(uint32_t index, CatalogueNamedStar* out) const {
  const uint8_t* entry = GetCatalogueListEntry(index);
  if (entry == nullptr) return false;
  std::memcpy(out, entry, sizeof(CatalogueNamedStar));
  return true;
}

bool SystemAccess::IsAccessible(const SystemRequestRef& request) const {
  const SectorStar* star = request ? request->Star() : nullptr;
  const int32_t id = star ? star->ownId : -1;
  if (IsRestricted()) return std::find(listB_.begin(), listB_.end(), id) != listB_.end();
  return std::find(listA_.begin(), listA_.end(), id) == listA_.end();
}

bool SystemAccess::IsAccessibleWithPermits(SystemRequestRef request, const std::vector<uint16_t>& permits,
                                           const std::vector<uint16_t>& regions) const {
  const bool accessible = IsAccessible(request);
  SectorStar* star = request ? request->Star() : nullptr;
  uint16_t permit = 0, region = 0;
  if (star != nullptr) {
    permit = star->permitId;
    std::atomic_ref<uint16_t> stored(star->regionId);
    region = stored.load(std::memory_order_acquire);
    if (region == 0xFFFF) {
      const oVector4 p = request.GetPosition();
      const float point[3] = {p.x(), p.y(), p.z()};
      uint16_t computed = regions_ ? regions_->RegionOfPosition(point) : 0;
      uint16_t expected = 0xFFFF;
      if (!stored.compare_exchange_strong(expected, computed, std::memory_order_acq_rel)) computed = expected;
      region = computed;
    }
  }
  request.Release();
  const bool permitHeld = permit == 0 || std::find(permits.begin(), permits.end(), permit) != permits.end();
  const bool regionHeld = region == 0 || std::find(regions.begin(), regions.end(), region) != regions.end();
  return accessible && permitHeld && regionHeld;
}

bool IsDenseCell(const GalaxyModelQueries& model, SystemAddress address) {
  const SystemAddress corner = SystemAddress::Pack(address.FullX(), address.FullY(), address.FullZ(), 0);
  if (model.CellMassFixed(corner) > 0x640000u) return true;
  return model.PopulationMapValue(address.CellPart()) > 29491.0 / 32768.0;
}
