// The rules of the galaxy map's per-view submission: which views are drawn
// and which one borrows another's batches, the reference grid around the
// focus, where the skybox map's named objects are placed, how strongly an
// outline set is shown, where a marked system's marker goes, how a
// billboard is turned to face the eye, and the orders in which a view's
// batches and the renderer's fixed nodes are handed to a view.
//
// Positions are light years in the map frame (origin at the corner of the
// cell grid, galactic plane at y = 40960); the grid is aligned on the map
// origin (49985, 40985, 24105).
//
// Plain functions and data; the renderer's view-submission pass.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "galaxy/model/system_address.h"
#include "game/interfaces/galaxy_map_route.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class FragmentScene;
class MapRenderItem;
struct RegionListing;
struct BillboardBatchInstance;
struct BillboardInstance;
struct SpriteBatchInstance;
class omInstancedModelBatch;
class omModelLods;
struct SkyboxMapPosition;

namespace map_renderer {
class SkyObjectOrientations;
}
namespace milky_way {
struct LayerPoint;
}
namespace star_field {
struct MarkerEntry;
struct StarFieldBatches;
struct StarSprite;
}  // namespace star_field

namespace map_scene {

// A view's flags: drawn at all (bit 0); the pass bit (bit 3), which alone
// is drawn once the renderer is in pass-only mode.
inline constexpr uint32_t kEnableBit = 1u;
inline constexpr uint32_t kPassBit = 8u;

// What a view's map pass record allows (a view without one: a plain view
// allowing everything).
struct ViewPassRecord {
  uint8_t kind = 0;  // 0 plain, 1 primary, 2 companion
  uint8_t skyboxStars = 1;
  uint8_t blackHoles = 1;
  uint8_t shareLayers = 1;
  uint8_t stars = 1;
};

// The plain views in their order, and the primary and companion (the last
// of each kind; -1 for none).
struct SortedViews {
  std::vector<uint32_t> plain;
  int32_t primary = -1;
  int32_t companion = -1;
};
SortedViews SortViews(const std::vector<const ViewPassRecord*>& records);

// What UpdateViews asks of the renderer.
struct ViewSteps {
  // The view submission: draws the view when its flags let it; true then.
  std::function<bool(uint32_t view)> submit;
  // The primary's marker lists, batches (in the companion's order) and the
  // fixed nodes handed to the companion.
  std::function<void(uint32_t companion)> flushMarkers;
  std::function<void(uint32_t primary, uint32_t companion)> shareBatches;
  std::function<void(uint32_t companion)> submitNodes;
};
// The primary (and with it the companion) first, then every plain view. A
// companion without a primary is not drawn.
void UpdateViews(const std::vector<const ViewPassRecord*>& records, const ViewSteps& steps);

// Whether the view submission takes a view.
inline bool TakesView(uint32_t flags, bool passOnly) {
  return (flags & kEnableBit) != 0 && (!passOnly || (flags & kPassBit) != 0);
}

// --- Regions -------------------------------------------------------------------

// A region sphere as the view shows it: its centre (w 0), its radius (the
// square root of its extent value) and its region's colour with alpha 0.3.
struct RegionEntry {
  oVector4 centre;
  float radius;
  oVector4 colour;
};
inline constexpr float kRegionAlpha = 0.3f;
// Replaces *out with an entry for every listed region, in the list's order.
void BuildRegionList(const std::vector<RegionListing>& regions, std::vector<RegionEntry>* out);

// --- The grid ------------------------------------------------------------------

struct GridSegment {
  oVector4 start;
  oVector4 end;
  float width;
};
// The line width of a grid line whose fixed coordinate lies at `relative`
// light years from the map origin: w, or w x 5 on a multiple of 10 and x 5
// again for each of 100, 1000 and 10000 it is a multiple of; at most `cap`.
float GridLineWidth(float relative, float w, float cap);
// 99 segments parallel to z, then 99 parallel to x, a step apart (the step
// of the camera distance), 100 steps long, centred on the focus rounded to
// the step; width cap (camera distance / 7) x w.
void BuildGrid(oVector4 focus, float cameraDistance, float lineWidth, std::vector<GridSegment>* out);

// --- Sky objects, outline sets, markers ------------------------------------

struct SkyObjectPlacement {
  oVector4 position;  // 100 units from the camera along the direction
  oVector4 direction;
  float distance;
  float size;  // the object's size x 100 / distance
};
SkyObjectPlacement PlaceSkyObject(oVector4 objectPosition, float objectSize, oVector4 camera);
// The orientation cache slot of a view: 1 with the pass bit, 0 for views
// of kind 0 and 1, 2 (none) for companions and views without a record.
uint32_t SkyObjectCacheSlot(uint32_t viewFlags, const ViewPassRecord* record);

// A sky object of the skybox map's list as a view draws it: the billboard
// 100 units from the camera, its rotation, size, texture index and colour
// indices (high and low byte of its colour entry, then the table's two
// extra bytes).
struct SkyObjectBillboard {
  oVector4 position;
  oQuaternion rotation;
  float size;
  int32_t index;
  uint8_t colour[4];
};
// The sky-object colour table: 16-bit entries by texture index and two
// extra index bytes.
struct SkyObjectColours {
  const uint16_t* entries = nullptr;
  uint32_t count = 0;
  uint8_t extra[2] = {0, 0};
};
// The listed objects (x, y, z; word 0 the size as a float, word 2 the slot
// of the object's name) placed for a camera, with the orientation cache
// prepared for the view's slot (and its slot let go afterwards): an
// object whose name is missing, unreadable or has index -1 is left out; a
// cached rotation is turned towards the eye and kept, else the rotation is
// the identity.
void DrawSkyObjects(const SkyboxMapPosition* begin, const SkyboxMapPosition* end, const oMatrix44& camera,
                    uint32_t slot, const std::function<int32_t(const char* name)>& indexOf,
                    const SkyObjectColours& colours, map_renderer::SkyObjectOrientations* cache,
                    std::vector<SkyObjectBillboard>* out);

// The three marker instance lists (plane markers of ordinary and of listed
// stars, jump-range marks) to the instanced model batch of a view: every
// non-empty list whose model exists, in list order, bound for the view,
// its entries as 20-byte instances of the model's first level, ended.
// Nothing without a batch.
void FlushMarkerLists(const std::vector<star_field::MarkerEntry> (&lists)[3], const omModelLods* const (&models)[3],
                      omInstancedModelBatch* batch, const void* view);

// The mean of the lines' start points.
oVector4 OutlineCentroid(const float* lines, uint32_t count, uint32_t strideFloats);
// The alpha of an outline set: the facing (the set's direction from the map
// origin against the view direction, clamped, squared; 1 with the camera
// on the focus) times the distance fade (1 within 8 light years of the
// origin, 0 from 24). Drawn above 0.1.
float OutlineAlpha(oVector4 centroid, oVector4 focus, oVector4 camera);
inline constexpr float kOutlineDrawnAbove = 0.1f;

// A marked system's place relative to the reference cell:
// ((cell - reference) x 320 + offset) / 32 per axis, w 0.
oVector4 MarkerPosition(SystemAddress star, const uint16_t offset[3], SystemAddress reference);
// From one cell's origin to another's, 10 light years per level-0 cell.
oVector4 CellOrigin(SystemAddress cell, SystemAddress reference);
// The faint or ordinary factor, clamped to [0, 3].
float MarkerWidth(bool faint, float faintFactor, float ordinaryFactor);

// q turned about the axis across its forward direction (its z row) and the
// direction from p to the eye, by the angle between them; q itself when
// the axis is degenerate.
oQuaternion FacingRotation(oVector4 p, oVector4 eye, oQuaternion q);

// --- Submission orders ---------------------------------------------------------

// A view's batch record positions.
enum Batch : uint32_t {
  kSkyObjects = 0,
  kStarsNear = 1,
  kStarsFar = 2,
  kStarsNearSchematic = 3,
  kStarsFarSchematic = 4,
  kBlackHoles = 5,
  kSystemMarkers = 6,
  kLines = 8,           // without depth test
  kLinesWithDepth = 9,  // with depth test
  kNebulaeWithDepth = 10,
  kNebulaeWithoutDepth = 11,
};
// The order a view's own batches are handed to it, and the order a
// companion takes the primary's (the nebula batch the depth flag picks).
std::vector<uint32_t> ViewBatchOrder(bool depth);
std::vector<uint32_t> CompanionBatchOrder(bool depth);
// Hands the batches of `items` (a view's record) to a scene in an order.
void SubmitBatches(MapRenderItem* const* items, const std::vector<uint32_t>& order, FragmentScene* scene);

// --- A view's batches ------------------------------------------------------------

// A star sprite as a star batch's record: its place (position 0), its
// colour (position 4), its diameter as a half float (texcoord 3's first
// lane) and its four colour indices, the first in the low byte, as the
// first lane of texcoord 5.
BillboardInstance StarRecord(const star_field::StarSprite& sprite);
// A segment as a line batch's record: its ends (positions 0 and 1), its
// width as a half float (texcoord 3's first lane) and its colour
// (position 4).
BillboardInstance LineRecord(oVector4 start, oVector4 end, oVector4 colour, float width);

// A point of a point batch (the Milky Way's sets, the massive stars) as
// its record: its place (position 0), its two radii and blend width
// (position 1), the first three lanes of its angle (position 2), its size
// as a half float (texcoord 3's first lane), white with its alpha
// (position 4), its four colour indices, the first in the low byte, as the
// first lane of texcoord 5, and the angle's fourth lane as texcoord 6's
// first.
BillboardInstance PointRecord(const milky_way::LayerPoint& point);

// A sky object as the sky objects batch's record: its place (position 0),
// its size (texcoord 3's third lane, plus 10), white, its two colour
// indices of the table as texcoord 5's bytes with its texture index as its
// first float, the table's two extra indices as texcoord 6, and its
// rotation (x, y, z, w) as texcoord 9.
BillboardBatchInstance SkyObjectRecord(const SkyObjectBillboard& object);

// A marker of a marked system as a view draws it: its place in the map
// frame, the view's eye and focus, its marker style (0 for the
// marked-system list, 1 for the set, which is also the list-or-set flag)
// and its width.
struct SystemMarkerBillboard {
  oVector4 position, eye, focus;
  uint32_t style;
  float width;
};
// A marker as the system markers batch's record: its place (position 0),
// the eye and the focus (positions 1 and 2), its width as a half float
// (texcoord 3's first lane), white, and its style as the first lane of
// texcoord 5.
BillboardInstance SystemMarkerRecord(const SystemMarkerBillboard& marker);

// Empties the filled batches of a view's record (the sky objects, the star,
// black-hole, marker and both line batches, both nebula batches; both
// entry lists of each); the two batches no step fills keep what they hold.
void EmptyViewBatches(MapRenderItem* const* items);

// A segment for a line batch.
struct LineSegment {
  oVector4 start, end, colour;
  float width;
};
// A route line style: its colour and its lines' width.
struct RouteLineStyle {
  oVector4 colour;
  float width;
};
// The styles of route segments of kinds 0 to 3: search link within fuel,
// beyond fuel, plotted route within fuel, beyond fuel.
using RouteLineStyles = RouteLineStyle[RouteSegment::kKinds];
// The route's segments as lines, in their order: each takes the style of
// its kind (a segment of another kind is left out) and a copy of the
// style's colour; a search link's alpha is multiplied by the mean of the
// fade at its two ends (the plotted route does not fade).
void AppendRouteLines(const std::vector<RouteSegment>& segments, const RouteLineStyles& styles,
                      const std::function<float(oVector4)>& fade, std::vector<LineSegment>* out);

// What a view's drawing puts in its batches: the sky objects, the star
// field's sprites (near and far to the schematic pair in the schematic
// view), its black holes, the system markers, the lines without depth
// test (grid, outline sets, stalks, the route without the pass bit) and
// with depth test (the route with it), and the dark nebulae's sprites (to
// the nebula batch with depth test when `nebulaDepth` is set, else to the
// one without). `second` picks the entry list the view's pass bit selects
// (the sky objects' and nebula batches keep one). A batch the record lacks
// takes nothing.
struct ViewBatchContent {
  const std::vector<SkyObjectBillboard>* skyObjects = nullptr;
  const star_field::StarFieldBatches* stars = nullptr;
  bool schematic = false;
  const std::vector<SystemMarkerBillboard>* systemMarkers = nullptr;
  const std::vector<LineSegment>* lines = nullptr;
  const std::vector<LineSegment>* linesWithDepth = nullptr;
  const std::vector<SpriteBatchInstance>* darkNebulae = nullptr;
  bool nebulaDepth = false;
  bool second = false;
};
void FillViewBatches(MapRenderItem* const* items, const ViewBatchContent& content);

// The renderer's fixed nodes and what decides which are handed to a view.
struct NodeSet {
  struct Listed {
    MapRenderItem* node;
    bool enabled;
  };
  MapRenderItem* first = nullptr;
  MapRenderItem* second = nullptr;  // view mode 1
  std::vector<Listed> list;
  MapRenderItem* pointBatches[3] = {};  // massive stars, Milky Way sets A and B
  MapRenderItem* depth = nullptr;
  std::vector<MapRenderItem*> volumesA, volumesB;
  MapRenderItem* routeOrigin = nullptr;
  MapRenderItem* selected = nullptr;
  MapRenderItem* routeState[3] = {};
  MapRenderItem* markedStar = nullptr;
  std::vector<MapRenderItem*> extra;
  MapRenderItem* last = nullptr;
};
struct NodeConditions {
  uint32_t viewMode = 0;
  bool depth = false;
  bool navigationMarkers = false;  // option "NavigationMarkers"
  bool routeOriginResolved = false;
  bool routeOriginIsSelected = false;
  bool selectedResolved = false;
  bool routeStates[3] = {false, false, false};
  bool markedStarResolved = false;
  bool extra = false;
  bool last = false;
};
// The nodes handed to a view, in order (absent nodes left out).
std::vector<MapRenderItem*> NodeOrder(const NodeSet& nodes, const NodeConditions& c);
// Hands the nodes of NodeOrder's order to a scene; a node with nothing to
// draw, or a scene whose flag bit 0 is clear, takes none. The nodes the
// scene took, in order.
std::vector<MapRenderItem*> SubmitNodes(const std::vector<MapRenderItem*>& order, FragmentScene* scene);

}  // namespace map_scene
