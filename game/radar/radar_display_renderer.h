// RadarDisplayRenderer: the fragment renderer that draws the ship's 3D
// radar display. Display sources attach to it and submit themselves for
// every view they are shown in; each view (a scene) has its RadarViewRecord
// with a batch per attached source, gathered on submit, and drawn in the
// fourteen steps when the renderer's layer is drawn in that view.
//
// The effect set holds the eleven radar effects (loaded as built-in
// effects: PlaneEffect, RadarSymbolEffect, SilhouetteEffect, StalkEffect,
// ThinDashedStalkEffect, PlayerEffect, RangeIndicatorEffect,
// BracketOverlayEffect, AsteroidOverlayEffect, SupercruiseOverlayEffect,
// SphereEffect) with their constant handles and "SolidPass", and the
// defaults (colour matrix, brightness, luminance factors). The device
// objects are the 13 shapes' vertex and instance declarations, their
// static vertex buffers ("RadarViewCommon...Vertices") and the sphere's
// index buffer of 32-bit indices.
//
// In the renderer's frame: begin submission empties every record's lists,
// initialise makes what is missing of the device objects (true once every
// declaration and vertex buffer exists), prepare answers the renderer's
// layer for a view whose record holds a plane group, and the layer's draw
// runs the steps on the context: instances into the transient stream 1,
// the shape on stream 0, one instanced draw per list or group.
//
// Threads: the RunLoop thread (the draw in the pass recorder's job, not on
// workers). Bad input: a submit for a scene not yet seen makes its record;
// a step whose effect or shape is missing draws nothing; a missing
// constant is left alone.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/renderer/fragment_renderer.h"
#include "game/radar/radar_draw_steps.h"
#include "game/radar/radar_view_record.h"

class RenderLayer;
class o3dIndexBuffer;
class o3dVertexBuffer;
class o3dVertexDeclaration;
class o3dxEffect;
struct o3dxEffectParam;

class RadarDisplayRenderer final : public FragmentRenderer {
 public:
  enum Shape : uint32_t {
    kPlane,
    kStalk,
    kCube,
    kHollowCube,
    kPyramid,
    kHollowPyramid,
    kSilhouette,
    kPlayer,
    kRangeIndicator,
    kBracketOverlay,
    kAsteroidOverlay,
    kSupercruiseOverlay,
    kSphere,
    kShapeCount
  };
  static const char* const kShapeBufferNames[kShapeCount];
  static constexpr uint32_t kEffectCount = 11;
  static const char* const kEffectNames[kEffectCount];
  // Every constant any radar effect has, looked up once per effect.
  static constexpr uint32_t kConstantCount = 32;
  static const char* const kConstantNames[kConstantCount];

  RadarDisplayRenderer(oFragmentRenderManager* manager, RenderLayer* layer);
  ~RadarDisplayRenderer() override;

  void AttachSource(const RadarDisplaySource* source);
  void DetachSource(const RadarDisplaySource* source);
  // The source's content for the view of `scene` this frame.
  void Submit(FragmentScene* scene, const RadarDisplaySource* source);
  RadarViewRecord* RecordOf(const FragmentScene* scene) const;

  void SetColourMatrix(const oVector4 rows[3]);
  void SetBrightness(float brightness) { defaults_.brightness = brightness; }
  const RadarEffectDefaults& Defaults() const { return defaults_; }

  bool CreateDeviceObjects();
  o3dVertexBuffer* ShapeBuffer(Shape shape) const { return buffers_[shape]; }
  o3dIndexBuffer* SphereIndices() const { return sphereIndices_; }

  void BeginSubmission() override;
  void EndSubmission() override {}
  void ReleaseFrameItems() override {}
  bool Initialise() override { return CreateDeviceObjects(); }
  uint32_t PrepareItems(FragmentScene* scene, PassKind* passKind) override;
  void BeginView(FragmentScene* scene, PassKind* passKind, o3dDevice* device) override {
    (void)scene, (void)passKind, (void)device;
  }
  void DrawLayer(FragmentScene* scene, PassKind* passKind, RenderLayer* layer, uint32_t jobIndex,
                 RenderContext* context) override;
  bool DrawOnWorkers() override { return false; }

  struct Effect {
    o3dxEffect* effect = nullptr;
    const o3dxEffectParam* constants[kConstantCount] = {};
    int32_t technique = -1;
  };
  const Effect& EffectOf(uint32_t index) const { return effects_[index]; }

 private:
  struct View {
    FragmentScene* scene = nullptr;
    std::unique_ptr<RadarViewRecord> record;
  };
  RadarViewRecord& RecordFor(FragmentScene* scene);

  RenderLayer* layer_;
  RadarEffectDefaults defaults_;
  Effect effects_[kEffectCount];
  std::vector<const RadarDisplaySource*> sources_;
  std::vector<View> views_;
  o3dVertexDeclaration* shapeLayouts_[kShapeCount] = {};
  o3dVertexDeclaration* instanceLayouts_[kShapeCount] = {};
  o3dVertexBuffer* buffers_[kShapeCount] = {};
  o3dIndexBuffer* sphereIndices_ = nullptr;
  uint32_t sphereIndexCount_ = 0;
};
