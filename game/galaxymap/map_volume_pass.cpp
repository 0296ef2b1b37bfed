/*
 * Draws nebula boxes by handing one cube and a per-box record to the shared pass core, which owns
 * the device side. Open builds the cube and describes the effect; each Draw then uploads the
 * records, sets the view, march and textures, and issues one instanced draw. The textures must be
 * set after Open, because Open starts with Close, which forgets them.
 */
#include "game/galaxymap/map_volume_pass.h"

#include <algorithm>

#include "game/galaxymap/map_volume_kernels.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_vertex_declaration.h"

namespace {

// In the order of the Param enum, whose values are the indices passed to Put and PutTexture;
// change both together.
constexpr const char* kVolumeParamNames[] = {"gVolViewProjection", "gVolEye", "gVolMarch", "tVolume", "tTransfer"};
constexpr uint32_t kCubeCorners = 36;

// Six rows of four floats, 96 bytes, matching BoxInstance: the stride comes from that struct, so
// its layout and this table must agree.
const o3dVertexElement kVolumeRecordElements[] = {
    {o3dFormat_R32G32B32A32f_In32, "position", 0}, {o3dFormat_R32G32B32A32f_In32, "position", 1},
    {o3dFormat_R32G32B32A32f_In32, "position", 2}, {o3dFormat_R32G32B32A32f_In32, "position", 3},
    {o3dFormat_R32G32B32A32f_In32, "position", 4}, {o3dFormat_R32G32B32A32f_In32, "position", 5}};

// The cube's six faces, two triangles each turning clockwise seen from
// outside: for a face of normal n and up v the right is n x v.
void CubeCorners(float out[kCubeCorners][4]) {
  const float normals[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  const float ups[6][3] = {{0, 1, 0}, {0, 1, 0}, {0, 0, 1}, {0, 0, 1}, {0, 1, 0}, {0, 1, 0}};
  const float pattern[6][2] = {{-1, -1}, {-1, 1}, {1, 1}, {-1, -1}, {1, 1}, {1, -1}};
  uint32_t k = 0;
  for (int f = 0; f < 6; ++f) {
    const float* n = normals[f];
    const float* v = ups[f];
    const float u[3] = {n[1] * v[2] - n[2] * v[1], n[2] * v[0] - n[0] * v[2], n[0] * v[1] - n[1] * v[0]};
    for (const auto& p : pattern) {
      // For the +x face, n = (1, 0, 0) and v = (0, 1, 0) give u = (0, 0, 1), so the pattern's
      // first pair (-1, -1) yields the corner (1, -1, -1).
      for (int c = 0; c < 3; ++c) out[k][c] = n[c] + p[0] * u[c] + p[1] * v[c];
      out[k][3] = 1.0f;
      ++k;
    }
  }
}

}  // namespace

bool MapVolumePass::Open(o3dDevice* device, o3dxEffectSystem* effects) {
  Close();
  float corners[kCubeCorners][4];
  CubeCorners(corners);
  MapPassDesc desc;
  desc.effectName = kEffectName;
  desc.paramNames = kVolumeParamNames;
  desc.paramCount = kParamCount;
  desc.recordElements = kVolumeRecordElements;
  desc.recordElementCount = 6;
  desc.recordStride = static_cast<int32_t>(sizeof(BoxInstance));
  // Points at a local array, so the description is good for this call only.
  desc.corners = corners;
  desc.cornerCount = kCubeCorners;
  desc.shapeName = "MapVolumeCube";
  return core_.Open(device, effects, desc);
}

void MapVolumePass::Close() {
  core_.Close();
  // The textures are borrowed pointers, dropped here without a release; the march settings survive
  // a Close.
  volume_ = transfer_ = nullptr;
}

void MapVolumePass::UseTextures(o3dTexture* volume, o3dTexture* transfer) {
  volume_ = volume;
  transfer_ = transfer;
}

void MapVolumePass::UseMarch(uint32_t samples, float density) {
  // A count of 0 becomes 1 and 100 becomes 64, the same limits the pixel kernel applies. The
  // density is stored as given; the kernel treats a negative one as 0.
  march_[0] = static_cast<float>(std::clamp<uint32_t>(samples, 1, map_volume_kernels::kMostSamples));
  march_[1] = density;
}

BoxInstance MapVolumePass::Record(const oMatrix44& world) { return MakeBoxInstance(world, world.Inverse()); }

uint32_t MapVolumePass::Draw(o3dDeviceContext* context, const std::vector<oMatrix44>& worlds,
                             const MapSpritePass::View& view) {
  if (context == nullptr || !core_.IsOpen() || worlds.empty() || volume_ == nullptr || transfer_ == nullptr) {
    return 0;
  }
  // The member vector keeps its capacity between draws, so a steady number of boxes needs no new
  // allocation.
  records_.clear();
  for (const oMatrix44& w : worlds) records_.push_back(Record(w));
  return Draw(context, records_, view);
}

uint32_t MapVolumePass::Draw(o3dDeviceContext* context, const std::vector<BoxInstance>& records,
                             const MapSpritePass::View& view) {
  if (context == nullptr || !core_.IsOpen() || records.empty() || volume_ == nullptr || transfer_ == nullptr) {
    return 0;
  }
  const uint32_t count = static_cast<uint32_t>(records.size());
  // A failed upload ends the draw before any parameter is touched.
  if (!core_.Upload(context, records.data(), count, sizeof(BoxInstance))) return 0;
  float matrix[16];
  StoreMatrix(MapSpritePass::ViewProjection(view), matrix);
  float eye[4];
  view.camera.translation.Store(eye);
  eye[3] = 1.0f;
  core_.Put(kViewProjection, matrix, sizeof matrix);
  core_.Put(kEye, eye, sizeof eye);
  core_.Put(kMarch, march_, sizeof march_);
  core_.PutTexture(kVolume, volume_);
  core_.PutTexture(kTransfer, transfer_);
  // 12 is the cube's triangle count, 36 corners / 3. The result is the number of boxes drawn, or 0
  // when the core's draw fails.
  return core_.Draw(context, 12, count) ? count : 0;
}
