/*
 * Turns cached trade routes into flows between stars, and flows into map particles. Configure
 * loads the filters; Rebuild then takes the routes of shown commodities, groups them by origin,
 * weighs each against its reverse, merges those that pass by destination and category, and keeps a
 * limited number per origin. The particles' Update reads the result for the stars it is given, so
 * it must follow Rebuild to see new flows. The hash indexes share one epoch number, which lets a
 * rebuild empty them without clearing their slots.
 */
#include "game/maps/galaxy/trade_route_flows.h"

#include <algorithm>
#include <cmath>

#include "game/interfaces/player_options.h"
#include "game/interfaces/trade_route_cache.h"

namespace {

// The largest value below 1 a float holds.
constexpr float kBelowOne = 0.99999994f;

// Maps 32 random bits to 0 up to just below 1. The largest inputs, such as 0xFFFFFFFF, round up to
// 4294967296 as a float and would give exactly 1 without the cap.
float UnitOf(uint32_t x) { return std::min(static_cast<float>(x) / 4294967296.0f, kBelowOne); }

}  // namespace

// --- Filters ------------------------------------------------------------------

void TradeRouteFilters::Configure(const TradeRouteCategoryConfig* categories, uint32_t categoryCount,
                                  const TradeRouteCommodityConfig* commodities, uint32_t commodityCount,
                                  const IPlayerOptions* options) {
  // The tables keep pointers into the config arrays, so those arrays must stay in place until the
  // next Configure. Without options everything starts enabled.
  categories_.clear();
  commodities_.clear();
  commodityIndex_.ClearNodes();
  names_.clear();
  const oStringA categorySection(kCategorySection);
  const oStringA commoditySection(kCommoditySection);
  for (uint32_t i = 0; i < categoryCount; ++i) {
    TradeCategory category;
    category.config = &categories[i];
    const oStringA name(categories[i].name != nullptr ? categories[i].name : "");
    category.enabled = options == nullptr || options->GetVisibilityFlag(categorySection, name, true);
    categories_.push_back(std::move(category));
  }
  for (uint32_t i = 0; i < commodityCount; ++i) {
    TradeCommodity commodity;
    commodity.config = &commodities[i];
    const oStringA name(commodities[i].name != nullptr ? commodities[i].name : "");
    commodity.enabled = options == nullptr || options->GetVisibilityFlag(commoditySection, name, true);
    const int32_t category = commodities[i].category;
    // A commodity with an unknown category stays in the table, so indexes still match the config,
    // but it belongs to no category and IsShown is false for it.
    if (category >= 0 && static_cast<uint32_t>(category) < categories_.size()) {
      categories_[static_cast<size_t>(category)].commodities.push_back(i);
    }
    names_.emplace_back(name);
    // Keyed by the handle of the symbol just stored in names_. If two entries share a handle, the
    // later index replaces the earlier.
    if (auto* node = commodityIndex_.FindOrInsert(names_.back().Handle())) node->value = i;
    commodities_.push_back(commodity);
  }
}

bool TradeRouteFilters::SetCategoryEnabled(uint32_t index, bool enabled, IPlayerOptions* options) {
  if (index >= categories_.size()) return false;
  TradeCategory& category = categories_[index];
  category.enabled = enabled;
  if (options != nullptr) {
    options->SetVisibilityFlag(oStringA(kCategorySection), oStringA(category.config->name), enabled, true);
  }
  return true;
}

bool TradeRouteFilters::SetCommodityEnabled(uint32_t index, bool enabled, IPlayerOptions* options) {
  if (index >= commodities_.size()) return false;
  TradeCommodity& commodity = commodities_[index];
  commodity.enabled = enabled;
  if (options != nullptr) {
    options->SetVisibilityFlag(oStringA(kCommoditySection), oStringA(commodity.config->name), enabled, true);
  }
  return true;
}

int32_t TradeRouteFilters::CommodityOf(const oSymbol& name) const {
  if (name.IsEmpty() || !name.IsValid()) return -1;
  const auto* node = commodityIndex_.Find(name.Handle());
  return node != nullptr ? static_cast<int32_t>(node->value) : -1;
}

