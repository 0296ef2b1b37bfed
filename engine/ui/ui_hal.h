// The program's renderer backend for the UI kit: the kit's renderer turns a
// movie's display list into primitives, masks, blend modes and render-target
// changes and calls this class for each; it turns them into calls of the
// graphics device layer on the device's immediate context. It keeps the kit
// base's state flags and matrix state.
//
// Masks use the stencil buffer (mask mode 1): each nested mask raises the
// stored value inside its area by one, and content is drawn only where the
// stored value is at least the depth.
//
// Threads: the thread that renders the UI displays (the RunLoop thread, which
// owns the immediate context).
// Bad input: pops of empty mask, blend or target stacks, mask depths above
// 255 and blend codes above 17 are refused (each reported once).
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui/ui_shader_set.h"
#include "platform/uikit/sui_render.h"
#include "src/core/o3d/o3d_state_desc.h"

class o3dBlendState;
class o3dDepthStencilState;
class o3dDevice;
class o3dDeviceContext;
class o3dRasterizerState;
class o3dSurface;
class o3dxEffectSystem;
class UIShaderManager;
class UIThreadCommandQueue;

// The record that ties a kit render target to its device surfaces (counted
// while recorded).
struct UIRenderTargetData {
  o3dSurface* colour = nullptr;
  o3dSurface* depth = nullptr;
  static void Attach(sui::RenderTarget* target, o3dSurface* colour, o3dSurface* depth);
  static const UIRenderTargetData* Of(const sui::RenderTarget* target);
};

// The device states the UI sets: each change fetches the shared state object
// and re-binds only when it differs from what the context has bound (other
// passes bind their own states between UI frames); replaced objects are
// released one frame later.
class UIDeviceStateCache {
 public:
  UIDeviceStateCache(o3dDevice* device, o3dDeviceContext* context);
  ~UIDeviceStateCache();
  UIDeviceStateCache(const UIDeviceStateCache&) = delete;
  UIDeviceStateCache& operator=(const UIDeviceStateCache&) = delete;

  void SetDepthStencil(const o3dDepthStencilDesc& desc);
  void SetBlend(const o3dBlendDesc& desc);
  void SetRasterizer(const o3dRasterizerDesc& desc);
  const o3dDepthStencilDesc& DepthStencil() const { return depthStencil_; }
  const o3dBlendDesc& Blend() const { return blend_; }
  const o3dRasterizerDesc& Rasterizer() const { return rasterizer_; }
  // The release lists swap: the objects replaced a frame ago go.
  void EndFrame();
  size_t PendingReleases() const { return releaseNow_.size() + releaseNext_.size(); }

 private:
  template <typename State>
  void Bind(State* fresh, State** current, void (o3dDeviceContext::*set)(State*),
            State* (o3dDeviceContext::*bound)() const);
  o3dDevice* device_;
  o3dDeviceContext* context_;
  o3dDepthStencilDesc depthStencil_{};
  o3dBlendDesc blend_{};
  o3dRasterizerDesc rasterizer_{};
  o3dDepthStencilState* depthStencilState_ = nullptr;
  o3dBlendState* blendState_ = nullptr;
  o3dRasterizerState* rasterizerState_ = nullptr;
  std::vector<class o3dDeviceObject*> releaseNow_, releaseNext_;
};

namespace Corvane {
namespace Resource {
namespace GFx4 {

// One row of the blend-mode table.
struct BlendModeRow {
  uint32_t operation, source, destination, sourceAlpha, destinationAlpha;
};
// The row of a kit blend-mode code (0-17); null above.
const BlendModeRow* BlendModeOf(uint32_t mode);

class HAL final : public sui::HAL {
 public:
  static constexpr uint32_t kMaxBlendMode = 17;
  static constexpr uint32_t kMaxMaskDepth = 255;
  // Stencil operation and function codes of the device layer.
  static constexpr uint32_t kStencilKeep = 0, kStencilReplace = 2, kStencilIncrement = 6;
  static constexpr uint32_t kCompareEqual = 2, kCompareLessEqual = 3, kCompareAlways = 7;

  // The mesh cache and texture manager stay the caller's.
  HAL(o3dDevice* device, o3dxEffectSystem* effects, UIThreadCommandQueue* queue, sui::MeshCache* meshCache,
      sui::TextureManager* textures, uint32_t maskMode);
  ~HAL() override;

  bool BeginFrame() override;
  void EndFrame() override;
  bool BeginScene() override;
  bool EndScene() override;
  void beginDisplay(const sui::BeginDisplayData& data) override;
  void endDisplay() override;
  void CalcViewMatrix(sui::Matrix2x4* out, const sui::Rect& rect, float dx, float dy) override;
  void updateViewport() override;
  void ClearSolidRectangle(const sui::Rect& rect, uint32_t colour) override;
  sui::RenderTarget* CreateRenderTarget(sui::Texture* texture, bool needsStencil) override;
  sui::RenderTarget* CreateTempRenderTarget(const sui::Size& size, bool needsStencil) override;
  bool SetRenderTarget(sui::RenderTarget* target, bool bind) override;
  void PushRenderTarget(const sui::RectF& frameRect, sui::RenderTarget* target) override;
  void PopRenderTarget() override;
  bool createDefaultRenderBuffer() override;
  // The surfaces the displays draw into: the default target at the bottom
  // of the target stack, which every pop of a pushed target binds again.
  // False inside a display.
  bool SetDefaultSurfaces(o3dSurface* colour, o3dSurface* depth);
  void DrawProcessedPrimitive(sui::Primitive* primitive, sui::PrimitiveBatch* first,
                              sui::PrimitiveBatch* last) override;
  void DrawProcessedComplexMeshes(sui::ComplexMesh* mesh, const std::vector<sui::HMatrix>& matrices) override;
  void PushMask_BeginSubmit(sui::MaskPrimitive* mask) override;
  void EndMaskSubmit() override;
  void PopMask() override;
  void PushBlendMode(sui::BlendPrimitive* blend) override;
  void PopBlendMode() override;
  void applyBlendMode(uint32_t mode, bool premultiplied, bool separateAlpha) override;
  void GetStats(sui::HALStats* out, bool reset) override;
  sui::TextureManager* GetTextureManager() const override { return textures_; }
  sui::MeshCache& GetMeshCache() override { return *meshCache_; }

