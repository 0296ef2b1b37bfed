/*
 * Turns what a radar display source holds into the instance records a view draws. The owner clears
 * a source and adds entries to it, each counted against one pool shared by all sources, while
 * markers sit in a map outside that count. A batch is built once per source, which fixes its
 * textures and constant fields; Update then rewrites the rest from the source's current state.
 * Entries and markers are sorted by their kind numbers into separate lists, one per shape, so
 * nothing reaches a list until Update runs after the source was filled.
 */
#include "game/radar/radar_display_source.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/replication/object_log.h"
#include "src/core/texture_resources/texture_lookup.h"

namespace {

constexpr float kHalfPi = 1.5707963267948966f;

// Clamping comes first because converting a negative float to an unsigned integer is undefined.
// Adding 0.5 makes the truncating cast round: 0.75 gives 191.25 + 0.5, so 191.
uint32_t Channel(float value) { return static_cast<uint32_t>(std::clamp(value, 0.0f, 1.0f) * 255.0f + 0.5f); }

// Texture rectangles (ua, va, ub, vb) of the asteroid tiles 1-4 and of the
// supercruise icons 5-9 (in 1/1024 steps; their va lies below vb).
constexpr float kAsteroidTiles[4][4] = {{0.001f, 0.001f, 0.499f, 0.499f},
                                        {0.501f, 0.001f, 0.999f, 0.501f},
                                        {0.001f, 0.501f, 0.501f, 0.999f},
                                        {0.501f, 0.501f, 0.999f, 0.999f}};
constexpr float kCruiseIcons[5][4] = {
    {16, 388, 404, 0}, {16, 785, 404, 397}, {438, 388, 826, 0}, {558, 942, 706, 794}, {140, 943, 280, 803}};

RadarSymbolInstance Symbol(float scalar, float second, const float colour[4], const float position[3]) {
  RadarSymbolInstance record;
  record.texcoord1[0] = scalar;
  record.texcoord1[1] = second;
  std::memcpy(record.texcoord2, colour, sizeof record.texcoord2);
  std::memcpy(record.texcoord3, position, sizeof record.texcoord3);
  return record;
}

// The divisor brings the rectangle to texture fractions: 1 for the asteroid tiles, already
// fractions, and 1024 for the icons, so an edge at 388 becomes about 0.379.
RadarOverlayInstance Overlay(const RadarDisplaySource& source, const RadarDisplayEntry& entry, const float rect[4],
                             float divisor) {
  RadarOverlayInstance record;
  record.texcoord1[0] = source.radarScalar.x();
  record.texcoord1[1] = source.time;
  record.texcoord1[2] = source.displayRange.x();
  record.texcoord1[3] = entry.overlaySpin;
  std::memcpy(record.texcoord2, entry.position, 3 * sizeof(float));
  record.texcoord2[3] = entry.overlayScale;
  for (int i = 0; i < 4; ++i) record.texcoord3[i] = rect[i] / divisor;
  record.texcoord4 = entry.overlayAngle;
  return record;
}

}  // namespace

// For example (0.05, 0.05, 0.75) with the default alpha of 1 packs to 0xff0d0dbf.
uint32_t PackRadarColour(float r, float g, float b, float a) {
  return Channel(a) << 24 | Channel(r) << 16 | Channel(g) << 8 | Channel(b);
}

void UnpackRadarColour(uint32_t colour, float out[4]) {
  out[0] = static_cast<float>(colour >> 16 & 0xff) / 255.0f;
  out[1] = static_cast<float>(colour >> 8 & 0xff) / 255.0f;
  out[2] = static_cast<float>(colour & 0xff) / 255.0f;
  out[3] = static_cast<float>(colour >> 24) / 255.0f;
}

// The kinds keep their struct defaults (4, 2, 1 and 10), which lie outside the ranges Update
// tests. The colours are set here because a plain RadarDisplayEntry has a line and sphere colour
// of 0, which is black with zero alpha.
RadarDisplayEntry RadarEntryTemplate() {
  RadarDisplayEntry entry;
  entry.lineColour = PackRadarColour(1.0f, 1.0f, 1.0f);
  entry.symbolColour = 0xffffffffu;
  entry.sphereColour = PackRadarColour(0.05f, 0.05f, 0.75f);
  return entry;
}

