// TargetMarkerRenderer: the fragment renderer of the 3D target marker:
// for every marker a ship component registers and asks to draw, three lit
// prisms (Target3DEffect) and a flat outline (Target2DEffect) around the
// target, shaped for each view (TargetMarkerShape) from the view's camera.
//
// A marker is made by its ship component, which registers it, writes its
// frame, colour (the palette colour × 10; (10, 0, 0) at start) and target
// size (1 at start) every frame, and asks for its draw for the object it
// is shown on. Each view (a scene) that shows markers has a view record
// holding one shape per registered marker and the frame's queue.
//
// In the renderer's frame: begin submission empties every queue,
// initialise makes the four vertex layouts, prepare shapes the queued
// markers of the scene from its camera (the layer's mask while any is
// queued), and the layer's draw writes each queued lit mesh (18 vertices
// of 11 floats, 72 indices, its colour in the second stream) and outline
// (6 vertices of 7 floats, indices 0-5, its colour) into the context's
// transient buffers and draws them with their effect's "SolidPass".
//
// Threads: the RunLoop thread; the draw in the pass recorder's job (not on
// workers). Bad input: a draw request for an object the renderer does not
// see, or a marker that is not registered with it, queues nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "engine/renderer/fragment_renderer.h"
#include "game/radar/schematic_render_object.h"
#include "game/radar/target_marker_shape.h"
#include "src/core/maths/matrix.h"

class RenderLayer;
class o3dVertexDeclaration;
class o3dxEffect;
struct o3dxEffectParam;

class TargetMarkerRenderer;

class TargetMarker {
 public:
  TargetMarker() = default;
  TargetMarker(const TargetMarker&) = delete;
  TargetMarker& operator=(const TargetMarker&) = delete;
  ~TargetMarker() { Unregister(); }

  void Register(TargetMarkerRenderer* renderer);
  void Unregister();

  TargetMarkerRenderer* renderer = nullptr;
  uint8_t unregistered = 1;
  float age = 0.0f;
  oMatrix44 frame = oMatrix44::Identity();
  float colour[3] = {10.0f, 0.0f, 0.0f};
  float targetSize = 1.0f;
};

struct TargetMarkerViewRecord {
  FragmentScene* scene = nullptr;
  std::unordered_map<const TargetMarker*, std::unique_ptr<TargetMarkerShape>> shapes;
  std::vector<std::pair<const TargetMarker*, TargetMarkerShape*>> queue;
};

class TargetMarkerRenderer final : public FragmentRenderer {
 public:
  static constexpr const char* kLitEffectName = "Target3DEffect";
  static constexpr const char* kFlatEffectName = "Target2DEffect";
  static constexpr uint32_t kTriangleList = 4;
  static constexpr uint32_t kLitVertexFloats = 11;
  static constexpr uint32_t kFlatVertexFloats = 7;
  enum Constant : uint32_t {
    kViewProjection,
    kCameraPosition,
    kCameraForward,
    kCameraUp,
    kCameraRight,
    kLuminanceScale,
    kConstantCount
  };

  // The markers draw in `layer`. Missing effects are loaded as the
  // built-in "Target3DEffect" and "Target2DEffect" of the manager's effect
  // system; without them nothing is drawn.
  TargetMarkerRenderer(oFragmentRenderManager* manager, RenderLayer* layer, o3dxEffect* litEffect = nullptr,
                       o3dxEffect* flatEffect = nullptr);
  ~TargetMarkerRenderer() override;

  void RequestDraw(const SchematicRenderObject* object, const TargetMarker* marker);
  void SetLuminanceScale(float scale) { luminanceScale_ = scale; }
  float LuminanceScale() const { return luminanceScale_; }
  // The outline width setting (40 at start).
  void SetOutlineWidth(float width) { outlineWidth_ = width; }

  TargetMarkerViewRecord* FindViewRecord(const FragmentScene* scene) const;
  const std::vector<TargetMarker*>& Markers() const { return markers_; }

  void BeginSubmission() override;
  void EndSubmission() override {}
  void ReleaseFrameItems() override {}
  bool Initialise() override;
  uint32_t PrepareItems(FragmentScene* scene, PassKind* passKind) override;
  void BeginView(FragmentScene* scene, PassKind* passKind, o3dDevice* device) override {
    (void)scene, (void)passKind, (void)device;
  }
  void DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t jobIndex,
                 RenderContext* context) override;
  bool DrawOnWorkers() override { return false; }

 private:
  friend class TargetMarker;
  struct Effect {
    o3dxEffect* effect = nullptr;
    const o3dxEffectParam* constants[kConstantCount] = {};
    int32_t technique = -1;
  };
  void TakeEffect(Effect* entry, o3dxEffect* given, const char* name);
  void AddMarker(TargetMarker* marker);
  void RemoveMarker(const TargetMarker* marker);
  TargetMarkerViewRecord* ViewRecordFor(FragmentScene* scene);
  bool SetCamera(const Effect& effect, FragmentScene* scene);

  RenderLayer* layer_;
  Effect lit_;
  Effect flat_;
  float luminanceScale_ = 1.0f;
  float outlineWidth_ = TargetMarkerShape::kDefaultOutlineWidth;
  std::vector<TargetMarker*> markers_;
  std::vector<std::unique_ptr<TargetMarkerViewRecord>> views_;
  o3dVertexDeclaration* litVertices_ = nullptr;
  o3dVertexDeclaration* litColour_ = nullptr;
  o3dVertexDeclaration* flatVertices_ = nullptr;
  o3dVertexDeclaration* flatColour_ = nullptr;
};
