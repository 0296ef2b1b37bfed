#include "tools/galaxydump/galaxy_dump.h"
#include "tools/galaxydump/dump_text.h"

#include <atomic>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "galaxy/data/star_data.h"
#include "galaxy/sectors/galaxy_statistics.h"
#include "galaxy/sectors/galaxy_system_iterator.h"
#include "galaxy/sectors/name_search.h"
#include "galaxy/sectors/region_index.h"
#include "galaxy/sectors/route_search.h"
#include "galaxy/sectors/sector_cell_cache.h"
#include "galaxy/sectors/sector_stars.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/sectors/system_names.h"
#include "galaxy/sectors/system_request_cache.h"

namespace {

using dump_text::Append;

// FNV-1a over a star's bytes with the name slot cleared (it holds an arena
// offset).
uint64_t Digest(uint64_t hash, const SectorStar& star) {
  SectorStar copy = star;
  copy.name = nullptr;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&copy);
  for (size_t i = 0; i < sizeof(copy); ++i) hash = (hash ^ bytes[i]) * 0x100000001B3ull;
  return hash;
}

}  // namespace

void GalaxyDump::Star(uint32_t index, SectorStar& star, std::string* out) {
  const SystemNames names(regions_, &stars_);
  const oStringA name = sector_star::GetName(star, nullptr, names);
  const oStringA kind = sector_star::GetClassText(star);
  const char* gliese = star.gliese.Get();
  Append(out,
         "  %u %" PRIu64
         " hip %u hd %u gl \"%s\" id %d primary %d mass %u r34 %u mag %d temp %d radius %d setup %u "
         "age %u comp %d flags 0x%04x at %u %u %u w64 %u ext %u %u permit %u region %u source %u b77 %u over %u",
         index, star.address, star.hipparcos, star.henryDraper, gliese ? gliese : "", star.ownId, star.primaryId,
         star.mass, star.reserved34, star.magnitude, star.temperature, star.radius, star.setupValue, star.age,
         star.composition, star.classFlags, star.offsets[0], star.offsets[1], star.offsets[2], star.word64,
         star.extentA, star.extentB, star.permitId, star.regionId, star.source, star.byte77, star.overridden);
  Append(out, " | %s | %s\n", name.Text(), kind.Text());
}

void GalaxyDump::Cell(SystemAddress address, std::string* out) {
  SectorCellRef cell = cache_.GetCell(address);
  if (!cell) {
    Append(out, "cell %" PRIu64 ": cannot be made\n", address.CellPart().Value());
    return;
  }
  const SystemAddress a = cell->Address();
  uint64_t digest = 0xCBF29CE484222325ull;
  for (uint32_t i = 0; i < cell->StarCount(); ++i) digest = Digest(digest, *cell->GetStar(i));
  Append(out,
         "cell %" PRIu64 " level %u at %u %u %u state %d stars %u generated %u covered %" PRIu64
         " step %u nebulae %u clusters %u digest %016" PRIx64 "\n",
         a.Value(), a.CellLevel(), a.FullX(), a.FullY(), a.FullZ(), cell->State(), cell->StarCount(),
         cell->GeneratedCount(), cell->CoveredFraction(), cell->GridStep(), cell->LargeNebulaCount(),
         cell->Clusters().Count(), digest);
  const uint32_t count = cell->StarCount();
  for (uint32_t i = 0; i < count; ++i) {
    if (limit_ != 0 && count > 2 * limit_ && i == limit_) {
      Append(out, "  ... %u more\n", count - 2 * limit_);
      i = count - limit_ - 1;
      continue;
    }
    Star(i, *cell->GetStar(i), out);
  }
}

void GalaxyDump::Chain(uint32_t x, uint32_t y, uint32_t z, std::string* out) {
  for (uint32_t level = 0; level <= kMaxCellLevel; ++level) Cell(SystemAddress::Pack(x, y, z, level), out);
}

void GalaxyDump::Name(const char* text, std::string* out) {
  const char* how = "name";
  SystemAddress address = stars_.FindByName(text, true);
  if (address.IsNull()) {
    how = "designation";
    address = stars_.FindCatalogueDesignation(text);
  }
  if (address.IsNull()) {
    how = "system name";
    address = SystemNames(regions_, &stars_).ParseSystemName(text);
  }
  if (address.IsNull()) {
    Append(out, "\"%s\": not found\n", text);
    return;
  }
  Append(out, "\"%s\": %s %" PRIu64 "\n", text, how, address.Value());
  SectorCellRef cell = cache_.GetCell(address);
  SectorStar* star = cell ? cell->GetStar(address.SystemIndex()) : nullptr;
  if (star == nullptr) {
    Append(out, "  no star at index %u of %u\n", address.SystemIndex(), cell ? cell->StarCount() : 0u);
    return;
  }
  Star(address.SystemIndex(), *star, out);
}

void GalaxyDump::Request(SystemAddress address, std::string* out) {
  const SystemNames names(regions_, &stars_);
  SystemRequestCache requests(cache_, &names, nullptr);
  {
    SystemRequestRef request = requests.GetSystem(address);
    if (!request) {
      Append(out, "request %" PRIu64 ": cannot be made\n", address.Value());
      return;
    }
    request.Resolve();
    Append(out, "request %" PRIu64 " state %d", address.Value(), request->State());
    if (request->State() == SystemRequest::kResolved) {
      const oStringA name = request.GetName();
      Append(out, " \"%s\" mass %u", name.Text(), request.GetStarValue());
    }
    Append(
        out, " kind %u subclass %u luminosity %u magnitude %d colour 0x%08x class colour 0x%08x text %s\n",
        request.GetStarKind(), request.GetStarSubclass(), request.GetStarLuminosity(),
        request.GetStarAbsoluteMagnitude(), request.GetStarColour(), request.GetStarClassColour(),
        StarClassText(static_cast<int32_t>(request.GetStarKind()), static_cast<int32_t>(request.GetStarLuminosity())));
  }
}

