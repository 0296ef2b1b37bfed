/*
 * Turns the galaxy map's view state into render work in three stages: geometry helpers compute
 * grid lines, sky object placements, outline fades and facing rotations; the record functions pack
 * the results into billboard instances; and the batch and node functions hand them to a scene in a
 * fixed order. A view's batches are an array of items addressed by position constants, shared by
 * EmptyViewBatches, FillViewBatches and SubmitBatches. Filling only adds, so a view's batches have
 * to be emptied before they are filled again, and filled before they are submitted. The functions
 * keep no state between calls; sky object orientations persist in the caller's cache.
 */
#include "game/galaxymap/map_scene_submission.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "engine/models/instanced_model_batch.h"
#include "engine/renderer/fragment_scene.h"
#include "galaxy/service/galactic_regions.h"
#include "game/galaxymap/grid_labels.h"
#include "game/galaxymap/map_render_items.h"
#include "game/galaxymap/map_renderer_setup.h"
#include "game/galaxymap/milky_way_draw.h"
#include "game/galaxymap/star_field_draw.h"
#include "game/interfaces/kilnstar_skybox_map.h"
#include "src/core/memory/ptr32.h"

namespace map_scene {

namespace {

// The grid, the region outlines' directions and the outline distance fade are all measured from
// this point, not from the coordinate zero.
const oVector4 kOrigin(grid_labels::kOriginX, grid_labels::kOriginY, grid_labels::kOriginZ, 0.0f);

// Directions and lengths are worked out in double from the float positions and rounded back to
// float only for the result.
struct V3 {
  double x, y, z;
};
V3 Of(oVector4 v) { return {v.x(), v.y(), v.z()}; }
V3 Sub(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double Dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
V3 Cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double Length(V3 a) { return std::sqrt(Dot(a, a)); }
// False (and `out` untouched) when `a` cannot be normalised.
bool Normalise(V3 a, V3* out) {
  const double l = Length(a);
  // Written as a negated comparison so that a NaN length is refused along with zero; isfinite
  // refuses an infinite one.
  if (!(l > 0.0) || !std::isfinite(l)) return false;
  *out = {a.x / l, a.y / l, a.z / l};
  return true;
}

}  // namespace

// The results are indices into `records`. A null record counts as kind 0, so kinds {0, 1, 2, null}
// give primary 1, companion 2 and plain {0, 3}. When a kind 1 or 2 occurs twice the last one wins,
// and the earlier one appears nowhere in the result.
SortedViews SortViews(const std::vector<const ViewPassRecord*>& records) {
  SortedViews sorted;
  for (uint32_t i = 0; i < records.size(); ++i) {
    const uint8_t kind = records[i] != nullptr ? records[i]->kind : 0;
    if (kind == 1) {
      sorted.primary = static_cast<int32_t>(i);
    } else if (kind == 2) {
      sorted.companion = static_cast<int32_t>(i);
    } else {
      sorted.plain.push_back(i);
    }
  }
  return sorted;
}

// The companion is not submitted on its own: it reuses the batches the primary's submit has
// filled, so the primary goes first and a false answer from it skips every companion step. The
// pair is handled only when both are present, and the plain views follow whatever happened to it.
void UpdateViews(const std::vector<const ViewPassRecord*>& records, const ViewSteps& steps) {
  const SortedViews sorted = SortViews(records);
  if (sorted.primary >= 0 && sorted.companion >= 0) {
    const uint32_t primary = static_cast<uint32_t>(sorted.primary);
    const uint32_t companion = static_cast<uint32_t>(sorted.companion);
    if (steps.submit(primary)) {
      steps.flushMarkers(companion);
      steps.shareBatches(primary, companion);
      steps.submitNodes(companion);
    }
  }
  for (uint32_t view : sorted.plain) steps.submit(view);
}

// Replaces the content of `out`. The extent is a squared length and must not be negative: 400
// becomes 20. Each region gets the same alpha, whatever its colour.
void BuildRegionList(const std::vector<RegionListing>& regions, std::vector<RegionEntry>* out) {
  out->clear();
  out->reserve(regions.size());
  for (const RegionListing& r : regions) {
    out->push_back({oVector4(r.centre[0], r.centre[1], r.centre[2], 0.0f), std::sqrt(r.extent),
                    oVector4(r.colour[0], r.colour[1], r.colour[2], kRegionAlpha)});
  }
}

// Widens a line by 5 for each power of ten, from 10 to 10000, that divides its whole-number
// coordinate: 7 keeps w, 250 gets 5w, 1000 gets 125w and 0, which all four divide, 625w before the
// cap. The fraction is dropped first, so 10.7 counts as 10, and the sign has no effect.
float GridLineWidth(float relative, float w, float cap) {
  const int64_t c = static_cast<int64_t>(std::fabs(relative));
  float width = w;
  if (c % 10 == 0) {
    width *= 5.0f;
    for (int64_t m : {int64_t{100}, int64_t{1000}, int64_t{10000}}) {
      if (c % m == 0) width *= 5.0f;
    }
  }
  return std::min(width, cap);
}

// Lays 99 lines each way in the horizontal plane at the focus's height, each 100 steps long. The
// centre is snapped to a multiple of the step from kOrigin, so the lines stay put in the world
// while the focus moves and the grid shifts only by whole steps: an offset of 23 with a step of 10
// snaps to 20.
void BuildGrid(oVector4 focus, float cameraDistance, float lineWidth, std::vector<GridSegment>* out) {
  out->clear();
  const float s = grid_labels::GridStep(cameraDistance);
  const float dx = focus.x() - kOrigin.x(), dy = focus.y() - kOrigin.y(), dz = focus.z() - kOrigin.z();
  const float cx = std::floor(dx / s + 0.5f) * s;
  const float cz = std::floor(dz / s + 0.5f) * s;
  // The cap grows with the camera distance: at 70 with a line width of 1 no line is wider than 10.
  const float cap = cameraDistance / 7.0f * lineWidth;
  // Takes coordinates relative to kOrigin and adds it back for the segment. `fixed` is the
  // coordinate that stays constant along the line; its width comes from that, so the same world
  // line stays heavy as the grid shifts.
  const auto add = [&](float x0, float z0, float x1, float z1, float fixed) {
    GridSegment segment;
    segment.start = oVector4(x0 + kOrigin.x(), dy + kOrigin.y(), z0 + kOrigin.z(), 0.0f);
    segment.end = oVector4(x1 + kOrigin.x(), dy + kOrigin.y(), z1 + kOrigin.z(), 0.0f);
    segment.width = GridLineWidth(fixed, lineWidth, cap);
    out->push_back(segment);
  };
  for (int k = -49; k <= 49; ++k) {
    const float x = cx + static_cast<float>(k) * s;
    add(x, cz - 50.0f * s, x, cz + 50.0f * s, x);
  }
  for (int k = -49; k <= 49; ++k) {
    const float z = cz + static_cast<float>(k) * s;
    add(cx - 50.0f * s, z, cx + 50.0f * s, z, z);
  }
}

// Moves the object onto a sphere of radius 100 around the camera and scales its size by the same
// ratio, so it covers the same angle on screen: size 50 at distance 1000 becomes size 5 at 100.
SkyObjectPlacement PlaceSkyObject(oVector4 objectPosition, float objectSize, oVector4 camera) {
  const V3 d = Sub(Of(objectPosition), Of(camera));
  V3 direction = {0.0, 0.0, 1.0};
  const double distance = Length(d);
  Normalise(d, &direction);
  SkyObjectPlacement placement;
  placement.direction =
      oVector4(static_cast<float>(direction.x), static_cast<float>(direction.y), static_cast<float>(direction.z), 0.0f);
  placement.distance = static_cast<float>(distance);
  placement.position =
      oVector4(camera.x() + 100.0f * placement.direction.x(), camera.y() + 100.0f * placement.direction.y(),
               camera.z() + 100.0f * placement.direction.z(), 0.0f);
  placement.size = objectSize * 100.0f / placement.distance;
  return placement;
}

// The pass bit wins over the record. A missing record gets slot 2, not 0, although SortViews
// treats it as kind 0.
uint32_t SkyObjectCacheSlot(uint32_t viewFlags, const ViewPassRecord* record) {
  if ((viewFlags & kPassBit) != 0) return 1;
  if (record != nullptr && record->kind <= 1) return 0;
  return 2;
}

// Appends to `out`, and an object without a name or with no index for its name is skipped. The
// cache is addressed by the object's place in the input, not in the output, so a skipped object
// does not shift the orientations of those after it.
void DrawSkyObjects(const SkyboxMapPosition* begin, const SkyboxMapPosition* end, const oMatrix44& camera,
                    uint32_t slot, const std::function<int32_t(const char* name)>& indexOf,
                    const SkyObjectColours& colours, map_renderer::SkyObjectOrientations* cache,
                    std::vector<SkyObjectBillboard>* out) {
  const uint32_t count = begin != nullptr && end > begin ? static_cast<uint32_t>(end - begin) : 0;
  cache->Prepare(slot, camera, count);
  const oVector4 eye = camera.translation;
  for (uint32_t i = 0; i < count; ++i) {
    const SkyboxMapPosition& object = begin[i];
    const char* name = SlotText(Ptr32<const char>::FromOffset(object.words[2]));
    const int32_t index = name != nullptr && name[0] != '\0' && indexOf ? indexOf(name) : -1;
    if (index < 0) continue;
    float size;
    // The word holds the bits of a float; copying them avoids reading an integer through a float
    // pointer.
    std::memcpy(&size, &object.words[0], sizeof(size));
    const SkyObjectPlacement placed = PlaceSkyObject(oVector4(object.x, object.y, object.z, 0.0f), size, eye);
    SkyObjectBillboard billboard{placed.position, oQuaternion::Identity(), placed.size, index, {0, 0, 0, 0}};
    if (static_cast<uint32_t>(index) < colours.count && colours.entries != nullptr) {
      // A colour entry carries two bytes, high byte first: 0x1234 gives 0x12 and 0x34. An index
      // past the table keeps zeros.
      billboard.colour[0] = static_cast<uint8_t>(colours.entries[index] >> 8);
      billboard.colour[1] = static_cast<uint8_t>(colours.entries[index] & 0xFF);
    }
    billboard.colour[2] = colours.extra[0];
    billboard.colour[3] = colours.extra[1];
    if (oQuaternion* cached = cache->CurrentAt(i)) {
      *cached = FacingRotation(placed.position, eye, *cached);
      billboard.rotation = *cached;
    }
    out->push_back(billboard);
  }
  cache->Prepare(map_renderer::SkyObjectOrientations::kNoSlot, camera, 0);
}

// List i is drawn with model i, and one without entries or a model costs no batch. The entries are
// passed as raw memory with sizeof(MarkerEntry) as the stride, so the layout of that struct is the
// instance layout. The lists are not cleared here.
void FlushMarkerLists(const std::vector<star_field::MarkerEntry> (&lists)[3], const omModelLods* const (&models)[3],
                      omInstancedModelBatch* batch, const void* view) {
  if (batch == nullptr) return;
  for (uint32_t i = 0; i < 3; ++i) {
    if (lists[i].empty() || models[i] == nullptr) continue;
    batch->Bind(view, -1);
    batch->Begin(models[i]->LodTable(), 0);
    batch->AddInstances(lists[i].data(), sizeof(star_field::MarkerEntry), static_cast<uint32_t>(lists[i].size()));
    batch->End();
  }
}

// Averages only the first point of each line. In a closed outline, where one line's end is the
// next one's start, that counts each corner once. The stride is in floats, not bytes, and must be
// at least 3.
oVector4 OutlineCentroid(const float* lines, uint32_t count, uint32_t strideFloats) {
  if (count == 0) return oVector4::Zero();
  double x = 0.0, y = 0.0, z = 0.0;
  for (uint32_t i = 0; i < count; ++i) {
    const float* line = lines + static_cast<size_t>(i) * strideFloats;
    x += line[0];
    y += line[1];
    z += line[2];
  }
  return oVector4(static_cast<float>(x / count), static_cast<float>(y / count), static_cast<float>(z / count), 0.0f);
}

float OutlineAlpha(oVector4 centroid, oVector4 focus, oVector4 camera) {
  float f = 1.0f;
  V3 view;
  // With the camera on the focus there is no view direction, and f stays 1 so that only the
  // distance fade applies.
  if (Normalise(Sub(Of(focus), Of(camera)), &view)) {
    V3 towards = {0.0, 0.0, 0.0};
    Normalise(Sub(Of(centroid), Of(kOrigin)), &towards);
    const double facing = std::clamp(Dot(towards, view), 0.0, 1.0);
    f = static_cast<float>(facing * facing);
  }
  const double fromOrigin = Length(Sub(Of(camera), Of(kOrigin)));
  const double fade = std::clamp(1.0 - (fromOrigin - 8.0) / 16.0, 0.0, 1.0);
  return static_cast<float>(fade) * f;
}

// Address differences are in units of 1/32 and the offset is added before the conversion to float,
// so positions near the reference keep their precision however far both lie from the galaxy's
// zero. A difference of 64 with an offset of 16 gives 80 / 32 = 2.5.
oVector4 MarkerPosition(SystemAddress star, const uint16_t offset[3], SystemAddress reference) {
  return oVector4(static_cast<float>(SystemAddress::DeltaXUnits(star, reference) + offset[0]) / 32.0f,
                  static_cast<float>(SystemAddress::DeltaYUnits(star, reference) + offset[1]) / 32.0f,
                  static_cast<float>(SystemAddress::DeltaZUnits(star, reference) + offset[2]) / 32.0f, 0.0f);
}

oVector4 CellOrigin(SystemAddress cell, SystemAddress reference) {
  const uint16_t none[3] = {0, 0, 0};
  return MarkerPosition(cell, none, reference);
}

float MarkerWidth(bool faint, float faintFactor, float ordinaryFactor) {
  return std::clamp(faint ? faintFactor : ordinaryFactor, 0.0f, 3.0f);
}

// Turns q by the smallest rotation that brings its frame's third row onto the direction to the
// eye. q comes back unchanged when no axis can be found: the eye lies on p, or the row already
// points straight at the eye or straight away from it.
oQuaternion FacingRotation(oVector4 p, oVector4 eye, oQuaternion q) {
  oRotationTranslation rt{q, oVector4::Zero()};
  const oMatrix44 frame = oMatrix44::FromQuaternionTranslation(rt);
  V3 forward, toEye, axis;
  if (!Normalise(Of(frame.rows[2]), &forward) || !Normalise(Sub(Of(eye), Of(p)), &toEye) ||
      !Normalise(Cross(forward, toEye), &axis)) {
    return q;
  }
  // Rounding can push the dot product of two unit vectors just past 1, which would put a negative
  // number under a root below. A right angle gives c = 0 and s = w = 0.7071.
  const double c = std::clamp(Dot(forward, toEye), -1.0, 1.0);
  // Half-angle sine and cosine from the cosine.
  const double s = std::sqrt(std::max(0.0, (1.0 - c) * 0.5));
  const double w = std::sqrt(std::max(0.0, (1.0 + c) * 0.5));
  const double rx = axis.x * s, ry = axis.y * s, rz = axis.z * s, rw = w;
  const double qx = q.x(), qy = q.y(), qz = q.z(), qw = q.w();
  // q first, then the turn: r * q.
  return oQuaternion(static_cast<float>(rw * qx + rx * qw + ry * qz - rz * qy),
                     static_cast<float>(rw * qy - rx * qz + ry * qw + rz * qx),
                     static_cast<float>(rw * qz + rx * qy - ry * qx + rz * qw),
                     static_cast<float>(rw * qw - rx * qx - ry * qy - rz * qz));
}

// Submission order for an ordinary view: the nebulae come right after the sky objects, ahead of
// the stars. `depth` picks one of the two nebula batches, and the other is not in the list.
std::vector<uint32_t> ViewBatchOrder(bool depth) {
  return {kSkyObjects,         depth ? kNebulaeWithDepth : kNebulaeWithoutDepth,
          kStarsNear,          kStarsFar,
          kStarsNearSchematic, kStarsFarSchematic,
          kBlackHoles,         kSystemMarkers,
          kLinesWithDepth,     kLines};
}

// Here the nebulae come last, and the plain lines precede the ones with depth, the reverse of
// ViewBatchOrder.
std::vector<uint32_t> CompanionBatchOrder(bool depth) {
  return {
      kSkyObjects, kStarsNear,     kStarsFar, kStarsNearSchematic, kStarsFarSchematic,
      kBlackHoles, kSystemMarkers, kLines,    kLinesWithDepth,     depth ? kNebulaeWithDepth : kNebulaeWithoutDepth};
}

// `items` must reach the highest position in `order`, as only null entries are checked for.
void SubmitBatches(MapRenderItem* const* items, const std::vector<uint32_t>& order, FragmentScene* scene) {
  for (uint32_t position : order) {
    if (items[position] != nullptr) items[position]->Submit(scene);
  }
}

// The four index bytes are packed with the first one lowest: {1, 2, 3, 4} becomes 0x04030201.
BillboardInstance StarRecord(const star_field::StarSprite& sprite) {
  const uint32_t indices = uint32_t{sprite.indices[0]} | uint32_t{sprite.indices[1]} << 8 |
                           uint32_t{sprite.indices[2]} << 16 | uint32_t{sprite.indices[3]} << 24;
  return MakeSizedBillboardInstance(sprite.position, oVector4::Zero(), oVector4::Zero(), oVector4::Zero(),
                                    sprite.colour, sprite.size, indices);
}

// The line's far end travels in the instance's third vector. Other records put different data
// there, so a record only makes sense in the batch it was built for.
BillboardInstance LineRecord(oVector4 start, oVector4 end, oVector4 colour, float width) {
  return MakeSizedBillboardInstance(start, oVector4::Zero(), end, oVector4::Zero(), colour, width, 0);
}

// The colour bytes are packed where a star keeps its indices, so the colour vector is white and
// carries only the alpha.
BillboardInstance PointRecord(const milky_way::LayerPoint& point) {
  const uint32_t indices = uint32_t{point.colour[0]} | uint32_t{point.colour[1]} << 8 |
                           uint32_t{point.colour[2]} << 16 | uint32_t{point.colour[3]} << 24;
  BillboardInstance record =
      MakeSizedBillboardInstance(oVector4(point.position[0], point.position[1], point.position[2], 0.0f),
                                 oVector4::Zero(), oVector4(point.radius[0], point.radius[1], point.blendWidth, 0.0f),
                                 oVector4(point.angle[0], point.angle[1], point.angle[2], 0.0f),
                                 oVector4(1.0f, 1.0f, 1.0f, point.alpha), point.size, indices);
  // The angle vector above has room for three of the four angles' values, so the fourth goes here.
  record.texcoord6[0] = point.angle[3];
  return record;
}

// The first two colour bytes are passed as they are, while the last two are widened to floats
// without scaling, so 255 arrives as 255.0.
BillboardBatchInstance SkyObjectRecord(const SkyObjectBillboard& object) {
  const float extra[2] = {static_cast<float>(object.colour[2]), static_cast<float>(object.colour[3])};
  const BillboardInstance billboard = MakeBillboardInstance(
      object.position, oVector4::Zero(), oVector4::Zero(), oVector4::Zero(), object.size, oVector4(1, 1, 1, 1),
      object.colour[0], object.colour[1], static_cast<float>(object.index), 0.0f, extra);
  const oQuaternion& q = object.rotation;
  return MakeBillboardBatchInstance(billboard, oVector4(q.x(), q.y(), q.z(), q.w()));
}

BillboardInstance SystemMarkerRecord(const SystemMarkerBillboard& marker) {
  return MakeSizedBillboardInstance(marker.position, oVector4::Zero(), marker.eye, marker.focus, oVector4(1, 1, 1, 1),
                                    marker.width, marker.style);
}

namespace {

// The positions of the batches the drawing steps fill.
constexpr uint32_t kFilled[] = {kSkyObjects,        kStarsNear,        kStarsFar,           kStarsNearSchematic,
                                kStarsFarSchematic, kBlackHoles,       kSystemMarkers,      kLines,
                                kLinesWithDepth,    kNebulaeWithDepth, kNebulaeWithoutDepth};

// Null for an empty position and also for an item of another type, so callers test the result
// before adding.
BillboardListItem* ListAt(MapRenderItem* const* items, uint32_t position) {
  return dynamic_cast<BillboardListItem*>(items[position]);
}

void AddSprites(BillboardListItem* batch, const std::vector<star_field::StarSprite>& sprites, bool second) {
  if (batch == nullptr) return;
  for (const star_field::StarSprite& s : sprites) batch->Add(StarRecord(s), second);
}

}  // namespace

// Clears every batch that FillViewBatches can fill, not just those the next fill will use. After a
// switch between schematic and ordinary stars, or between the two nebula batches, the one no
// longer filled would otherwise keep its old content. An item of a type other than these three is
// left alone.
void EmptyViewBatches(MapRenderItem* const* items) {
  for (uint32_t position : kFilled) {
    MapRenderItem* item = items[position];
    if (auto* list = dynamic_cast<BillboardListItem*>(item)) {
      list->Clear();
    } else if (auto* billboards = dynamic_cast<BillboardBatchItem*>(item)) {
      billboards->Clear();
    } else if (auto* sprites = dynamic_cast<SpriteBatchItem*>(item)) {
      sprites->Clear();
    }
  }
}

// Content that is null is skipped and its batch stays as it was. `second` is passed on for stars,
// markers and lines, but sky objects and nebulae have no such choice.
void FillViewBatches(MapRenderItem* const* items, const ViewBatchContent& content) {
  if (auto* sky = dynamic_cast<BillboardBatchItem*>(items[kSkyObjects]); sky != nullptr && content.skyObjects) {
    for (const SkyObjectBillboard& object : *content.skyObjects) sky->Add(SkyObjectRecord(object));
  }
  if (const star_field::StarFieldBatches* stars = content.stars) {
    // The schematic switch redirects near and far stars only; black holes share one batch in both
    // modes.
    AddSprites(ListAt(items, content.schematic ? kStarsNearSchematic : kStarsNear), stars->nearStars, content.second);
    AddSprites(ListAt(items, content.schematic ? kStarsFarSchematic : kStarsFar), stars->farStars, content.second);
    AddSprites(ListAt(items, kBlackHoles), stars->blackHoles, content.second);
  }
  if (BillboardListItem* markers = ListAt(items, kSystemMarkers); markers != nullptr && content.systemMarkers) {
    for (const SystemMarkerBillboard& m : *content.systemMarkers) markers->Add(SystemMarkerRecord(m), content.second);
  }
  const std::pair<uint32_t, const std::vector<LineSegment>*> lineBatches[] = {
      {kLines, content.lines}, {kLinesWithDepth, content.linesWithDepth}};
  for (const auto& [position, segments] : lineBatches) {
    BillboardListItem* lines = ListAt(items, position);
    if (lines == nullptr || segments == nullptr) continue;
    for (const LineSegment& l : *segments) lines->Add(LineRecord(l.start, l.end, l.colour, l.width), content.second);
  }
  // nebulaDepth has to agree with the `depth` given to ViewBatchOrder or CompanionBatchOrder, or
  // the batch filled here is not in the submission order.
  auto* nebulae = dynamic_cast<SpriteBatchItem*>(items[content.nebulaDepth ? kNebulaeWithDepth : kNebulaeWithoutDepth]);
  if (nebulae != nullptr && content.darkNebulae != nullptr) {
    for (const SpriteBatchInstance& sprite : *content.darkNebulae) nebulae->Add(sprite);
  }
}

void AppendRouteLines(const std::vector<RouteSegment>& segments, const RouteLineStyles& styles,
                      const std::function<float(oVector4)>& fade, std::vector<LineSegment>* out) {
  for (const RouteSegment& s : segments) {
    // The kind indexes the style table, so one outside it is dropped.
    if (s.kind < 0 || s.kind >= RouteSegment::kKinds) continue;
    const RouteLineStyle& style = styles[s.kind];
    const oVector4 from(s.from[0], s.from[1], s.from[2], 0.0f);
    const oVector4 to(s.to[0], s.to[1], s.to[2], 0.0f);
    oVector4 colour = style.colour;
    if (s.kind == RouteSegment::kSearchWithinFuel || s.kind == RouteSegment::kSearchBeyondFuel) {
      // Both ends are averaged because a line has a single colour: fades of 0.8 and 0.2 turn an
      // alpha of 0.6 into 0.3. Without a fade function the style's alpha stands.
      const float f = fade ? 0.5f * (fade(from) + fade(to)) : 1.0f;
      colour = oVector4(colour.x(), colour.y(), colour.z(), colour.w() * f);
    }
    out->push_back({from, to, colour, style.width});
  }
}

// The order of the put calls is the submission order. Null nodes are dropped here, which
// SubmitNodes relies on.
std::vector<MapRenderItem*> NodeOrder(const NodeSet& nodes, const NodeConditions& c) {
  std::vector<MapRenderItem*> order;
  const auto put = [&](MapRenderItem* node) {
    if (node != nullptr) order.push_back(node);
  };
  put(nodes.first);
  if (c.viewMode == 1) put(nodes.second);
  for (const NodeSet::Listed& listed : nodes.list) {
    if (listed.enabled) put(listed.node);
  }
  for (MapRenderItem* batch : nodes.pointBatches) put(batch);
  if (c.depth) put(nodes.depth);
  for (MapRenderItem* node : nodes.volumesA) put(node);
  for (MapRenderItem* node : nodes.volumesB) put(node);
  if (c.navigationMarkers) {
    // When the origin is also the selected system only the selected node is listed, so one star
    // does not get both.
    if (c.routeOriginResolved && !c.routeOriginIsSelected) put(nodes.routeOrigin);
    if (c.selectedResolved) put(nodes.selected);
  }
  // The first state hides the second, while the third is independent of both.
  if (c.routeStates[0]) {
    put(nodes.routeState[0]);
  } else if (c.routeStates[1]) {
    put(nodes.routeState[1]);
  }
  if (c.routeStates[2]) put(nodes.routeState[2]);
  if (c.markedStarResolved) put(nodes.markedStar);
  if (c.extra) {
    for (MapRenderItem* node : nodes.extra) put(node);
  }
  if (c.last) put(nodes.last);
  return order;
}

// Answers the nodes actually submitted, in order: none when the scene is null or its lowest flag
// bit is clear, and otherwise those that have work. Entries of `order` must not be null, as in a
// list from NodeOrder.
std::vector<MapRenderItem*> SubmitNodes(const std::vector<MapRenderItem*>& order, FragmentScene* scene) {
  std::vector<MapRenderItem*> taken;
  if (scene == nullptr || (scene->flags & 1u) == 0) return taken;
  for (MapRenderItem* node : order) {
    if (!node->HasWork()) continue;
    node->Submit(scene);
    taken.push_back(node);
  }
  return taken;
}

}  // namespace map_scene
