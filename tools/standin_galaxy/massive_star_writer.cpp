/*
 * Picks the brightest stars of a catalogue and packs them into the bytes of the map's massive-star
 * list. MassiveStarMagnitude decides whether a record counts as a star at all, ChooseMassiveStars
 * filters, sorts and cuts by it, and WriteMassiveStarList turns the chosen indices into records
 * behind a count. The functions share no state.
 */
#include "tools/standin_galaxy/massive_star_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "galaxy/sectors/sector_stars.h"

namespace standin {

namespace {

constexpr uint8_t kStarSource = 5;
constexpr uint32_t kFirstRemnantKind = 40;

}  // namespace

double MassiveStarMagnitude(const SectorStar& star) {
  if (star.source != kStarSource || star.Kind() >= kFirstRemnantKind) return std::numeric_limits<double>::quiet_NaN();
  SectorStar copy = star;
  // The galaxy's magnitude has 16 fraction bits, so a raw 131072 becomes 2.0.
  return sector_star::GetAbsoluteMagnitude(copy) / 65536.0;
}

float MassiveStarBrightness(double absoluteMagnitude) {
  // Smaller magnitudes are brighter, so f grows as the magnitude falls. For -3, f is (2 + 3) / 10
  // = 0.5 and the brightness 0.1 + 0.9 x 0.5 = 0.55.
  const double f = std::clamp(
      (kMassiveStarMagnitudeBound - absoluteMagnitude) / (kMassiveStarMagnitudeBound - kMassiveStarFullMagnitude), 0.0,
      1.0);
  return static_cast<float>(kMassiveStarLeastBrightness + (1.0 - kMassiveStarLeastBrightness) * f);
}

std::vector<size_t> ChooseMassiveStars(const std::vector<CatalogueStar>& stars, size_t limit) {
  struct Candidate {
    size_t index;
    double magnitude;
  };
  std::vector<Candidate> candidates;
  for (size_t i = 0; i < stars.size(); ++i) {
    const double magnitude = MassiveStarMagnitude(stars[i].record);
    // NaN fails the comparison too.
    if (magnitude <= kMassiveStarMagnitudeBound) candidates.push_back({i, magnitude});
  }
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.magnitude < b.magnitude; });
  // The cut comes after the sort, so it drops the faintest candidates.
  if (candidates.size() > limit) candidates.resize(limit);
  std::vector<size_t> chosen;
  chosen.reserve(candidates.size());
  for (const Candidate& c : candidates) chosen.push_back(c.index);
  return chosen;
}

MassiveStarListRecord MassiveStarListRecordOf(const CatalogueStar& star) {
  const SectorStar& s = star.record;
  const oVector4 place = s.Address().StarPositionLY(s.offsets[0], s.offsets[1], s.offsets[2]);
  // The braces zero the words that are not set below.
  MassiveStarListRecord record{};
  record.position[0] = place.x();
  record.position[1] = place.y();
  record.position[2] = place.z();
  record.pointParameter = 0.0f;
  record.brightness = MassiveStarBrightness(MassiveStarMagnitude(s));
  return record;
}

std::vector<uint8_t> WriteMassiveStarList(const std::vector<CatalogueStar>& stars, size_t limit) {
  const std::vector<size_t> chosen = ChooseMassiveStars(stars, limit);
  const uint32_t count = static_cast<uint32_t>(chosen.size());
  // Record i starts at byte 4 + i x the record size. With no star chosen the data is just the four
  // bytes of a zero count.
  std::vector<uint8_t> data(4 + chosen.size() * sizeof(MassiveStarListRecord));
  std::memcpy(data.data(), &count, 4);
  for (size_t i = 0; i < chosen.size(); ++i) {
    const MassiveStarListRecord record = MassiveStarListRecordOf(stars[chosen[i]]);
    std::memcpy(data.data() + 4 + i * sizeof(record), &record, sizeof(record));
  }
  return data;
}

}  // namespace standin
