/*
 * Turns a list of segments into packed records and draws them as instances of one shared quad,
 * leaving device objects, upload and constants to core_. Open describes the effect, the record
 * layout and the quad to the core, and Draw answers 0 while the core is not open. Each Draw
 * rebuilds records_ and uploads them, and only then sets the two parameters and issues the draw.
 */
#include "game/galaxymap/map_line_pass.h"

#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace {

// In the order of the Param enum, whose values are passed to Put: kViewProjection is 0, kScreen is
// 1.
constexpr const char* kLineParamNames[] = {"gLineViewProjection", "gLineScreenSize"};
constexpr uint32_t kLineQuadCorners = 6;

// (place along, side): two triangles turning clockwise on screen for a
// segment drawn from left to right, its normal up; the normal turns with
// the segment, so every segment's quad turns the same way.
constexpr float kLineCorners[kLineQuadCorners][4] = {{0, -1, 0, 0}, {0, 1, 0, 0}, {1, 1, 0, 0},
                                                     {0, -1, 0, 0}, {1, 1, 0, 0}, {1, -1, 0, 0}};

// Three four-float elements of 16 bytes each, in the order of Record's fields; together they fill
// the 48-byte stride.
const o3dVertexElement kLineRecordElements[] = {{o3dFormat_R32G32B32A32f_In32, "position", 0},
                                                {o3dFormat_R32G32B32A32f_In32, "position", 1},
                                                {o3dFormat_R32G32B32A32f_In32, "position", 2}};

}  // namespace

bool MapLinePass::Open(o3dDevice* device, o3dxEffectSystem* effects) {
  MapPassDesc desc;
  desc.effectName = kEffectName;
  desc.paramNames = kLineParamNames;
  desc.paramCount = kParamCount;
  desc.recordElements = kLineRecordElements;
  desc.recordElementCount = 3;
  desc.recordStride = static_cast<int32_t>(sizeof(Record));
  desc.corners = kLineCorners;
  desc.cornerCount = kLineQuadCorners;
  desc.shapeName = "MapLineQuad";
  return core_.Open(device, effects, desc);
}

void MapLinePass::Close() { core_.Close(); }

MapLinePass::Record MapLinePass::MakeRecord(const Segment& segment) {
  Record r{};
  segment.start.Store(r.start);
  segment.end.Store(r.end);
  segment.colour.Store(r.colour);
  // Written after the stores, so the start's own w does not survive. The comparison is also false
  // for NaN, so 0, -2 and NaN all become 1.
  r.start[3] = segment.width > 0.0f ? segment.width : 1.0f;
  r.end[3] = 0.0f;
  return r;
}

uint32_t MapLinePass::Draw(o3dDeviceContext* context, const std::vector<Segment>& segments,
                           const MapSpritePass::View& view) {
  if (context == nullptr || !core_.IsOpen() || segments.empty()) return 0;
  records_.clear();
  for (const Segment& s : segments) records_.push_back(MakeRecord(s));
  const uint32_t count = static_cast<uint32_t>(records_.size());
  if (!core_.Upload(context, records_.data(), count, sizeof(Record))) return 0;
  float matrix[16];
  StoreMatrix(MapSpritePass::ViewProjection(view), matrix);
  const float screen[4] = {static_cast<float>(view.width), static_cast<float>(view.height), 0.0f, 0.0f};
  core_.Put(kViewProjection, matrix, sizeof matrix);
  core_.Put(kScreen, screen, sizeof screen);
  return core_.Draw(context, 2, count) ? count : 0;
}