  // A width of 0 is computed from the diagonal and the aspect ratio.
  void SetStereoParams(float widthCm, float distortion, float diagonalInches, float aspect, float eyeSeparation);
  void SetStereoDisplay(uint32_t mode);
  float StereoWidthCm() const { return stereo_.widthCm; }
  void SetTint(float r, float g, float b);
  // A render batch's stereo values: the 64-byte stereo record and its depth
  // factor (a batch without them: a neutral record of zeros and 0.5).
  void SetStereoRecord(const uint8_t* record, float depthFactor) {
    for (int i = 0; i < 64; ++i) stereoRecord_[i] = record != nullptr ? record[i] : 0;
    depthFactor_ = record != nullptr ? depthFactor : 0.5f;
  }
  const uint8_t* StereoRecord() const { return stereoRecord_; }
  float StereoDepthFactor() const { return depthFactor_; }
  // The caller's two offsets of a render batch (kept for stereo drawing).
  void SetBatchOffsets(float x, float y) {
    stereo_.offsetX = x;
    stereo_.offsetY = y;
  }
  float BatchOffsetX() const { return stereo_.offsetX; }

  uint32_t MaskDepth() const { return maskDepth_; }
  // Mask levels kept on the stack (levels above the depth are stale).
  size_t MaskEntries() const { return masks_.size(); }
  const sui::Rect& ViewRect() const { return viewRect_; }
  uint32_t RenderTargetChanges() const { return renderTargetChanges_; }
  size_t RenderTargetDepth() const { return targets_.size(); }
  UIDeviceStateCache& States() { return *states_; }
  const float* Tint() const { return tint_; }
  // Null without an effect system.
  UIShaderManager* Shaders() const { return shaders_; }
  // Refusals of bad calls so far (each kind is reported once).
  uint32_t Refusals() const { return refusals_; }

 private:
  struct TargetEntry {
    sui::RenderTarget* target;
    sui::MatrixState matrices;
    sui::Rect viewRect;
    sui::Viewport viewport;
    int32_t originX, originY;
  };
  struct MaskEntry {
    sui::MaskPrimitive* mask;
    sui::Rect viewRect;
    bool viewValid;
    bool clipped;
    sui::RectF bounds;  // the area the level covers, kept for its erasure
  };
  void Refuse(uint32_t kind, const char* what);
  void SetDeviceViewport(const sui::Rect& rect);
  void RecomputeView(const sui::Rect& rect);
  void BindTargetSurfaces(sui::RenderTarget* target);
  void StencilState(bool enable, uint32_t function, uint32_t pass, bool colourWrites);
  void UseMesh(sui::MeshCacheItem* mesh);
  // One entry's constant block: vertex transform, colour transform, one
  // texture matrix per texture; returns the registers written.
  uint32_t WriteEntry(float* out, const sui::HMatrix& entry, const sui::PrimitiveFill& fill, uint32_t textures);
  // Draws indexed triangles of a cached mesh: `entries` constant blocks,
  // instanced when `instances` is above 0. False when nothing was drawn.
  bool DrawMesh(sui::MeshCacheItem* mesh, const sui::VertexFormat* format, const sui::PrimitiveFill& fill,
                UIBatchType batch, const sui::HMatrix* entries, uint32_t entryCount, uint32_t vertexByteOffset,
                uint32_t indexOffset, uint32_t indexCount);
  // Draws unit quads mapped by the matrices from transient vertices, at
  // most 10 per draw (the mask clear rectangles, or one blended rectangle).
  void DrawQuads(const std::vector<sui::HMatrix>& quads, const sui::PrimitiveFill& fill, bool maskClear);

  o3dDevice* device_;
  o3dDeviceContext* context_;
  [[maybe_unused]] o3dxEffectSystem* effects_;    // the shader set applies its effects
  [[maybe_unused]] UIThreadCommandQueue* queue_;  // texture work for the render thread
  sui::MeshCache* meshCache_;
  sui::TextureManager* textures_;
  uint32_t maskMode_;
  UIDeviceStateCache* states_;
  UIShaderManager* shaders_ = nullptr;
  sui::Rect viewRect_;
  std::vector<TargetEntry> targets_;
  std::vector<MaskEntry> masks_;
  uint32_t maskDepth_ = 0;
  std::vector<uint32_t> blendModes_;
  bool alphaComposite_ = false;
  sui::HALStats stats_;
  uint32_t renderTargetChanges_ = 0;
  float tint_[3] = {1, 1, 1};
  uint8_t stereoRecord_[64] = {};
  float depthFactor_ = 0.5f;
  struct {
    float widthCm = 0, distortion = 0, diagonalInches = 0, aspect = 0, eyeSeparation = 0;
    uint32_t mode = 0;
    float offsetX = 0, offsetY = 0;
  } stereo_;
  uint32_t refusals_ = 0;
  uint32_t reported_ = 0;
};

}  // namespace GFx4
}  // namespace Resource
}  // namespace Corvane
