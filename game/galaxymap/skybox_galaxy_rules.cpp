/*
 * Works out, from plain inputs and without state of its own, what the skybox shaders are told
 * about black holes, local stars and lit bodies. In the frame step, PlaceBlackHoles asks the
 * ship-relative source for each eligible record's place, turns it into a direction and angular
 * size through BlackHoleView, and writes it to the list that BlackHoleDirectionAndSize later
 * reads. LitBody is the separate path for brightness: it combines LitFraction with
 * LitBodyBrightness.
 */
#include "game/galaxymap/skybox_galaxy_rules.h"

#include <algorithm>
#include <cmath>

namespace skybox_galaxy {

double BlackHoleMinimumSize() { return 2.0 * std::atan2(3.4775e8, 1.495978707e11); }

// Neither loop reaches index 11, so that value survives a call; the second ends at index 18,
// leaving settings[8] in index 19.
void StarAppearance::Apply(const std::array<float, 12>& settings) {
  for (size_t i = 0; i < 8; ++i) values[i] = settings[i];
  values[19] = settings[8];
  values[8] = settings[9];
  values[9] = settings[10];
  values[10] = settings[11];
  constexpr float kFixed[7] = {3.0f, 0.0f, 0.0075f, 0.1014f, 0.2497f, 0.666667f, 0.0f};
  for (size_t i = 0; i < 7; ++i) values[12 + i] = kFixed[i];
}

oVector4 BlackHoleDirectionAndSize(const IBlackHoleList& list, uint32_t index) {
  if (index >= kSkyRecords) return oVector4::Zero();
  const BlackHoleRecord& record = list.GetRecord(index);
  return record.active != 0 ? record.directionSize : oVector4(-1.0f, -1.0f, -1.0f, -1.0f);
}

oVector4 LocalStarDirectionAndSize(const std::vector<LocalStarRecord>& records, uint32_t index) {
  if (index >= kSkyRecords) return oVector4::Zero();
  // The vector may hold fewer than three records, so the size test must precede the indexing.
  if (index >= records.size() || records[index].active == 0) return oVector4(-1.0f, -1.0f, -1.0f, -1.0f);
  return records[index].directionSize;
}

oVector4 BlackHoleView(const oMatrix33& orientation, oVector4 relative, double distanceMetres, uint32_t kind,
                       float sizeFactor, double radiusMetres) {
  const oVector4 direction = orientation.TransformVector(relative);
  const double a1 = 2.0 * std::atan2(kSunRadiusMetres, distanceMetres);
  const double a2 = 2.0 * std::atan2(radiusMetres, distanceMetres);
  double size = 0.0;
  if (kind == kBlackHoleKind || kind == kSupermassiveBlackHoleKind) {
    // The floor applies after sizeFactor here, so a small factor cannot shrink the result below
    // it; in the other branch the factor scales the larger angle, and 0.5 halves it.
    size = std::max(sizeFactor * a2, BlackHoleMinimumSize());
  } else {
    size = sizeFactor * std::max(a1, a2);
  }
  size = std::min(size, double{kSizeCap});
  return oVector4(direction.x(), direction.y(), direction.z(), static_cast<float>(size));
}

uint32_t PlaceBlackHoles(BlackHoleRecord records[kSkyRecords], const oMatrix33& orientation,
                         IShipRelativeBodies& bodies, IBlackHoleList& list) {
  uint32_t written = 0;
  for (uint32_t i = 0; i < kSkyRecords; ++i) {
    BlackHoleRecord& record = records[i];
    if (record.active == 0 || record.fromSystem == 0 || record.bodyAddress == 0) continue;
    oVector4 relative;
    double distance = 0.0;
    // A body that cannot be placed keeps its previous directionSize and uses no list entry.
    if (!bodies.Locate(record.bodyAddress, &relative, &distance)) continue;
    record.directionSize = BlackHoleView(orientation, relative, distance, static_cast<uint32_t>(record.kind),
                                         record.density, record.radiusMetres);
    record.logDistance = static_cast<float>(std::log(distance));
    // Entries are packed: if only records 0 and 2 qualify, they become entries 0 and 1. Later
    // entries are left untouched, so the count matters.
    list.SetRecord(written++, record);
  }
  return written;
}

float LitFraction(const std::vector<oVector4>& towardsStars, oVector4 viewer, oVector4 body) {
  if (towardsStars.empty()) return 1.0f;
  oVector4 toBody = body - viewer;
  const float length = Length3f(toBody);
  if (length > 0.0f && std::isfinite(length)) {
    toBody = toBody * oVector4(1.0f / length, 1.0f / length, 1.0f / length, 0.0f);
  } else {
    // A zero or non-finite length cannot be normalised, so a fixed unit axis stands in.
    toBody = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  }
  const oVector4 towardsViewer = oVector4::Zero() - toBody;
  float total = 0.0f;
  for (const oVector4& star : towardsStars) {
    const float term = Dot3f(star, towardsViewer);
    // The total starts at 0, so stars behind the lit side, with negative cosines, add nothing.
    if (term > total) total += term;
  }
  return std::min(total, 1.0f);
}

double LitBodyBrightness(double sizeValue, double distanceToPrimary, double distanceToPlayer, float litFraction) {
  const double root = (7.18e24 * 3.942906710827222e-8 * sizeValue) / (distanceToPrimary * distanceToPlayer);
  const double q = root * root;
  // Larger results mean dimmer: root 10 gives q 100, hence 3 when fully lit and 8 when unlit. A
  // zero sizeValue with nonzero distances ends at the cap of 10.
  return std::min(10.0, 5.0 * (1.0 - litFraction) + 5.0 - std::log10(q));
}

bool LitBody(const LitBodyQuery& query, double* brightness, float* litFraction) {
  *brightness = 1.0;
  *litFraction = 1.0f;
  if (!query.systemReady || !query.shipPresent) return false;
  if (query.bodyType == 1) return true;
  if (query.bodyType != 2) return false;
  const float t = query.bodyIsStar ? 1.0f : LitFraction(query.towardsStars, query.viewer, query.body);
  *litFraction = t;
  *brightness = LitBodyBrightness(query.sizeValue, query.distanceToPrimary, query.distanceToPlayer, t);
  return true;
}

}  // namespace skybox_galaxy