// Equals the sum of the entry counts of all living sources. These are plain statics without
// locking, so sources must be filled, cleared and destroyed on one thread.
uint32_t RadarEntryPool::inUse_ = 0;
uint64_t RadarEntryPool::dropped_ = 0;
bool RadarEntryPool::reported_ = false;

void RadarDisplaySource::ClearEntries() {
  // Must run before the clear, while the vector still knows how many entries to give back.
  RadarEntryPool::inUse_ -= static_cast<uint32_t>(entries_.size());
  entries_.clear();
}

bool RadarDisplaySource::AddEntry(const RadarDisplayEntry& entry) {
  if (RadarEntryPool::inUse_ >= RadarEntryPool::kCapacity) {
    ++RadarEntryPool::dropped_;
    // The flag is never reset here, so later overflows show only in the dropped count.
    if (!RadarEntryPool::reported_) {
      RadarEntryPool::reported_ = true;
      ObjectLogFormat(1, "RadarDisplaySource: the entry pool holds %u entries; further entries are dropped",
                      RadarEntryPool::kCapacity);
    }
    return false;
  }
  ++RadarEntryPool::inUse_;
  entries_.push_back(entry);
  return true;
}

// Writes only the main rows and the flag; the alternate rows keep their last values.
void RadarDisplaySource::SetTransform(const oVector4 rows[4]) {
  std::copy(rows, rows + 4, main_);
  useAlternate_ = false;
}

void RadarDisplaySource::SetAlternateTransform(const oVector4 rows[4]) {
  std::copy(rows, rows + 4, alternate_);
  useAlternate_ = true;
}

RadarSourceBatch::RadarSourceBatch(const RadarDisplaySource& source)
    : RadarSourceBatch(source, source.resourceContext) {}

// Keeps a pointer to the source, which must therefore outlive the batch. The plane's texcoord4 and
// texcoord5, the player's colour and the range indicator's constants are set only here; Update
// leaves them as they are.
RadarSourceBatch::RadarSourceBatch(const RadarDisplaySource& source, ResourceObject* context) : source_(&source) {
  for (int i = 0; i < 2; ++i) {
    planes[i] = RadarPlaneInstance{{1.0f, 0.0f, 0.0f, static_cast<float>(i)},
                                   {1.0f, 0.0f, 0.0f, 1.0f},
                                   {4.999f, 0.9f},
                                   {0.0f, 0.0f, 0.0f, 0.0f},
                                   {0.0f, 0.0f, 0.0f}};
  }
  player = RadarPlayerInstance{{1.0f, 0.0f, 0.0f, 1.0f},
                               {source.playerColour[0], source.playerColour[1], source.playerColour[2], 0.0f}};
  rangeIndicators.push_back(RadarRangeInstance{{1.0f, 0.0f, 1.0f}, {0.0f, 0.0f, 1.0f}, {0.78f, 0.43f, 0.0f}});
  for (int i = 0; i < 7; ++i) textures[i] = FindLoadedTexture(kTextureNames[i], context);
}