int32_t TradeRouteFilters::CategoryOf(uint32_t commodity) const {
  if (commodity >= commodities_.size()) return -1;
  const int32_t category = commodities_[commodity].config->category;
  return category >= 0 && static_cast<uint32_t>(category) < categories_.size() ? category : -1;
}

bool TradeRouteFilters::IsShown(uint32_t commodity) const {
  const int32_t category = CategoryOf(commodity);
  // CategoryOf gives -1 for a bad commodity index as well, so testing it first guards both lookups
  // that follow.
  return category >= 0 && commodities_[commodity].enabled && categories_[static_cast<size_t>(category)].enabled;
}

float TradeRouteFilters::EnabledFraction() const {
  if (commodities_.empty()) return 0.0f;
  uint32_t shown = 0;
  for (uint32_t i = 0; i < commodities_.size(); ++i) shown += IsShown(i) ? 1u : 0u;
  // Counts over all commodities, including those without a valid category: 3 shown of 12 gives
  // 0.25.
  return static_cast<float>(shown) / static_cast<float>(commodities_.size());
}

// --- Flows ---------------------------------------------------------------------

void RouteFlowKeyWords(const RouteFlowKey& key, uint32_t words[5]) {
  // Low word before high word: an origin of 0x0000000200000001 gives 1, then 2. The particle seed
  // is built from these words, so changing their order moves every particle.
  words[0] = static_cast<uint32_t>(key.origin);
  words[1] = static_cast<uint32_t>(key.origin >> 32);
  words[2] = static_cast<uint32_t>(key.destination);
  words[3] = static_cast<uint32_t>(key.destination >> 32);
  words[4] = static_cast<uint32_t>(key.category);
}

uint32_t RouteFlowKeyTraits::Hash(const RouteFlowKey& key) {
  // The destination's hash goes into the upper half before mixing. A plain XOR of both ends would
  // give a flow and its reverse the same value.
  return HashUInt64(HashUInt64(key.origin) ^ (static_cast<uint64_t>(HashUInt64(key.destination)) << 32) ^
                    HashUInt32(static_cast<uint32_t>(key.category)));
}

