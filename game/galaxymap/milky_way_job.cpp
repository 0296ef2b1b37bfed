#include "game/galaxymap/milky_way_job.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "galaxy/model/fixed_point.h"
#include "galaxy/sectors/galaxy_sectors.h"
#include "src/core/jobs/job_queue.h"

namespace milky_way {

namespace {

constexpr float kTwoPow31 = 2147483648.0f;
constexpr float kTwoPi = 6.2831855f;
constexpr float kSectorScale = 1.0f / 32768.0f;
constexpr uint32_t kPlaneCellY = 40960;  // y cell coordinate 4096 in level-0 cells
// The most grid points whose volume values a set A job holds at once.
constexpr uint64_t kColumnBlockCells = 8192;

float UnitDraw(uint32_t& state) { return static_cast<float>(MinstdNext(state)) / kTwoPow31; }

struct LayerSectionGuard {
  explicit LayerSectionGuard(oCriticalSection* section) : section_(section) {
    if (section_ != nullptr) section_->Lock();
  }
  ~LayerSectionGuard() {
    if (section_ != nullptr) section_->Unlock();
  }
  LayerSectionGuard(const LayerSectionGuard&) = delete;
  LayerSectionGuard& operator=(const LayerSectionGuard&) = delete;
  oCriticalSection* section_;
};

// The point scattered about the cell's centre with the cell's seed.
void ScatterPosition(uint32_t seed, const oVector4& centre, const LayerJobSettings& s, uint32_t step, uint32_t stepY,
                     LayerStar& star) {
  uint32_t state = seed;
  star.x = GaussianRandom(state, centre.x(), s.spread[0] * static_cast<float>(step));
  star.y = GaussianRandom(state, centre.y(), s.spread[1] * static_cast<float>(stepY));
  star.z = GaussianRandom(state, centre.z(), s.spread[2] * static_cast<float>(step));
}

float SizeFromDraw(uint32_t& state, const LayerJobSettings& s) {
  return s.sizeMin + (s.sizeMax - s.sizeMin) * UnitDraw(state);
}

class MilkyWayLayerJobDescriptor final : public JobDescriptor {
 public:
  MilkyWayLayerJobDescriptor() : JobDescriptor("MilkyWayLayerJob", 0) {}
  void Run(void* payload) override {
    if (payload == nullptr) return;
    LayerJobParams params;
    std::memcpy(&params, payload, sizeof(params));
    RunLayerJob(params);
  }
};

MilkyWayLayerJobDescriptor gLayerJobDescriptor;

}  // namespace

float GaussianRandom(uint32_t& state, float mean, float spread) {
  float u = 0.0f, v = 0.0f, s = 0.0f;
  do {
    const float g = static_cast<float>(MinstdNext(state));
    const float m = static_cast<float>(MinstdNext(state));
    u = m / kTwoPow31 * 2.0f - 1.0f;
    v = g / kTwoPow31 * 2.0f - 1.0f;
    s = u * u + v * v;
  } while (s > 1.0f || s == 0.0f);
  return mean + std::sqrt(-2.0f * std::log(s) / s) * v * spread;
}

void RunLayerJob(const LayerJobParams& params) {
  LayerRecord* record = params.record;
  if (record == nullptr || params.density == nullptr) return;
  if (record->state.load(std::memory_order_acquire) != kPending) return;
  {
    LayerSectionGuard guard(params.lock);
    record->halfSize = record->requestHalfSize;
    std::copy(record->requestKey, record->requestKey + 3, record->key);
  }
  const LayerJobSettings& s = params.settings;
  const IGalaxySectors& density = *params.density;
  const uint32_t level = record->level;
  const uint32_t lowMask = level >= 32 ? 0u : ~((1u << level) - 1u);
  const uint32_t step = std::max(record->step, 1u);
  const uint32_t stepY = std::max(record->stepY, 1u);
  const uint32_t x0 = record->lower[0], y0 = record->lower[1], z0 = record->lower[2];
  const uint32_t x1 = record->upper[0], y1 = record->upper[1], z1 = record->upper[2];

  std::vector<LayerStar> stars;
  stars.reserve(record->stars.capacity());
  const auto cellOf = [lowMask](uint64_t x, uint64_t y, uint64_t z) {
    const float px = static_cast<float>(static_cast<uint32_t>(x) & lowMask);
    const float py = static_cast<float>(static_cast<uint32_t>(y) & lowMask);
    const float pz = static_cast<float>(static_cast<uint32_t>(z) & lowMask);
    return SystemAddress::CellFromPosition(oVector4(px, py, pz, 0.0f), 0);
  };
  // 64-bit counters: a step never wraps the walk round to its start.
  if (params.mode == kSetA) {
    // Set A asks every grid point's two volume values. They are asked a
    // column (x and z) at a time, for a block of the walk's rows, so the
    // galaxy works out what a column's cells share once; the stars are then
    // made in the walk's order.
    const uint64_t columns = z1 > z0 ? (uint64_t{z1} - z0 + step - 1) / step : 0;
    const uint64_t rows = y1 > y0 ? (uint64_t{y1} - y0 + stepY - 1) / stepY : 0;
    const uint64_t blockRows =
        std::max<uint64_t>(1, std::min(rows, kColumnBlockCells / std::max<uint64_t>(columns, 1)));
    // A cell's coordinates each come from its own axis: those of the box's
    // z and y are found once.
    std::vector<uint32_t> cellZ, cellY;
    for (uint64_t z = z0; z < z1; z += step) cellZ.push_back(cellOf(0, 0, z).FullZ());
    for (uint64_t y = y0; y < y1; y += stepY) cellY.push_back(cellOf(0, y, 0).FullY());
    std::vector<SystemAddress> cells;
    std::vector<float> volume, second;
    for (uint64_t x = x0; x < x1; x += step) {
      record->running[0] = static_cast<uint32_t>(x);
      const uint32_t cellX = cellOf(x, 0, 0).FullX();
      for (uint64_t yBlock = y0; yBlock < y1; yBlock += blockRows * stepY) {
        const uint64_t yEnd = std::min<uint64_t>(y1, yBlock + blockRows * stepY);
        const size_t height = static_cast<size_t>((yEnd - yBlock + stepY - 1) / stepY);
        const uint32_t* blockY = cellY.data() + (yBlock - y0) / stepY;
        cells.resize(height * columns);
        volume.resize(cells.size());
        second.resize(cells.size());
        for (size_t column = 0; column < columns; ++column) {
          SystemAddress* at = cells.data() + column * height;
          for (size_t row = 0; row < height; ++row) at[row] = SystemAddress::Pack(cellX, blockY[row], cellZ[column], 0);
          density.ColumnVolumeValues(at, height, volume.data() + column * height, second.data() + column * height);
        }
        size_t row = 0;
        for (uint64_t y = yBlock; y < yEnd; y += stepY, ++row) {
          record->running[1] = static_cast<uint32_t>(y);
          size_t k = row;
          for (uint64_t z = z0; z < z1; z += step, k += height) {
            record->running[2] = static_cast<uint32_t>(z);
            const float v = volume[k];
            if (!(v > 0.001f && second[k] > 0.001f)) continue;
            // The cell's centre and seed only for the points that become stars.
            const SystemAddress cell = cells[k];
            const oVector4 centre = cell.CellCentreLY();
            const uint32_t seed = WangHashSeed(cell.Value());
            LayerStar star{};
            ScatterPosition(seed, centre, s, step, stepY, star);
            uint32_t state = seed;
            const uint32_t q = MinstdNext(state);
            star.angle = UnitDraw(state) * kTwoPi;
            star.size = SizeFromDraw(state, s);
            star.brightness = v;
            star.colourIndex = q % 3 + 3 * level;
            stars.push_back(star);
          }
        }
      }
    }
  } else {
    // Set B: the plane band's grid points alone, a row or two of the box.
    for (uint64_t x = x0; x < x1; x += step) {
      record->running[0] = static_cast<uint32_t>(x);
      for (uint64_t y = y0; y < y1; y += stepY) {
        record->running[1] = static_cast<uint32_t>(y);
        if (!InPlaneBand(static_cast<uint32_t>(y), stepY)) continue;
        for (uint64_t z = z0; z < z1; z += step) {
          record->running[2] = static_cast<uint32_t>(z);
          const SystemAddress cell = cellOf(x, y, z);
          const SystemAddress plane = SystemAddress::CellFromPosition(
              oVector4(static_cast<float>(static_cast<uint32_t>(x) & lowMask), static_cast<float>(kPlaneCellY),
                       static_cast<float>(static_cast<uint32_t>(z) & lowMask), 0.0f),
              0);
          const float t = static_cast<float>(density.SectorDensity(plane)) * kSectorScale;
          float b = 0.0f;
          const float own = static_cast<float>(density.SectorDensity(cell)) * kSectorScale;
          if (!(s.parentTest != 0 && own < s.parentRatio * t)) b = density.StarProbability(cell);
          const uint32_t seed = WangHashSeed(cell.Value());
          uint32_t state = seed;
          if (!(UnitDraw(state) < b * s.probability)) continue;
          const oVector4 centre = cell.CellCentreLY();
          LayerStar star{};
          ScatterPosition(seed, centre, s, step, stepY, star);
          star.colourIndex = MinstdNext(state) % 3 + 9;
          star.angle = UnitDraw(state) * kTwoPi;
          star.size = SizeFromDraw(state, s);
          star.brightness = s.brightness * b;
          stars.push_back(star);
        }
      }
    }
  }
  std::vector<LayerStar> old;
  {
    LayerSectionGuard guard(params.lock);
    old = std::exchange(record->stars, std::move(stars));
    record->centre = record->requested;
    record->state.store(kNewData, std::memory_order_release);
  }
}

JobDescriptor& LayerJobDescriptor() { return gLayerJobDescriptor; }

bool PostLayerJob(JobQueue& queue, const LayerJobParams& params, LayerJobFences& fences, uint64_t now) {
  void* payload = queue.Reserve(&gLayerJobDescriptor, sizeof(LayerJobParams), 0);
  if (payload == nullptr) return false;
  std::memcpy(payload, &params, sizeof(params));
  queue.Publish();
  fences.Add(now, queue.CloseBatch());
  return true;
}

}  // namespace milky_way
