#include "tools/standin_galaxy/region_writer.h"

#include <cstring>
#include <map>

#include "galaxy/model/system_address.h"

namespace standin {

uint32_t WriteGalaxyRegions(const std::vector<RegionSource>& regions, BlockBuilder* block) {
  const uint32_t root = block->Align(16);
  block->Reserve(8);
  block->PutU32(root + 4, static_cast<uint32_t>(regions.size()));
  if (regions.empty()) return root;
  const uint32_t records = block->Align(4);
  // A record holds the name pointer at 0, id at 16, flag at 18, box corners at 20 and 32, and the
  // sphere pointer and count at 44 and 48. The upper z bound of record 1 is thus at 52 + 32 + 8 =
  // 92.
  block->Reserve(static_cast<uint32_t>(52 * regions.size()));
  block->PointAt(root, records);
  for (size_t i = 0; i < regions.size(); ++i) {
    const RegionSource& r = regions[i];
    const uint32_t at = records + static_cast<uint32_t>(52 * i);
    block->PointAtText(at, r.name.c_str());
    block->PutU16(at + 16, r.id);
    block->PutU8(at + 18, r.flag);
    for (int a = 0; a < 3; ++a) {
      block->PutU32(at + 20 + 4 * a, static_cast<uint32_t>(r.boxMin[a]));
      block->PutU32(at + 32 + 4 * a, static_cast<uint32_t>(r.boxMax[a]));
    }
    block->PutU32(at + 48, static_cast<uint32_t>(r.spheres.size()));
    if (r.spheres.empty()) continue;
    const uint32_t spheres = block->Align(4);
    block->Reserve(static_cast<uint32_t>(16 * r.spheres.size()));
    block->PointAt(at + 44, spheres);
    for (size_t k = 0; k < r.spheres.size(); ++k) {
      const uint32_t s = spheres + static_cast<uint32_t>(16 * k);
      block->PutF32(s, r.spheres[k].x);
      block->PutF32(s + 4, r.spheres[k].y);
      block->PutF32(s + 8, r.spheres[k].z);
      block->PutF32(s + 12, r.spheres[k].radius);
    }
  }
  return root;
}

uint32_t WriteSystemOverrides(const std::vector<OverrideSource>& overrides, BlockBuilder* block) {
  std::vector<uint64_t> cells;
  // The map alone would give the cells in ascending order; `cells` keeps the order of first
  // appearance. The stored pointers refer to elements of `overrides`, which must stay unchanged
  // during the call.
  std::map<uint64_t, std::vector<const OverrideSource*>> byCell;
  for (const OverrideSource& o : overrides) {
    const uint64_t cell = SystemAddress(o.address).CellPart().Value();
    if (!byCell.count(cell)) cells.push_back(cell);
    byCell[cell].push_back(&o);
  }
  const uint32_t root = block->Align(16);
  block->Reserve(8);
  block->PutU32(root + 4, static_cast<uint32_t>(cells.size()));
  if (cells.empty()) return root;
  const uint32_t entries = block->Align(8);
  block->Reserve(static_cast<uint32_t>(16 * cells.size()));
  block->PointAt(root, entries);
  for (size_t c = 0; c < cells.size(); ++c) {
    const uint32_t e = entries + static_cast<uint32_t>(16 * c);
    const std::vector<const OverrideSource*>& list = byCell[cells[c]];
    block->PutU64(e, cells[c]);
    block->PutU32(e + 12, static_cast<uint32_t>(list.size()));
    const uint32_t records = block->Align(8);
    block->Reserve(static_cast<uint32_t>(104 * list.size()));
    block->PointAt(e + 8, records);
    for (size_t r = 0; r < list.size(); ++r) {
      const uint32_t at = records + static_cast<uint32_t>(104 * r);
      block->PutU64(at, list[r]->address);
      for (uint32_t b = 0; b < 96; ++b) block->PutU8(at + 8 + b, list[r]->fields[b]);
    }
  }
  return root;
}

std::vector<RegionSource> StandInRegions() {
  // Light years to 1/32 LY.
  auto box = [](RegionSource* r, float x0, float y0, float z0, float x1, float y1, float z1) {
    const float lo[3] = {x0, y0, z0}, hi[3] = {x1, y1, z1};
    // Whole light years of this size stay exact in float: 49885 * 32 = 1596320, well below 2^24,
    // so the cast drops nothing.
    for (int a = 0; a < 3; ++a) {
      r->boxMin[a] = static_cast<int32_t>(lo[a] * 32.0f);
      r->boxMax[a] = static_cast<int32_t>(hi[a] * 32.0f);
    }
  };
  std::vector<RegionSource> regions(3);
  // A bubble around the reference point, 200 LY across.
  regions[0].name = "Stand-In Reach";
  regions[0].id = 1;
  // The centre is kReferencePosition in light years: (4998 * 320 + 160) / 32 = 49985. The box is
  // the centre plus and minus the radius.
  regions[0].spheres = {{49985.0f, 40985.0f, 24105.0f, 100.0f}};
  box(&regions[0], 49885.0f, 40885.0f, 24005.0f, 50085.0f, 41085.0f, 24205.0f);
  // A flagged region of two spheres towards the galactic centre.
  regions[1].name = "Stand-In Expanse";
  regions[1].id = 2;
  regions[1].flag = 1;
  // The centres are 600 LY apart and the radii add up to 700, so the spheres overlap. In z the box
  // runs from 30000 - 400 to 30600 + 300.
  regions[1].spheres = {{49985.0f, 40955.0f, 30000.0f, 400.0f}, {49985.0f, 40955.0f, 30600.0f, 300.0f}};
  box(&regions[1], 49585.0f, 40555.0f, 29600.0f, 50385.0f, 41355.0f, 30900.0f);
  // The galactic core.
  regions[2].name = "Stand-In Core";
  regions[2].id = 3;
  regions[2].spheres = {{49985.0f, 40955.0f, 50105.0f, 2000.0f}};
  box(&regions[2], 47985.0f, 38955.0f, 48105.0f, 51985.0f, 42955.0f, 52105.0f);
  return regions;
}

std::vector<OverrideSource> StandInOverrides() {
  std::vector<OverrideSource> overrides(1);
  // Sol: its age (mask 0x10) set to 4600 Myr.
  overrides[0].address = 10477373803ull;
  const uint32_t mask = 0x10u;
  const uint16_t age = 4600;
  // 56 and 28 are offsets in the written 104-byte record, whose first 8 bytes are the address; the
  // mask therefore fills fields[48..51] and the age fields[20..21].
  std::memcpy(overrides[0].fields + (56 - 8), &mask, 4);
  std::memcpy(overrides[0].fields + (28 - 8), &age, 2);
  return overrides;
}

}  // namespace standin