void GalaxyDump::Search(const char* text, SystemAddress near, std::string* out) {
  if (density_ == nullptr) {
    Append(out, "search \"%s\": no density model\n", text);
    return;
  }
  SystemNameSearch search(stars_, *density_, regionRecords_, regions_, cache_);
  oArray<oStringA> results;
  // Only the cell allowance ends a dump's search: with the game's time
  // allowance the lists would depend on how busy the machine is.
  SystemNameSearch::Budget budget;
  budget.time = std::chrono::hours(1);
  search.SearchNames(text, &results, 20, near, false, budget);
  Append(out, "search \"%s\" near %" PRIu64 ": %u names, %u cells\n", text, near.Value(), results.Count(),
         search.CellsTaken());
  for (uint32_t i = 0; i < results.Count(); ++i) Append(out, "  %s\n", results[i].Text());
}

void GalaxyDump::Route(SystemAddress from, SystemAddress to, float jumpRange, float maxLength, std::string* out) {
  const SystemNames names(regions_, &stars_);
  SystemRequestCache requests(cache_, &names, nullptr);
  {
    SystemAccess access(requests, &stars_, nullptr, {}, {});
    RouteSearch search(access, nullptr);
    SystemRequestRef a = requests.GetSystem(from), b = requests.GetSystem(to);
    if (!a.Resolve() || !b.Resolve()) {
      Append(out, "route %" PRIu64 " to %" PRIu64 ": no such system\n", from.Value(), to.Value());
      return;
    }
    const uint32_t cellsBefore = cache_.CellCount();
    search.Start({a, b}, 0xFFFFFFFFu, 0x4FFFu, {}, jumpRange, maxLength, false);
    const RouteQuery& q = search.Query();
    Append(out,
           "route \"%s\" to \"%s\" jump %.2f max %.2f: %s, %zu systems, %.3f LY, %u nodes expanded, %u cells held\n",
           a.GetName().Text(), b.GetName().Text(), static_cast<double>(jumpRange), static_cast<double>(maxLength),
           q.Succeeded() ? "found" : "not found", q.route.size(), static_cast<double>(q.routeLength),
           search.LastExpanded(), cache_.CellCount() - cellsBefore);
    for (const SystemRequestRef& r : q.route)
      Append(out, "  %" PRIu64 " %s\n", r.GetAddress().Value(), r.GetName().Text());
  }
}

namespace {

// The y cells every slice spans.
constexpr uint32_t kSliceYStart = 3000;
constexpr uint32_t kSliceYEnd = 5000;

struct SliceWalk {
  SystemRequestCache* requests;
  GalaxyStatistics* statistics;
  const std::vector<std::pair<uint32_t, uint32_t>>* slices;
  std::atomic<size_t> next{0};
};

// One walker: takes slices until none is left and counts every system of
// each into its own block.
void WalkSlices(SliceWalk* walk, uint32_t block) {
  for (;;) {
    const size_t i = walk->next.fetch_add(1, std::memory_order_relaxed);
    if (i >= walk->slices->size()) return;
    const auto [x, z] = (*walk->slices)[i];
    // The box runs from (x, 3000, z) up to but not into (x + 1, 5000, z + 1):
    // one column wide, so neighbouring slices never count a star twice.
    CellRangeFilter box(walk->requests, SystemAddress::Pack(x, kSliceYStart, z, 0),
                        SystemAddress::Pack(x, kSliceYEnd - 1, z, 0), KindSet(0xFFFFFFFFu, 0xFFFFFFFFu));
    GalaxySystemIterator it = GalaxySystemIterator::Start(&box);
    for (;;) {
      while (!it.Advance()) std::this_thread::yield();  // a cell another walker generates
      if (it.State() == GalaxySystemIterator::kEnded) break;
      const SystemRequestRef request = it.Current();
      while (request->State() == SystemRequest::kUnresolved) {
        if (request->Resolve() == SystemRequest::kUnresolved) std::this_thread::yield();
      }
      walk->statistics->CountStar(block, &request);
      it.Next();
    }
  }
}

}  // namespace

uint32_t GalaxyDump::Report(uint32_t x0, uint32_t x1, uint32_t z0, uint32_t z1, uint32_t threads,
                            GalaxyStatistics* statistics) {
  // The slicing cursor: z fastest, then x; the end tests run after a slice
  // is issued and compare with "at or past", so a range of width 0 ends.
  std::vector<std::pair<uint32_t, uint32_t>> slices;
  for (uint32_t x = x0, z = z0;;) {
    slices.emplace_back(x, z);
    if (++z >= z1) {
      z = z0;
      if (++x >= x1) break;
    }
  }
  const SystemNames names(regions_, &stars_);
  SystemRequestCache requests(cache_, &names, nullptr);
  {
    SliceWalk walk;
    walk.requests = &requests;
    walk.statistics = statistics;
    walk.slices = &slices;
    if (threads < 1) threads = 1;
    if (threads > GalaxyStatistics::kBlockCount) threads = GalaxyStatistics::kBlockCount;
    std::vector<std::thread> walkers;
    for (uint32_t t = 1; t < threads; ++t) walkers.emplace_back(WalkSlices, &walk, t);
    WalkSlices(&walk, 0);
    for (std::thread& w : walkers) w.join();
  }
  return static_cast<uint32_t>(slices.size());
}