namespace {

// Places a key of up to two 64-bit words and a 32-bit word in an index.
uint32_t SlotHash(uint64_t a, uint64_t b, uint32_t c) {
  // The two ids get different multipliers, so swapping them changes the result. The closing shifts
  // bring high bits down, because the indexes use only the low bits as a position.
  uint64_t h = a * 0x9E3779B97F4A7C15ull;
  h ^= (b + static_cast<uint64_t>(c) * 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
  h ^= h >> 29;
  h *= 0xBF58476D1CE4E5B9ull;
  h ^= h >> 32;
  return static_cast<uint32_t>(h);
}

// The slot of the entry with `hash` for which `same(value)` holds, or the
// free slot where it goes (`*added`; its value left for the caller). The
// index is never full: it has more slots than its list has entries.
template <class Slot, class Same>
Slot* Probe(std::vector<Slot>& slots, uint32_t epoch, uint32_t hash, const Same& same, bool* added) {
  // The mask works only for a power of two, which ResizeSlots provides. A stamp from an earlier
  // epoch means the slot is free, whatever hash and value it still holds.
  const size_t mask = slots.size() - 1;
  for (size_t i = hash & mask;; i = (i + 1) & mask) {
    Slot& slot = slots[i];
    if (slot.stamp != epoch) {
      slot.stamp = epoch;
      slot.hash = hash;
      *added = true;
      return &slot;
    }
    if (slot.hash == hash && same(slot.value)) {
      *added = false;
      return &slot;
    }
  }
}

// One of 64 bits for a star: an origin's mask of its destinations' bits
// rules most reverse routes out without a look at its routes.
uint64_t DestinationBit(uint64_t star) { return 1ull << ((star * 0x9E3779B97F4A7C15ull) >> 58); }

}  // namespace

void TradeRouteFlows::ResizeSlots(std::vector<Slot>& slots, size_t capacity) {
  size_t size = 64;
  while (size < capacity) size <<= 1;
  // Growing discards the contents, so a caller must not need the old entries. A capacity of 151
  // gives 256 slots, and an index that is already large enough is left as it is.
  if (slots.size() >= size) return;
  slots.assign(size, Slot{});
}

void TradeRouteFlows::NextEpoch() {
  // Raising the epoch makes every slot stale at once. When the counter wraps to 0, old stamps
  // could match again, so all are reset to 0 and counting restarts at 1.
  if (++epoch_ != 0) return;
  for (auto* slots : {&routeSlots_, &flowSlots_}) {
    for (Slot& slot : *slots) slot.stamp = 0;
  }
  for (OriginSlot& slot : originSlots_) slot.stamp = 0;
  epoch_ = 1;
}

uint32_t TradeRouteFlows::OriginIndex(uint64_t id) {
  // A quarter of the slots at most are taken (short probes: this runs for
  // every route); a fuller index doubles, every origin placed again.
  if ((originIds_.size() + 1) * 4 > originSlots_.size()) {
    // Starts at 64 and doubles, which keeps the size a power of two. The 16th origin still fits in
    // 64 slots (16 * 4 = 64); the 17th needs 68 and brings 128.
    originSlots_.assign(std::max<size_t>(64, originSlots_.size() * 2), OriginSlot{});
    const size_t mask = originSlots_.size() - 1;
    for (uint32_t v = 0; v < originIds_.size(); ++v) {
      size_t i = SlotHash(originIds_[v], 0, 0) & mask;
      while (originSlots_[i].stamp == epoch_) i = (i + 1) & mask;
      originSlots_[i] = OriginSlot{originIds_[v], epoch_, v};
    }
  }
  const size_t mask = originSlots_.size() - 1;
  for (size_t i = SlotHash(id, 0, 0) & mask;; i = (i + 1) & mask) {
    OriginSlot& slot = originSlots_[i];
    if (slot.stamp != epoch_) {
      // The value is the origin's position in originIds_, in the order met, so it must be read
      // before the id is appended.
      slot = OriginSlot{id, epoch_, static_cast<uint32_t>(originIds_.size())};
      originIds_.push_back(id);
      return slot.value;
    }
    if (slot.id == id) return slot.value;
  }
}

uint32_t TradeRouteFlows::FindOrigin(uint64_t id) const {
  if (originSlots_.empty()) return kNone;
  const size_t mask = originSlots_.size() - 1;
  // Ends at the first free slot; OriginIndex leaves at least three quarters of them free, so there
  // is one to reach.
  for (size_t i = SlotHash(id, 0, 0) & mask; originSlots_[i].stamp == epoch_; i = (i + 1) & mask) {
    if (originSlots_[i].id == id) return originSlots_[i].value;
  }
  return kNone;
}

float TradeRouteFlows::ReverseAmount(const Route& route) {
  // Looks for the same commodity going the other way, in the group of the route's destination.
  // Needs the groups and masks of the current rebuild: originStart_ serves as the end of each
  // group only after the routes have been placed.
  const uint32_t origin = FindOrigin(route.to);
  if (origin == kNone || (originMasks_[origin] & DestinationBit(route.from)) == 0) return 0.0f;
  const uint32_t begin = originBegin_[origin];
  const uint32_t end = originStart_[origin];
  if (end - begin <= kScannedRoutes) {
    for (uint32_t i = begin; i < end; ++i) {
      const Route& other = grouped_[i];
      if (other.to == route.from && other.commodity == route.commodity) return other.amount;
    }
    return 0.0f;
  }
  if (!routesIndexed_) {
    // The routes of the large origins by hash, made once a rebuild needs it.
    ResizeSlots(routeSlots_, grouped_.size() + grouped_.size() / 2 + 1);
    bool added = false;
    for (uint32_t o = 0; o < originIds_.size(); ++o) {
      if (originStart_[o] - originBegin_[o] <= kScannedRoutes) continue;
      for (uint32_t i = originBegin_[o]; i < originStart_[o]; ++i) {
        const Route& r = grouped_[i];
        Slot* slot = Probe(
            routeSlots_, epoch_, SlotHash(r.from, r.to, r.commodity),
            [&](uint32_t v) {
              return grouped_[v].from == r.from && grouped_[v].to == r.to && grouped_[v].commodity == r.commodity;
            },
            &added);
        // If the cache holds the same route twice, the first keeps the slot, which matches the
        // scan above returning the first hit.
        if (added) slot->value = i;
      }
    }
    routesIndexed_ = true;
  }
  const uint32_t hash = SlotHash(route.to, route.from, route.commodity);
  const size_t mask = routeSlots_.size() - 1;
  for (size_t i = hash & mask; routeSlots_[i].stamp == epoch_; i = (i + 1) & mask) {
    const Slot& slot = routeSlots_[i];
    if (slot.hash != hash) continue;
    const Route& other = grouped_[slot.value];
    if (other.from == route.to && other.to == route.from && other.commodity == route.commodity) return other.amount;
  }
  return 0.0f;
}

bool TradeRouteFlows::Rebuild(const ITradeRouteCache& cache, const TradeRouteFilters& filters) {
  const uint32_t generation = cache.GetGeneration();
  // Only the cache's generation is compared. A changed filter does not show here, so
  // rebuildNeeded_ has to be set for it to take effect.
  if (generation != seenGeneration_) rebuildNeeded_ = true;
  if (!rebuildNeeded_) return false;
  seenGeneration_ = generation;
  rebuildNeeded_ = false;
  flows_.clear();
  origins_.clear();
  routes_.clear();
  originIds_.clear();
  // Must come after originIds_ is cleared and before the first OriginIndex call, or the index
  // would still answer with positions from the previous rebuild.
  NextEpoch();
  // The shown routes, each with its origin. The few commodities of the
  // routes are remembered by symbol handle as they are met (a symbol held
  // by a route stays valid through the walk).
  struct Known {
    uint32_t handle;
    int32_t category;  // -1: not shown
  };
  Known known[32];
  uint32_t knownCount = 0;
  const TradeRouteIterator end = cache.EndRoutes();
  for (TradeRouteIterator it = cache.BeginRoutes(); it != end; ++it) {
    const TradeRouteEntry& route = *it;
    int32_t category = -1;
    const uint32_t handle = route.key.commodity.Handle();
    uint32_t k = 0;
    while (k < knownCount && known[k].handle != handle) ++k;
    if (k < knownCount) {
      category = known[k].category;
    } else {
      const int32_t commodity = filters.CommodityOf(route.key.commodity);
      if (commodity >= 0 && filters.IsShown(static_cast<uint32_t>(commodity))) {
        category = filters.CategoryOf(static_cast<uint32_t>(commodity));
      }
      // Hidden commodities are remembered too, as -1. Once the 32 places are used, further
      // commodities are looked up for every route: slower, with the same result.
      if (handle != 0 && knownCount < 32) known[knownCount++] = Known{handle, category};
    }
    if (category < 0) continue;
    routes_.push_back(Route{route.key.from, route.key.to, handle, category, route.amount, OriginIndex(route.key.from)});
  }
  // The routes grouped by origin, the origins in ascending id, each
  // origin's routes in the order the walk met them.
  const uint32_t routeCount = static_cast<uint32_t>(routes_.size());
  const uint32_t originCount = static_cast<uint32_t>(originIds_.size());
  originOrder_.resize(originCount);
  // Sorts positions rather than the ids themselves, because the routes already refer to origins by
  // position.
  for (uint32_t i = 0; i < originCount; ++i) originOrder_[i] = i;
  std::sort(originOrder_.begin(), originOrder_.end(),
            [this](uint32_t x, uint32_t y) { return originIds_[x] < originIds_[y]; });
  originBegin_.assign(originCount, 0);
  originMasks_.assign(originCount, 0);
  for (const Route& r : routes_) {
    // Holds each origin's route count at first; the loop below turns the counts into start places.
    // Suppose ids 9 and 4 are met in that order with 2 and 3 routes: id 4 starts at 0 and id 9 at
    // 3.
    ++originBegin_[r.origin];
    originMasks_[r.origin] |= DestinationBit(r.to);
  }
  uint32_t place = 0;
  for (uint32_t met : originOrder_) {
    const uint32_t count = originBegin_[met];
    originBegin_[met] = place;
    place += count;
  }
  originStart_ = originBegin_;  // each origin's next place, then its end
  grouped_.resize(routeCount);
  // Places the routes in one pass, keeping their order within an origin. In the example above the
  // next places end at 3 for id 4 and 5 for id 9, the ends of their groups.
  for (const Route& r : routes_) grouped_[originStart_[r.origin]++] = r;
  // The old index points into the previous grouping, so it must be made again before use.
  routesIndexed_ = false;
  // Every route of the cache was walked, so the reverse of a shown route is
  // among the shown ones when the cache holds it (same commodity), in its
  // destination's group: its amount comes from there, 0 when absent.
  // Each origin's flows, net of the reverse routes, summed per destination
  // and category in table order (the order their first route was met),
  // then pruned to the largest.
  bool added = false;
  // Ascending ids matter here: they leave origins_ sorted, which the binary search in FlowsOf
  // relies on.
  for (uint32_t met : originOrder_) {
    const uint32_t first = static_cast<uint32_t>(flows_.size());
    bool indexed = false;
    for (uint32_t next = originBegin_[met]; next < originStart_[met]; ++next) {
      const Route& r = grouped_[next];
      // Of 10 units out and 4 back, only the outward route passes. Equal amounts drop both
      // directions, and the negated test also drops NaN.
      if (!(r.amount - ReverseAmount(r) > 0.0f)) continue;
      const RouteFlowKey key{r.from, r.to, r.category};
      RouteFlow* flow = nullptr;
      const uint32_t count = static_cast<uint32_t>(flows_.size()) - first;
      if (!indexed && count > kScannedFlows) {
        // A large origin: its flows by hash from here on.
        ResizeSlots(flowSlots_, routeCount + routeCount / 2 + 1);
        // The flows found so far already have distinct keys, so the comparison answers false and
        // each takes a slot of its own.
        for (uint32_t f = first; f < flows_.size(); ++f) {
          const RouteFlowKey& k2 = flows_[f].key;
          Probe(
              flowSlots_, epoch_, SlotHash(k2.origin, k2.destination, static_cast<uint32_t>(k2.category)),
              [](uint32_t) { return false; }, &added)
              ->value = f;
        }
        indexed = true;
      }
      if (indexed) {
        Slot* slot = Probe(
            flowSlots_, epoch_, SlotHash(r.from, r.to, static_cast<uint32_t>(r.category)),
            [&](uint32_t v) { return flows_[v].key == key; }, &added);
        if (added) {
          // The position the new flow will have once it is appended below.
          slot->value = static_cast<uint32_t>(flows_.size());
        } else {
          flow = &flows_[slot->value];
        }
      } else {
        for (uint32_t f = first; f < flows_.size(); ++f) {
          if (flows_[f].key == key) {
            flow = &flows_[f];
            break;
          }
        }
      }
      if (flow != nullptr) {
        flow->sum += r.amount;
      } else {
        flows_.push_back(RouteFlow{key, r.amount});
      }
    }
    const uint32_t kept = KeepLargest(flows_.data() + first, static_cast<uint32_t>(flows_.size()) - first);
    flows_.resize(first + kept);
    // An origin left without flows gets no entry, so FlowsOf answers an empty span for it.
    if (kept > 0) origins_.push_back(Origin{originIds_[met], first, kept});
  }
  return true;
}

uint32_t TradeRouteFlows::KeepLargest(RouteFlow* flows, uint32_t count) {
  constexpr uint32_t limit = kMaxFlowsPerOrigin;
  if (count <= limit) return count;
  float largest[limit] = {};  // descending
  for (uint32_t f = 0; f < count; ++f) {
    float value = flows[f].sum;
    // Compares with the smallest value kept so far, so most flows of a large origin can leave
    // before the insertion.
    if (!(value > largest[limit - 1])) continue;
    // Inserted in its place, the smaller ones moved down.
    for (float& place : largest) {
      const float higher = std::max(place, value);
      value = std::min(place, value);
      place = higher;
    }
  }
  // Every sum above the smallest kept stays, and of those equal to it the
  // first in table order until the limit is full (counting the larger ones
  // wherever they lie, so a larger sum met late never makes one flow too
  // many).
  const float threshold = largest[limit - 1];
  // With a limit of 3, sums 5, 9, 5, 5, 7 give the largest 9, 7, 5 and a threshold of 5. Two lie
  // above it, so room is 1: the first 5 stays, the other two go, and the result is 5, 9, 7 in
  // table order.
  uint32_t room = limit;
  for (float value : largest) room -= value > threshold ? 1u : 0u;
  uint32_t write = 0;
  for (uint32_t f = 0; f < count; ++f) {
    const float value = flows[f].sum;
    if (value < threshold) continue;
    if (value == threshold) {
      if (room == 0) continue;
      --room;
    }
    // Compacts in place: write is never ahead of f, so no unread flow is overwritten.
    flows[write++] = flows[f];
  }
  return write;
}

std::span<const RouteFlow> TradeRouteFlows::FlowsOf(uint64_t origin) const {
  const auto it = std::lower_bound(origins_.begin(), origins_.end(), origin,
                                   [](const Origin& o, uint64_t id) { return o.id < id; });
  if (it == origins_.end() || it->id != origin) return {};
  // The span points into flows_, so it holds only until the next rebuild.
  return std::span<const RouteFlow>(flows_.data() + it->first, it->count);
}

float TradeRouteFlows::SumOf(const RouteFlowKey& key) const {
  for (const RouteFlow& flow : FlowsOf(key.origin)) {
    if (flow.key == key) return flow.sum;
  }
  // Also the answer for a flow that was pruned from its origin.
  return -1.0f;
}

// --- Particles -----------------------------------------------------------------

uint32_t RouteParticleSeed(const RouteFlowKey& key) {
  uint32_t words[5];
  RouteFlowKeyWords(key, words);
  uint32_t h = 0;
  for (uint32_t word : words) {
    // Multiplying by 1025 equals adding the value shifted left by 10; 9 and 32769 below do the
    // same for shifts of 3 and 15.
    h = (h + word) * 1025u;
    h ^= h >> 6;
  }
  h *= 9u;
  h ^= h >> 11;
  h *= 32769u;
  // Zero is replaced because the xorshift generator would stay at zero for good.
  return h != 0 ? h : 1u;
}

uint32_t RouteXorshift(uint32_t& state) {
  // The state must not be zero on entry and then never becomes zero. The caller's variable is
  // advanced, so each call gives the next number of the sequence.
  state ^= state << 13;
  state ^= state >> 17;
  state ^= state << 5;
  return state;
}

void DrawRouteParticle(RouteParticle& particle) {
  // Needs the key to be set already. Everything drawn depends on the key alone, so a particle that
  // is removed and made again gets the same offset and phase.
  uint32_t state = RouteParticleSeed(particle.key);
  float values[3];
  // The generator gives no zero, so taking 1 away makes the lowest value reachable without
  // wrapping around.
  for (float& value : values) value = UnitOf(RouteXorshift(state) - 1u);
  // Stretches 0 to 1 into -1 to 1. The draws are used last to first, and reordering them would
  // move the particles.
  particle.offset[0] = 2.0f * values[2] - 1.0f;
  particle.offset[1] = 2.0f * values[1] - 1.0f;
  particle.offset[2] = 2.0f * values[0] - 1.0f;
  particle.phase = UnitOf(RouteXorshift(state));
}

const RouteParticle* TradeRouteParticles::Find(const RouteFlowKey& key) const {
  const auto* node = particles_.Find(key);
  return node != nullptr ? &node->value : nullptr;
}

uint32_t TradeRouteParticles::MarkerCount(const RouteParticle& particle, float segmentLength, int32_t baseCount) {
  const float dx = particle.destination[0] - particle.origin[0];
  const float dy = particle.destination[1] - particle.origin[1];
  const float dz = particle.destination[2] - particle.origin[2];
  const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
  // A length of 0 or less (or NaN) leaves only the base count.
  const double segments = segmentLength > 0.0f ? std::ceil(distance / segmentLength) : 0.0;
  // Summed as a double and clamped before the conversion, so a huge quotient cannot overflow the
  // integer. A distance of 250 with segments of 100 gives 3, and a base count of 2 makes 5 before
  // the limits apply.
  const double count = (std::isfinite(segments) ? segments : 0.0) + baseCount;
  return static_cast<uint32_t>(std::clamp(count, static_cast<double>(kMinMarkers), static_cast<double>(kMaxMarkers)));
}

void TradeRouteParticles::Update(const TradeRouteFlows& flows, const TradeRouteFilters& filters,
                                 const std::vector<Star>& stars, const float focus[3], float radius,
                                 const DestinationLookup& destinations) {
  if (flows.IsEmpty()) {
    particles_.ClearNodes();
    return;
  }
  // Mark and sweep: all particles start as dead, those whose flow is met below come alive again,
  // and the rest are erased at the end.
  for (auto* node = particles_.First(); node != nullptr; node = particles_.Next(node)) node->value.alive = false;
  // Room for every flow in range at once, so the table grows by one rehash
  // rather than one per growth step.
  size_t inRange = 0;
  for (const Star& star : stars) inRange += flows.FlowsOf(star.id).size();
  if (inRange >= particles_.BucketCount()) {
    uint32_t buckets = std::max(particles_.BucketCount(), oHashTable::kInitialBucketCount);
    while (buckets <= inRange) buckets = oHashTable::GrownBucketCount(buckets);
    particles_.Rehash(buckets);
  }
  for (const Star& star : stars) {
    const std::span<const RouteFlow> origin = flows.FlowsOf(star.id);
    if (origin.empty()) continue;
    const float dx = star.position[0] - focus[0];
    const float dy = star.position[1] - focus[1];
    const float dz = star.position[2] - focus[2];
    const float distance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // Full strength inside the radius, then a straight fall to 0 at radius + kFadeDistance;
    // halfway through that band it is 0.5.
    const float fade = distance > radius ? std::max(0.0f, 1.0f - (distance - radius) / kFadeDistance) : 1.0f;
    for (const RouteFlow& flow : origin) {
      // A base of 0.3 keeps thin flows visible; a sum of 2 gives 2.7.
      const float width = flow.sum * 1.2f + 0.3f;
      const auto found = particles_.Insert(flow.key, RouteParticle{});
      auto* node = found.node;
      if (node == nullptr) continue;
      // A known particle keeps its place, offset, cell and phase; only its width and alpha follow
      // the flow.
      if (!found.inserted) {
        RouteParticle& particle = node->value;
        particle.alive = true;
        particle.width = width;
        // Moves halfway to the fade value on each call: with a fade of 1, a new particle goes 0,
        // 0.5, 0.75, 0.875. The speed therefore depends on how often Update runs, not on time.
        particle.alpha = (fade + particle.alpha) * 0.5f;
        continue;
      }
      RouteParticle& particle = node->value;
      // Set before DrawRouteParticle, which takes its seed from it.
      particle.key = flow.key;
      for (int i = 0; i < 3; ++i) particle.origin[i] = star.position[i];
      particle.width = width;
      const int32_t category = flow.key.category;
      particle.cell = category >= 0 && static_cast<uint32_t>(category) < filters.Categories().size()
                          ? filters.Categories()[static_cast<size_t>(category)].config->atlasCell
                          : 0;
      particle.alive = true;
      particle.awaitingDestination = true;
      particle.alpha = 0.0f;
      DrawRouteParticle(particle);
    }
  }
  std::vector<RouteFlowKey> gone;
  for (auto* node = particles_.First(); node != nullptr; node = particles_.Next(node)) {
    RouteParticle& particle = node->value;
    // Particles of pruned flows, or of stars no longer in the list, end here at once, without
    // fading.
    if (!particle.alive) {
      gone.push_back(node->key);
      continue;
    }
    // Asked again on each call until the lookup succeeds, so a destination that is not known yet
    // only delays its particle.
    if (particle.awaitingDestination && destinations &&
        destinations(particle.key.destination, particle.origin, particle.destination)) {
      particle.awaitingDestination = false;
    }
  }
  // Erased after the walk, since removing a node during it would take away the one the walk steps
  // on from.
  for (const RouteFlowKey& key : gone) particles_.Erase(key);
}