void RadarSourceBatch::Update() {
  const RadarDisplaySource& s = *source_;
  const float scalar = s.radarScalar.x();
  for (int i = 0; i < 2; ++i) {
    RadarPlaneInstance& plane = planes[i];
    plane.texcoord1[0] = scalar;
    plane.texcoord1[1] = s.time;
    plane.texcoord1[2] = s.displayRange.x();
    plane.texcoord1[3] = static_cast<float>(i);
    plane.texcoord2[0] = s.planeVectors[0].x();
    plane.texcoord2[1] = s.planeVectors[0].y();
    plane.texcoord2[2] = s.planeVectors[1].x();
    plane.texcoord2[3] = s.planeVectors[1].y();
    plane.texcoord3[0] = s.planeParameters[0];
    plane.texcoord3[1] = s.planeParameters[1];
  }
  // Lists are refilled by appending, so without these clears the previous gather's records would
  // be drawn again.
  for (auto& list : symbols) list.clear();
  stalks.clear();
  thinStalks.clear();
  silhouettes.clear();
  brackets.clear();
  asteroidOverlays.clear();
  cruiseOverlays.clear();
  spheres.clear();

  for (const RadarDisplayEntry& entry : s.Entries()) {
    float line[4];
    UnpackRadarColour(entry.lineColour, line);
    float symbol[4];
    UnpackRadarColour(entry.symbolColour, symbol);
    // The symbol colour's own alpha is ignored; a pulsing symbol instead blends from the line's
    // alpha towards 1.
    symbol[3] = 1.0f;
    // At pulseRate 1 the blend peaks at time pi/6 (about 0.52), where the sine's argument is pi/2
    // and f is 1, and it repeats every pi/3.
    if (entry.pulse) {
      // From the line colour towards the symbol colour, 0 at time 0.
      const float f = (std::sin(s.time * entry.pulseRate * 6.0f - kHalfPi) + 1.0f) * 0.5f;
      for (int c = 0; c < 4; ++c) symbol[c] = line[c] + f * (symbol[c] - line[c]);
    }
    // The range check also guards the index into the four symbol lists.
    if (entry.symbolKind >= 0 && entry.symbolKind <= 3) {
      symbols[entry.symbolKind].push_back(Symbol(scalar, s.time, symbol, entry.position));
    }
    if (entry.overlayKind == 0) {
      brackets.push_back(Symbol(scalar, entry.bracketValue, symbol, entry.position));
    } else if (entry.overlayKind >= 1 && entry.overlayKind <= 4) {
      asteroidOverlays.push_back(Overlay(s, entry, kAsteroidTiles[entry.overlayKind - 1], 1.0f));
    } else if (entry.overlayKind >= 5 && entry.overlayKind <= 9) {
      RadarCruiseOverlayInstance record;
      // Takes the unpulsed line colour, as stalks and silhouettes do; only symbols and brackets
      // pulse.
      std::memcpy(record.position0, line, sizeof record.position0);
      record.overlay = Overlay(s, entry, kCruiseIcons[entry.overlayKind - 5], 1024.0f);
      cruiseOverlays.push_back(record);
    }
    if (entry.stalkKind == 0) stalks.push_back(Symbol(scalar, s.time, line, entry.position));
    if (entry.stalkKind == 1) thinStalks.push_back(Symbol(scalar, s.time, line, entry.position));
    if (entry.silhouette == 0) silhouettes.push_back(Symbol(scalar, s.time, line, entry.position));
    // Both flags together still give one sphere, with each flag passed on as 0 or 1.
    if (entry.sphereFlagA || entry.sphereFlagB) {
      RadarSphereInstance record;
      record.texcoord1[0] = scalar;
      record.texcoord1[1] = s.time;
      record.texcoord1[2] = entry.sphereFlagA ? 1.0f : 0.0f;
      record.texcoord1[3] = entry.sphereFlagB ? 1.0f : 0.0f;
      UnpackRadarColour(entry.sphereColour, record.texcoord2);
      std::memcpy(record.texcoord3, entry.position, 3 * sizeof(float));
      record.texcoord3[3] = entry.sphereRadius;
      spheres.push_back(record);
    }
  }

  for (const auto& [key, marker] : s.Markers()) {
    const int32_t kind = marker.CurrentKind();
    // An empty or finished kind sequence yields -1 and skips the whole marker, stalk included,
    // whereas an entry's stalk does not depend on its symbol.
    if (kind < 0 || kind > 3) continue;
    float colour[4];
    UnpackRadarColour(marker.colour, colour);
    const float position[3] = {marker.position.x(), marker.position.y(), marker.position.z()};
    symbols[kind].push_back(Symbol(scalar, s.time, colour, position));
    if (marker.stalkSuppression == 0) stalks.push_back(Symbol(scalar, s.time, colour, position));
  }

  player.texcoord1[0] = scalar;
  player.texcoord1[1] = s.time;
  player.texcoord1[2] = s.firstRangeStep.x();
  player.texcoord1[3] = s.lastRangeStep.x();
  // Only the fourth component changes; the first three hold the player colour from construction.
  player.texcoord2[3] = s.displayRange.x();
  for (RadarRangeInstance& range : rangeIndicators) {
    range.texcoord1[0] = scalar;
    range.texcoord1[1] = s.time;
    range.texcoord3[0] = s.displayRange.x();
    range.texcoord3[1] = s.firstRangeStep.x();
    range.texcoord3[2] = s.lastRangeStep.x();
  }
}
