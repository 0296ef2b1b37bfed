// A body-texture generator for the output-set and builder tests: its
// composite tiles make the targets' device resources (as drawing into them
// would) and record the technique and rectangle.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "galaxy/bodytextures/astro_texture_job.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_texture.h"

namespace body_render_test {

// Answers the multi-target call with a record and gives fixed or empty answers to the rest of the
// generator interface. For each multi-target tile it first makes the targets' resources, then
// optionally writes heights into target 0, and last appends one line to tiles. The draws and
// height members are read anew on each call, so a test can change them between tiles. Nothing here
// clears tiles, so the lines pile up in call order until the test empties it.
class TileGenerator final : public AstroTextureGenerator {
 public:
  bool IsReady() override { return true; }
  void Prepare() override {}
  bool RenderTile(const float*, const float*, const float*, o3dSurface*, int32_t, int32_t, int32_t, int32_t, int32_t,
                  int32_t, float, uint32_t, uint32_t) override {
    return true;
  }
  bool RenderTileMultiTarget(const float*, const float*, const float*, o3dSurface* t0, o3dSurface* t1, o3dSurface* t2,
                             int32_t x, int32_t y, int32_t w, int32_t h, int32_t fullW, int32_t fullH, float,
                             uint32_t technique, uint32_t) override {
    for (o3dSurface* s : {t0, t1, t2}) {
      // A null target is skipped. With draws false nothing is made or written, yet the tile is
      // still recorded and reported as drawn.
      if (s != nullptr && draws) s->Texture()->EnsureResource();
    }
    if (height && t0 != nullptr && draws) WriteHeights(t0, x, y, w, h);
    // Technique 10 at 0,64 with a 128x64 rectangle of a 128x128 target reads "10 0,64 128x64 of
    // 128x128".
    tiles.push_back(std::to_string(technique) + " " + std::to_string(x) + "," + std::to_string(y) + " " +
                    std::to_string(w) + "x" + std::to_string(h) + " of " + std::to_string(fullW) + "x" +
                    std::to_string(fullH));
    return true;
  }
  void SetGraphicsManager(IGraphicsManager*) override {}
  void SetItemDatabase(IBodyTextureItems*) override {}
  void SetEffectCache(IGeneratorEffectCache*) override {}
  void SetOutputSize(uint32_t) override {}
  uint32_t GetOutputSize() override { return 0; }
  bool RenderTexture(o3dTexture*, uint32_t) override { return true; }
  bool RenderTextureWithCamera(const float*, const float*, const float*, o3dTexture*, uint32_t, float) override {
    return true;
  }
  void Generate(const float*, const float*, const float*, uint32_t, uint32_t) override {}
  bool HasOutput(uint32_t) override { return true; }
  o3dTexture* GetHeightTarget() override { return nullptr; }
  o3dTexture* GetColourTarget() override { return nullptr; }
  o3dTexture* GetEmissiveTarget() override { return nullptr; }
  void ReleaseGpuResources() override {}
  int32_t GetKind() override { return 0; }

  std::vector<std::string> tiles;
  bool draws = true;
  // When set, the float heights each tile writes into target 0 (by texel).
  std::function<float(int32_t x, int32_t y)> height;

 private:
  void WriteHeights(o3dSurface* target, int32_t x, int32_t y, int32_t w, int32_t h) {
    const o3dLockedRect r = target->Lock(nullptr, 2);
    // A failed lock leaves the heights unwritten without telling the caller, and the tile is
    // recorded all the same.
    if (r.bits == nullptr) return;
    for (int32_t row = y; row < y + h; ++row) {
      // The pitch counts bytes, so the row offset is added before the cast to float. Rows and
      // columns are absolute in the target, which must hold one 32-bit float per texel.
      float* texels = reinterpret_cast<float*>(static_cast<uint8_t*>(r.bits) + size_t(row) * r.pitch);
      for (int32_t column = x; column < x + w; ++column) texels[column] = height(column, row);
    }
    target->Unlock();
  }
};

}  // namespace body_render_test
