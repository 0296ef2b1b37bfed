// The view atlas: pictures rendered separately for objects that are drawn
// from them instead of directly in a main view. Each main view of the
// render pipeline gets a ViewAtlas: one shared render target of 2048 x
// 2048 half-float texels, eight chained AtlasViews that render one request
// each into their rectangle of it, the guillotine packer that places the
// requests' rectangles (AtlasAllocator), and the vertex declaration
// ("position", "texcoord") the pictures are drawn back with.
//
// An AtlasView renders its request when it has one whose rectangle covers
// at least one texel: it clears its rectangle (white, alpha 0; depth 1,
// stencil 0), draws its scene with a perspective camera at the request's
// eye looking at its target, with the request's up vector, whose vertical
// field of view is the angle at the eye between the quad's corners C0 and
// C1 and whose aspect is |C1 - C0| / |C2 - C0| (near 1, far 50000); the
// request is cleared once drawn. Without one it is inactive.
//
// ViewAtlasManager (the graphics manager's) keeps one atlas per main view
// under that view's key: CreateFor makes it, RemoveFor destroys it,
// SetSize stores the view's size in it.
//
// Threads: the RunLoop thread, while the pipeline is not played; the views
// render with the pipeline. Bad input: a second atlas for a key replaces
// none (the first stays; null is answered); removing or sizing an unknown
// key does nothing (SetSize answers false).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_view.h"
#include "game/lighting/atlas_allocator.h"

class PassKind;
class RenderPipeline;
class o3dVertexDeclaration;

// A request's viewport in texels of a width x height target (each value
// truncated towards zero): x = W x0, y = H (1 - y1), (x1 - x0) W wide and
// (y1 - y0) H high.
struct AtlasViewport {
  uint32_t x = 0;
  uint32_t y = 0;
  uint32_t width = 0;
  uint32_t height = 0;
};
AtlasViewport AtlasRequestViewport(const AtlasRequest& request, uint32_t targetWidth, uint32_t targetHeight);
// The request's perspective camera (position, orientation, field of view,
// aspect and planes), all of it marked dirty.
void SetAtlasRequestCamera(const AtlasRequest& request, RenderCamera* camera);

class AtlasView final : public RenderView {
 public:
  static constexpr float kNear = 1.0f;
  static constexpr float kFar = 50000.0f;
  // Cleared to white with alpha 0, depth 1, stencil 0.
  static constexpr uint32_t kClearFlags = 0xFFu | RenderNode::kClearDepth | RenderNode::kClearStencil;
  static constexpr uint32_t kClearColour = 0x00FFFFFFu;

  AtlasView(RenderPipeline* graph, PassKind* drawnKind, uint32_t index, void* shared);

  uint32_t Index() const { return index_; }
  void* Shared() const { return shared_; }
  // The request to draw this frame (null: none).
  void SetRequest(AtlasRequest* request) { request_ = request; }
  AtlasRequest* Request() const { return request_; }
  // The camera of the last request drawn.
  const RenderCamera& Camera() const { return camera_; }

  // Active only with a request that covers a texel; its rectangle becomes
  // the view's target rectangle, viewport and clear, and its camera the
  // scene's.
  void OnFrameBegin() override;
  // Draws the request, then lets it go.
  void Render(oFragmentPipelineThreadManager* recorder) override;

 private:
  uint32_t index_;
  void* shared_;
  AtlasRequest* request_ = nullptr;
  RenderCamera camera_;
};

class ViewAtlas {
 public:
  static constexpr uint32_t kViews = 8;
  static constexpr uint32_t kTargetSize = AtlasAllocator::kTargetSize;
  // The device format list's value 38, R16G16B16A16f_In16.
  static constexpr uint32_t kTargetFormat = 38;

  // The views draw the main view's pass kind into one target; view 0 takes
  // the source view as its input (none without one), each further view is
  // linked to the one before it on target slots 0 and 1.
  ViewAtlas(RenderView* source, RenderPipeline* pipeline, uint32_t wordA, uint32_t wordB, RenderView* mainView,
            void* shared);
  ~ViewAtlas();
  ViewAtlas(const ViewAtlas&) = delete;
  ViewAtlas& operator=(const ViewAtlas&) = delete;

  AtlasView* View(uint32_t index) const { return index < kViews ? views_[index] : nullptr; }
  AtlasAllocator& Allocator() { return allocator_; }
  o3dVertexDeclaration* Declaration() const { return declaration_; }
  RenderPipeline* Pipeline() const { return pipeline_; }
  RenderView* MainView() const { return mainView_; }
  RenderView* Source() const { return source_; }
  uint32_t WordA() const { return wordA_; }
  uint32_t WordB() const { return wordB_; }
  void SetSize(uint32_t width, uint32_t height) {
    width_ = width;
    height_ = height;
  }
  uint32_t Width() const { return width_; }
  uint32_t Height() const { return height_; }

 private:
  RenderView* source_;
  RenderPipeline* pipeline_;
  uint32_t wordA_;
  uint32_t wordB_;
  RenderView* mainView_;
  AtlasView* views_[kViews] = {};
  std::vector<AtlasRequest*> work64_;
  std::vector<AtlasRequest*> work8_;
  std::vector<AtlasRequest*> work16_;
  o3dVertexDeclaration* declaration_ = nullptr;
  void* shared_;
  AtlasAllocator allocator_;
  // The main view's size, as the manager last stored it.
  uint32_t width_ = 0;
  uint32_t height_ = 0;
};

class ViewAtlasManager {
 public:
  explicit ViewAtlasManager(RenderView* source = nullptr) : source_(source) {}

  // The atlas of the main view under `key`; null when the key has one.
  ViewAtlas* CreateFor(int32_t key, RenderView* mainView, RenderPipeline* pipeline, uint32_t wordA, uint32_t wordB);
  void RemoveFor(int32_t key);
  bool SetSize(int32_t key, uint32_t width, uint32_t height);
  ViewAtlas* Find(int32_t key) const;
  uint32_t Count() const { return static_cast<uint32_t>(atlases_.size()); }
  // What every secondary view is handed.
  void* Shared() { return &shared_; }

 private:
  struct Entry {
    int32_t key;
    std::unique_ptr<ViewAtlas> atlas;
  };
  RenderView* source_;
  std::vector<Entry> atlases_;
  uint32_t shared_ = 0;
};
