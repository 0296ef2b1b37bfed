#include "game/galaxymap/milky_way_draw.h"

#include <algorithm>
#include <cmath>

namespace milky_way {

namespace {

constexpr float kLevelZeroReach = 300000.0f;

struct DrawSectionGuard {
  explicit DrawSectionGuard(oCriticalSection* section) : section_(section) {
    if (section_ != nullptr) section_->Lock();
  }
  ~DrawSectionGuard() {
    if (section_ != nullptr) section_->Unlock();
  }
  DrawSectionGuard(const DrawSectionGuard&) = delete;
  DrawSectionGuard& operator=(const DrawSectionGuard&) = delete;
  oCriticalSection* section_;
};

}  // namespace

bool CollectLayerPoints(LayerRecord* records, size_t count, LayerSet set, uint32_t stepBase,
                        const LayerDrawValues& values, const LayerColourTable& colours, std::vector<LayerPoint>& out) {
  bool changed = false;
  for (size_t i = 0; i < count; ++i) {
    int32_t expected = kNewData;
    if (records[i].state.compare_exchange_strong(expected, kIdle, std::memory_order_acq_rel)) changed = true;
  }
  if (!changed) return false;
  out.clear();
  for (size_t i = 0; i < count; ++i) {
    LayerRecord& record = records[i];
    DrawSectionGuard guard(record.lock);
    const uint32_t level = std::min<uint32_t>(record.level, 2);
    const float u = static_cast<float>(stepBase) * std::ldexp(1.0f, -static_cast<int>(record.level));
    const float wb = values.blendFactor * u;
    const bool last = i + 1 == count;
    float radius[2];
    radius[0] = record.level == 0 ? kLevelZeroReach : record.halfSize + wb;
    radius[1] = values.outerRadius;
    if (record.level != 1 && !last && records[i + 1].regionRequested != 0) {
      radius[1] = records[i + 1].halfSize - wb / 2.0f;
    }
    const float levelAlpha = set == LayerSet::kA ? values.setALevelAlpha : values.setBLevelAlpha[level];
    const float levelSize = set == LayerSet::kA ? values.setALevelSize : values.setBLevelSize[level];
    for (const LayerStar& star : record.stars) {
      float alpha;
      if (set == LayerSet::kA) {
        if (star.brightness < values.setAMinBrightness) continue;
        const float b = std::clamp(star.brightness, 0.0f, values.setAMaxBrightness);
        alpha = levelAlpha * values.setAAlpha * b;
        if (!(alpha > 0.0f)) continue;
        alpha = std::min(alpha, 1.0f);
      } else {
        alpha = values.setBAlpha * levelAlpha * star.brightness;
        if (alpha == 0.0f) continue;
      }
      LayerPoint point{};
      point.position[0] = star.x;
      point.position[1] = star.y;
      point.position[2] = star.z;
      point.alpha = alpha;
      point.angle[0] = point.angle[1] = point.angle[2] = star.angle;
      point.angle[3] = record.level == 0 ? 1.0f : 0.0f;
      point.radius[0] = radius[0];
      point.radius[1] = radius[1];
      point.blendWidth = wb;
      point.size = star.size * levelSize * values.pointSize;
      // The job's indices are below 12; anything else takes the table's
      // first entry rather than reading past it.
      const LayerColour& c = colours[star.colourIndex < kLayerColours ? star.colourIndex : 0];
      point.colour[0] = c.high;
      point.colour[1] = c.low;
      point.colour[2] = c.extra[0];
      point.colour[3] = c.extra[1];
      out.push_back(point);
    }
  }
  return true;
}

}  // namespace milky_way
