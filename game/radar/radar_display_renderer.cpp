/*
 * Draws attached radar sources into scenes as instanced shapes. The constructor loads the effects,
 * and CreateDeviceObjects makes the vertex buffers, the declarations and the sphere's indices.
 * Submit gathers a source into the record kept for its scene; DrawLayer then passes that record,
 * the default constants and the camera to DrawRadarView, with a RadarDeviceSink that puts the
 * steps on the device context. Shapes, effects and constants are found by index in parallel
 * tables, so the order of those tables has to agree.
 */
#include "game/radar/radar_display_renderer.h"

#include <algorithm>
#include <cstring>

#include "engine/renderer/builtin_effect.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/render_context.h"
#include "engine/renderer/render_layer.h"
#include "game/radar/radar_sphere_mesh.h"
#include "game/radar/radar_symbol_shapes.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/o3dx/o3dx_effect_param.h"

// Indexed by shape, like LayoutOf's table and the buffer and declaration arrays. A shape added or
// moved here has to be added or moved in those as well.
const char* const RadarDisplayRenderer::kShapeBufferNames[kShapeCount] = {
    "RadarViewCommonPlaneVertices",           "RadarViewCommonStalkVertices",
    "RadarViewCommonCubeSymbolVertices",      "RadarViewCommonHollowCubeSymbolVertices",
    "RadarViewCommonPyramidSymbolVertices",   "RadarViewCommonHollowPyramidSymbolVertices",
    "RadarViewCommonSilhouetteVertices",      "RadarViewCommonPlayerVertices",
    "RadarViewCommonRangeIndicatorVertices",  "RadarViewCommonBracketOverlayVertices",
    "RadarViewCommonAsteroidOverlayVertices", "RadarViewCommonSupercruiseOverlayVertices",
    "RadarViewCommonSphereVertices",
};

// EffectOfStep finds an entry by comparing these strings with the effect name in the step's shape
// description. The position found is also the index into effects_, so both spellings must match
// exactly.
const char* const RadarDisplayRenderer::kEffectNames[kEffectCount] = {
    "PlaneEffect",  "RadarSymbolEffect",    "SilhouetteEffect",     "StalkEffect",           "ThinDashedStalkEffect",
    "PlayerEffect", "RangeIndicatorEffect", "BracketOverlayEffect", "AsteroidOverlayEffect", "SupercruiseOverlayEffect",
    "SphereEffect",
};

namespace {

// Positions in each effect's constants array, in the order of kConstantNames. kRcCubeScale, for
// example, is 16 and the name at 16 is c_cubeScale. Inserting a value in only one of the two lists
// shifts every later constant onto the wrong parameter.
enum RadarConstant : uint32_t {
  kRcViewProjection,
  kRcWorld,
  kRcColourMatrix,
  kRcPulseCycle,
  kRcPulseSpeed,
  kRcLuminance,
  kRcSizeScale,
  kRcRadarRadius,
  kRcRadarDiffuse,
  kRcRadarAlpha,
  kRcGridOrRadial,
  kRcEcmAlpha,
  kRcEcmRange,
  kRcSphereLocation,
  kRcSphereRadius,
  kRcSphereColour,
  kRcCubeScale,
  kRcStalkScale,
  kRcRadiusScale,
  kRcCameraPosition,
  kRcCameraForward,
  kRcCameraUp,
  kRcCameraRight,
  kRcThinStalkScale,
  kRcPlayerScale,
  kRcRangeScale,
  kRcBracketScale,
  kRcAsteroidScale,
  kRcSupercruiseScale,
  kRcAlphaTexture,
  kRcDiffuseTexture,
  kRcSphereLines,
};

const char* const kRadarTechniques[] = {"SolidPass"};
// Primitive types for the device's draw calls; RadarDeviceSink::Draw chooses between them by the
// step's triangles flag.
constexpr uint32_t kRadarQuads = 6;
constexpr uint32_t kRadarTriangles = 4;

struct RadarElement {
  uint32_t format;
  const char* semantic;
  uint8_t index;
};
constexpr uint32_t kRadarF4 = o3dFormat_R32G32B32A32f_In32;
constexpr uint32_t kRadarF3 = o3dFormat_R32G32B32f_In32;
constexpr uint32_t kRadarF2 = o3dFormat_R32G32f_In32;
constexpr uint32_t kRadarF1 = o3dFormat_R32f_In32;

// How a shape's own vertices and its instances are laid out. The byte counts are written by hand
// and must equal the sum of the element sizes: the plane's instance has 16 + 16 + 8 + 16 + 12 = 68
// bytes. They serve as the declarations' strides, and vertexBytes also gives the vertex count of
// the buffer.
struct RadarShapeLayout {
  std::vector<RadarElement> vertex;
  uint32_t vertexBytes;
  std::vector<RadarElement> instance;
  uint32_t instanceBytes;
};

// The tables are built on the first call and shared from then on, so the returned reference stays
// valid. The shape is not range checked and must be below kShapeCount.
const RadarShapeLayout& LayoutOf(uint32_t shape) {
  // 8 + 16 + 12 = 36 bytes, the instance layout shared by the stalk, the four cube and pyramid
  // symbols, the silhouette and the bracket overlay.
  static const std::vector<RadarElement> kSymbolInstance = {
      {kRadarF2, "texcoord", 1}, {kRadarF4, "texcoord", 2}, {kRadarF3, "texcoord", 3}};
  static const std::vector<RadarElement> kSymbolVertex = {{kRadarF4, "texcoord", 0}, {kRadarF4, "texcoord", 4}};
  // Three vectors of 16 bytes and one float of 4 make 52 bytes.
  static const std::vector<RadarElement> kOverlayInstance = {
      {kRadarF4, "texcoord", 1}, {kRadarF4, "texcoord", 2}, {kRadarF4, "texcoord", 3}, {kRadarF1, "texcoord", 4}};
  static const RadarShapeLayout kLayouts[RadarDisplayRenderer::kShapeCount] = {
      {{{kRadarF4, "texcoord", 0}},
       16,
       {{kRadarF4, "texcoord", 1},
        {kRadarF4, "texcoord", 2},
        {kRadarF2, "texcoord", 3},
        {kRadarF4, "texcoord", 4},
        {kRadarF3, "texcoord", 5}},
       68},
      {{{kRadarF4, "texcoord", 0}}, 16, kSymbolInstance, 36},
      {kSymbolVertex, 32, kSymbolInstance, 36},
      {kSymbolVertex, 32, kSymbolInstance, 36},
      {kSymbolVertex, 32, kSymbolInstance, 36},
      {kSymbolVertex, 32, kSymbolInstance, 36},
      {{{kRadarF3, "texcoord", 0}, {kRadarF2, "texcoord", 4}}, 20, kSymbolInstance, 36},
      {{{kRadarF3, "texcoord", 0}, {kRadarF4, "texcoord", 3}},
       28,
       {{kRadarF4, "texcoord", 1}, {kRadarF4, "texcoord", 2}},
       32},
      {{{kRadarF3, "texcoord", 0}},
       12,
       {{kRadarF3, "texcoord", 1}, {kRadarF3, "texcoord", 3}, {kRadarF3, "texcoord", 2}},
       36},
      {{{kRadarF4, "texcoord", 0}}, 16, kSymbolInstance, 36},
      {{{kRadarF4, "texcoord", 0}}, 16, kOverlayInstance, 52},
      {{{kRadarF4, "texcoord", 0}},
       16,
       {{kRadarF4, "position", 0},
        {kRadarF4, "texcoord", 1},
        {kRadarF4, "texcoord", 2},
        {kRadarF4, "texcoord", 3},
        {kRadarF1, "texcoord", 4}},
       68},
      {{{kRadarF3, "texcoord", 0}},
       12,
       {{kRadarF4, "texcoord", 1}, {kRadarF4, "texcoord", 2}, {kRadarF4, "texcoord", 3}},
       48},
  };
  return kLayouts[shape];
}

// The shape's vertices as bytes (the sphere's from the generated mesh).
std::vector<float> ShapeVertices(uint32_t shape, const RadarSphereMesh& sphere) {
  // Copies the structures byte for byte, so they must consist of plain 32-bit floats without
  // padding, in the order of the shape's vertex elements. The sizeof does not evaluate
  // vertices[0], so an empty list simply gives an empty result.
  auto floatsOf = [](const auto& vertices) {
    std::vector<float> out(vertices.size() * sizeof(vertices[0]) / sizeof(float));
    std::memcpy(out.data(), vertices.data(), out.size() * sizeof(float));
    return out;
  };
  switch (shape) {
    case RadarDisplayRenderer::kPlane:
      // Sixteen floats at four to a vertex: the four corners of one quad.
      return {0, 1, -1, -1, 1, 1, 1, -1, 1, 0, 1, 1, 0, 0, -1, 1};
    case RadarDisplayRenderer::kStalk:
      return {-1, 0, 0, 0, 1, 0, 1, 0, 1, 1, 1, 1, -1, 1, 0, 1};
    case RadarDisplayRenderer::kCube:
      return floatsOf(RadarCubeVertices());
    case RadarDisplayRenderer::kHollowCube:
      return floatsOf(RadarHollowCubeVertices());
    case RadarDisplayRenderer::kPyramid:
      return floatsOf(RadarPyramidVertices());
    case RadarDisplayRenderer::kHollowPyramid:
      return floatsOf(RadarHollowPyramidVertices());
    case RadarDisplayRenderer::kSilhouette:
      // Five floats to a vertex, matching the layout's three-float and two-float elements, so
      // twenty floats make four corners.
      return {1, 0, -1, 1, 0, 1, 0, 1, 1, 1, -1, 0, 1, 0, 1, -1, 0, -1, 0, 0};
    case RadarDisplayRenderer::kPlayer:
      return floatsOf(RadarPlayerVertices());
    case RadarDisplayRenderer::kRangeIndicator:
      return {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0};
    case RadarDisplayRenderer::kSphere:
      return sphere.vertices;
    // A shape without a case of its own lands here as well and gets this quad of four-float
    // vertices, whatever its layout says.
    default:  // the three overlays
      return {-1, -1, 0, 0, 1, -1, 1, 0, 1, 1, 1, 1, -1, 1, 0, 1};
  }
}

// Steps and shapes are not one to one: plain and thin dashed stalks share a vertex buffer and an
// instance layout and can differ only in effect and constants.
uint32_t ShapeOfStep(RadarDrawStep step) {
  switch (step) {
    case RadarDrawStep::kPlanes:
      return RadarDisplayRenderer::kPlane;
    case RadarDrawStep::kSilhouettes:
      return RadarDisplayRenderer::kSilhouette;
    case RadarDrawStep::kStalks:
    case RadarDrawStep::kThinDashedStalks:
      return RadarDisplayRenderer::kStalk;
    case RadarDrawStep::kCubes:
      return RadarDisplayRenderer::kCube;
    case RadarDrawStep::kHollowCubes:
      return RadarDisplayRenderer::kHollowCube;
    case RadarDrawStep::kPyramids:
      return RadarDisplayRenderer::kPyramid;
    case RadarDrawStep::kHollowPyramids:
      return RadarDisplayRenderer::kHollowPyramid;
    case RadarDrawStep::kSpheres:
      return RadarDisplayRenderer::kSphere;
    case RadarDrawStep::kPlayers:
      return RadarDisplayRenderer::kPlayer;
    case RadarDrawStep::kRangeIndicators:
      return RadarDisplayRenderer::kRangeIndicator;
    case RadarDrawStep::kBracketOverlays:
      return RadarDisplayRenderer::kBracketOverlay;
    case RadarDrawStep::kAsteroidOverlays:
      return RadarDisplayRenderer::kAsteroidOverlay;
    case RadarDrawStep::kSupercruiseOverlays:
      return RadarDisplayRenderer::kSupercruiseOverlay;
  }
  // Reached only by a value that matches none of the cases.
  return RadarDisplayRenderer::kPlane;
}

uint32_t EffectOfStep(RadarDrawStep step) {
  const char* name = RadarStepShapeOf(step).effect;
  for (uint32_t i = 0; i < RadarDisplayRenderer::kEffectCount; ++i) {
    if (std::strcmp(RadarDisplayRenderer::kEffectNames[i], name) == 0) return i;
  }
  // A name that is not in the table falls back to entry 0, the plane effect, and reports nothing.
  return 0;
}

// A null parameter is skipped, which lets SetConstants offer the same set to every effect
// whichever of the constants it has. Object parameters, such as textures, do not take raw bytes
// and are skipped too.
void RadarPut(o3dxEffect* effect, const o3dxEffectParam* param, const void* bytes, uint32_t count) {
  if (param != nullptr && !param->IsObject()) effect->SetBytes(param, bytes, count);
}
void RadarPutFloat(o3dxEffect* effect, const o3dxEffectParam* param, float value) {
  RadarPut(effect, param, &value, 4);
}
void RadarPutVector(o3dxEffect* effect, const o3dxEffectParam* param, const oVector4& v) {
  float f[4];
  v.Store(f);
  RadarPut(effect, param, f, 16);
}
void RadarPutMatrix(o3dxEffect* effect, const o3dxEffectParam* param, const oMatrix44& m) {
  float f[16];
  // Packs the rows one after another: row r starts at float 4 * r, which gives 64 bytes for the
  // four.
  for (int r = 0; r < 4; ++r) m.Row(r).Store(f + 4 * r);
  RadarPut(effect, param, f, 64);
}
void RadarPutTexture(o3dxEffect* effect, const o3dxEffectParam* param, o3dTexture* texture) {
  // Only a parameter of texture kind is set. The texture itself is not tested and may be passed on
  // as null.
  if (param != nullptr && param->Kind() == kO3dxKindTexture) effect->SetTexture(param, texture);
}

// The steps drawn on the device context.
class RadarDeviceSink final : public RadarDrawSink {
 public:
  using Effect = RadarDisplayRenderer::Effect;
  // Keeps bare pointers to the renderer's arrays and takes no references. DrawLayer builds one on
  // its stack for a single call, so the arrays outlive it.
  RadarDeviceSink(o3dDeviceContext* device, const Effect* effects, o3dVertexDeclaration* const* instanceLayouts,
                  o3dVertexBuffer* const* buffers, o3dIndexBuffer* sphereIndices, uint32_t sphereIndexCount)
      : device_(device),
        effects_(effects),
        instanceLayouts_(instanceLayouts),
        buffers_(buffers),
        sphereIndices_(sphereIndices),
        sphereIndexCount_(sphereIndexCount) {}

  void Draw(const RadarStepDraw& draw) override {
    const Effect& e = effects_[EffectOfStep(draw.step)];
    const uint32_t shape = ShapeOfStep(draw.step);
    // A step is dropped by itself when its effect, technique, buffer or instance layout is
    // missing. Steps whose objects exist still draw, even if CreateDeviceObjects managed only some
    // of the shapes.
    if (e.effect == nullptr || e.technique < 0 || buffers_[shape] == nullptr || instanceLayouts_[shape] == nullptr) {
      return;
    }
    SetConstants(e, draw);
    if (draw.count != 0) {
      // Instances go through transient memory on stream 1, sized by the instance layout. The
      // step's stride must therefore equal that layout's byte count: ten stalks need 10 * 36 = 360
      // bytes both here and in the copy.
      void* out = device_->LockTransientVertices(1, instanceLayouts_[shape], draw.count);
      if (out == nullptr) return;
      // The count is widened to size_t first, so with a 64-bit size_t the product is not cut to 32
      // bits.
      std::memcpy(out, draw.instances, size_t{draw.count} * draw.stride);
      device_->UnlockTransientVertices(1);
    }
    device_->SetStreamSource(0, buffers_[shape], 0, nullptr);
    e.effect->SetTechnique(e.technique);
    // The constants and the technique are already set at this point. If Apply fails, the step is
    // left out rather than drawn with whatever state the context holds.
    if (!e.effect->Apply()) return;
    const RadarStepShape& how = RadarStepShapeOf(draw.step);
    if (draw.indexed) {
      // Without the sphere's index buffer an indexed step draws nothing.
      if (sphereIndices_ == nullptr) return;
      device_->SetIndexBuffer(sphereIndices_, 0, 0);
      // The device takes a primitive count, so the index count is divided by three: 300 indices
      // are 100 triangles.
      device_->DrawIndexedInstanced(kRadarTriangles, sphereIndexCount_ / 3, draw.count, 0, 0, 0, 0);
    } else {
      device_->DrawInstanced(how.triangles ? kRadarTriangles : kRadarQuads, how.primitives, draw.count, 0);
    }
  }
  void UnbindIndexBuffer() override { device_->SetIndexBuffer(nullptr, 0, 0); }
  void UnbindAll() override {
    device_->SetStreamSource(0, nullptr, 0, nullptr);
    device_->SetStreamSource(1, nullptr, 0, nullptr);
    device_->SetIndexBuffer(nullptr, 0, 0);
  }

 private:
  // Writes the common constants for each step and then those that only some steps carry. Since the
  // constants belong to the effect and several steps may share one, each step writes its own
  // values again before it draws.
  void SetConstants(const Effect& e, const RadarStepDraw& draw) {
    o3dxEffect* fx = e.effect;
    const RadarEffectConstants& c = draw.constants;
    RadarPutMatrix(fx, e.constants[kRcViewProjection], c.viewProjection);
    RadarPutMatrix(fx, e.constants[kRcWorld], c.worldMatrix);
    // Three rows of four floats are packed together and sent as one block of 48 bytes.
    float rows[12];
    for (int r = 0; r < 3; ++r) c.colourMatrix[r].Store(rows + 4 * r);
    RadarPut(fx, e.constants[kRcColourMatrix], rows, sizeof(rows));
    RadarPutFloat(fx, e.constants[kRcPulseCycle], c.pulseCycle);
    RadarPutFloat(fx, e.constants[kRcPulseSpeed], c.pulseSpeed);
    RadarPutFloat(fx, e.constants[kRcLuminance], c.luminance);
    RadarPutFloat(fx, e.constants[kRcSizeScale], c.sizeScale);
    RadarPutFloat(fx, e.constants[kRcRadarRadius], c.radarRadius);
    RadarPutVector(fx, e.constants[kRcCubeScale], c.cubeScale);
    RadarPutVector(fx, e.constants[kRcStalkScale], c.stalkScale);
    RadarPutVector(fx, e.constants[kRcRadiusScale], c.radiusScale);
    RadarPutVector(fx, e.constants[kRcThinStalkScale], c.thinDashedStalkScale);
    RadarPutVector(fx, e.constants[kRcPlayerScale], c.playerScale);
    RadarPutVector(fx, e.constants[kRcRangeScale], c.rangeIndicatorScale);
    RadarPutVector(fx, e.constants[kRcBracketScale], c.bracketOverlayScale);
    // The asteroid and supercruise overlays have separate parameters but both receive the one
    // overlay scale.
    RadarPutVector(fx, e.constants[kRcAsteroidScale], c.overlayScale);
    RadarPutVector(fx, e.constants[kRcSupercruiseScale], c.overlayScale);
    // Spheres use a camera position of their own, while the direction vectors below are the same
    // ones the other steps get.
    if (draw.step == RadarDrawStep::kSpheres) {
      RadarPutVector(fx, e.constants[kRcCameraPosition], draw.sphereCamera);
      RadarPutTexture(fx, e.constants[kRcSphereLines], draw.textures[0]);
    } else {
      RadarPutVector(fx, e.constants[kRcCameraPosition], draw.camera.position);
    }
    RadarPutVector(fx, e.constants[kRcCameraForward], draw.camera.forward);
    RadarPutVector(fx, e.constants[kRcCameraUp], draw.camera.up);
    RadarPutVector(fx, e.constants[kRcCameraRight], draw.camera.right);
    // The meaning of a texture slot depends on the step: slot 0 holds the lines texture for
    // spheres and the diffuse texture for planes and the two overlays, whose slot 1 holds the
    // alpha texture.
    if (draw.step == RadarDrawStep::kPlanes) {
      RadarPutTexture(fx, e.constants[kRcRadarDiffuse], draw.textures[0]);
      RadarPutTexture(fx, e.constants[kRcRadarAlpha], draw.textures[1]);
      RadarPutFloat(fx, e.constants[kRcGridOrRadial], draw.gridOrRadialLines);
      RadarPutFloat(fx, e.constants[kRcEcmAlpha], draw.ecmAlpha);
      RadarPutFloat(fx, e.constants[kRcEcmRange], draw.ecmRange);
      RadarPutVector(fx, e.constants[kRcSphereLocation], draw.sphere.location);
      RadarPutFloat(fx, e.constants[kRcSphereRadius], draw.sphere.radius);
      RadarPutVector(fx, e.constants[kRcSphereColour], draw.sphere.colour);
    } else if (draw.step == RadarDrawStep::kAsteroidOverlays || draw.step == RadarDrawStep::kSupercruiseOverlays) {
      RadarPutTexture(fx, e.constants[kRcDiffuseTexture], draw.textures[0]);
      RadarPutTexture(fx, e.constants[kRcAlphaTexture], draw.textures[1]);
    }
  }

  o3dDeviceContext* device_;
  const Effect* effects_;
  o3dVertexDeclaration* const* instanceLayouts_;
  o3dVertexBuffer* const* buffers_;
  o3dIndexBuffer* sphereIndices_;
  uint32_t sphereIndexCount_;
};

}  // namespace

// The loader receives this list together with each effect's constants array, and the array is
// later read through RadarConstant. A new constant therefore needs the same position in both, and
// kConstantCount has to cover it.
const char* const RadarDisplayRenderer::kConstantNames[kConstantCount] = {
    "c_viewProjectionMatrix",
    "c_worldMatrix",
    "c_colourMatrix",
    "c_pulseCycle",
    "c_pulseSpeed",
    "c_luminance",
    "c_sizeScale",
    "c_radarRadius",
    "c_radarDiffuseTexture",
    "c_radarAlphaTexture",
    "c_gridOrRadialLines",
    "c_ecmAlpha",
    "c_ecmRange",
    "c_sphereLocation",
    "c_sphereRadius",
    "c_sphereColour",
    "c_cubeScale",
    "c_stalkScale",
    "c_radiusScale",
    "c_cameraPosition",
    "c_cameraForward",
    "c_cameraUp",
    "c_cameraRight",
    "c_thinDashedStalkScale",
    "c_playerScale",
    "c_rangeIndicatorScale",
    "c_bracketOverlayScale",
    "c_asteroidOverlayScale",
    "c_supercruiseOverlayScale",
    "c_alphaTexture",
    "c_diffuseTexture",
    "c_sphereLinesTexture",
};

// Only the effects are loaded here; buffers and declarations need the device and are left to
// CreateDeviceObjects. An effect pointer that is null after loading makes Draw skip the steps that
// use it.
RadarDisplayRenderer::RadarDisplayRenderer(oFragmentRenderManager* owner, RenderLayer* layer)
    : FragmentRenderer(owner), layer_(layer) {
  o3dxEffectSystem* system = DrawToolsOf(owner).effects;
  for (uint32_t i = 0; i < kEffectCount; ++i) {
    Effect& e = effects_[i];
    e.effect = LoadBuiltinEffect(system, kEffectNames[i], kConstantNames, kConstantCount, e.constants, kRadarTechniques,
                                 1, &e.technique);
  }
}

// The pointers are tested because CreateDeviceObjects may never have run or may have made only
// part of the objects. An effect is released together with the constants array filled when it was
// loaded.
RadarDisplayRenderer::~RadarDisplayRenderer() {
  views_.clear();
  for (uint32_t s = 0; s < kShapeCount; ++s) {
    if (buffers_[s] != nullptr) buffers_[s]->Release();
    if (shapeLayouts_[s] != nullptr) shapeLayouts_[s]->Release();
    if (instanceLayouts_[s] != nullptr) instanceLayouts_[s]->Release();
  }
  if (sphereIndices_ != nullptr) sphereIndices_->Release();
  for (Effect& e : effects_) ReleaseBuiltinEffect(e.effect, e.constants, kConstantCount);
}

// Copies three rows, so the argument must point to at least that many. The defaults are handed
// over at draw time, so a change shows from the next DrawLayer on.
void RadarDisplayRenderer::SetColourMatrix(const oVector4 rows[3]) {
  for (int i = 0; i < 3; ++i) defaults_.colourMatrix[i] = rows[i];
}

// Keeps the rule that each view's record knows every attached source: existing records are told
// here and new ones catch up in RecordFor. A null or already attached source is ignored. Only the
// pointer is kept, so the source has to be detached before it is destroyed.
void RadarDisplayRenderer::AttachSource(const RadarDisplaySource* source) {
  if (source == nullptr || std::find(sources_.begin(), sources_.end(), source) != sources_.end()) return;
  sources_.push_back(source);
  for (View& view : views_) view.record->AddSource(*source);
}

void RadarDisplayRenderer::DetachSource(const RadarDisplaySource* source) {
  auto at = std::find(sources_.begin(), sources_.end(), source);
  if (at == sources_.end()) return;
  // The erase invalidates the iterator, so the loop below works with the source pointer. The
  // records must drop the source too, or they would go on referring to it.
  sources_.erase(at);
  for (View& view : views_) view.record->RemoveSource(*source);
}

// Gives null for a scene that was never submitted to. The drawing methods use this lookup rather
// than RecordFor, so drawing never creates a record.
RadarViewRecord* RadarDisplayRenderer::RecordOf(const FragmentScene* scene) const {
  for (const View& view : views_) {
    if (view.scene == scene) return view.record.get();
  }
  return nullptr;
}

RadarViewRecord& RadarDisplayRenderer::RecordFor(FragmentScene* scene) {
  if (RadarViewRecord* found = RecordOf(scene)) return *found;
  View view{scene, std::make_unique<RadarViewRecord>()};
  // A record made late is given the sources attached before it existed; AttachSource reaches only
  // the views already in the list.
  for (const RadarDisplaySource* source : sources_) view.record->AddSource(*source);
  views_.push_back(std::move(view));
  // The record lives behind a unique_ptr, so this reference stays valid when views_ grows and
  // moves its elements.
  return *views_.back().record;
}

void RadarDisplayRenderer::Submit(FragmentScene* scene, const RadarDisplaySource* source) {
  if (scene == nullptr || source == nullptr) return;
  // A source that was not attached is ignored, so Gather is called only for sources the record has
  // been told about.
  if (std::find(sources_.begin(), sources_.end(), source) == sources_.end()) return;
  RecordFor(scene).Gather(*source);
}

void RadarDisplayRenderer::BeginSubmission() {
  // Covers every view, including those whose scene gets no submission this time.
  for (View& view : views_) view.record->BeginFrame();
}

// Can be called again after a partial failure: each object is made only while its pointer is null,
// so a repeat fills the gaps and keeps the rest. Without a manager or a device it returns false
// and changes nothing.
bool RadarDisplayRenderer::CreateDeviceObjects() {
  o3dDevice* device = manager != nullptr ? manager->Device() : nullptr;
  if (device == nullptr) return false;
  // One mesh supplies both the sphere's vertices and its indices, so the indices refer to the
  // vertices uploaded with them.
  const RadarSphereMesh sphere = GenerateRadarSphere();
  bool ready = true;
  for (uint32_t s = 0; s < kShapeCount; ++s) {
    const RadarShapeLayout& layout = LayoutOf(s);
    auto declare = [device](const std::vector<RadarElement>& elements, uint8_t stream, uint32_t stride) {
      std::vector<o3dVertexElement> out;
      for (const RadarElement& e : elements) out.push_back({e.format, e.semantic, e.index});
      return device->GetVertexDeclaration(out.data(), static_cast<uint32_t>(out.size()), stream,
                                          static_cast<int32_t>(stride));
    };
    // Bound to streams 0 and 1; the declarations' own stream numbers say
    // what their elements step by: 1 per vertex, 2 per instance.
    if (shapeLayouts_[s] == nullptr) shapeLayouts_[s] = declare(layout.vertex, 1, layout.vertexBytes);
    if (instanceLayouts_[s] == nullptr) instanceLayouts_[s] = declare(layout.instance, 2, layout.instanceBytes);
    if (buffers_[s] == nullptr && shapeLayouts_[s] != nullptr) {
      const std::vector<float> vertices = ShapeVertices(s, sphere);
      // Bytes divided by the stride: the silhouette's 20 floats are 80 bytes, and at 20 bytes each
      // that makes 4 vertices.
      const uint32_t count = static_cast<uint32_t>(vertices.size() * sizeof(float) / layout.vertexBytes);
      o3dVertexBuffer* buffer = device->CreateVertexBuffer(shapeLayouts_[s], count, 0, kShapeBufferNames[s]);
      void* bytes = buffer != nullptr ? buffer->Lock(0, count, 2) : nullptr;
      if (bytes != nullptr) {
        std::memcpy(bytes, vertices.data(), vertices.size() * sizeof(float));
        o3dStreamBuffer::Unlock(buffer, count);
        // Stored only once it has been filled, so a non-null entry in buffers_ means the vertices
        // are there, and that is what Draw tests for.
        buffers_[s] = buffer;
      } else if (buffer != nullptr) {
        buffer->Release();  // a later call tries again
      }
    }
    // A failure is remembered but does not end the loop, so the remaining shapes still get their
    // objects in this call.
    ready = ready && shapeLayouts_[s] != nullptr && instanceLayouts_[s] != nullptr && buffers_[s] != nullptr;
  }
  if (sphereIndices_ == nullptr) {
    const uint32_t count = static_cast<uint32_t>(sphere.indices.size());
    o3dIndexBuffer* buffer = device->CreateIndexBuffer(o3dFormat_R32u_In32, count, 32);
    // A dynamic buffer: written through a discarding lock.
    void* bytes = buffer != nullptr ? buffer->Lock(0, count, 3) : nullptr;
    if (bytes != nullptr) {
      std::memcpy(bytes, sphere.indices.data(), count * sizeof(uint32_t));
      o3dStreamBuffer::Unlock(buffer, count);
      sphereIndices_ = buffer;
      // Set together with the buffer, so the count is non-zero only when there are indices to
      // draw.
      sphereIndexCount_ = count;
    } else if (buffer != nullptr) {
      buffer->Release();
    }
  }
  return ready;
}

uint32_t RadarDisplayRenderer::PrepareItems(FragmentScene* scene, PassKind*) {
  const RadarViewRecord* record = RecordOf(scene);
  // The record's plane groups decide for the whole view: without any, the answer is 0, the same as
  // for a scene that has no record.
  if (record == nullptr || record->planeGroups.empty() || layer_ == nullptr) return 0;
  return layer_->mask;
}

void RadarDisplayRenderer::DrawLayer(FragmentScene* scene, PassKind*, RenderLayer* layer, uint32_t,
                                     RenderContext* context) {
  const RadarViewRecord* record = RecordOf(scene);
  o3dDeviceContext* device = context != nullptr ? context->DeviceContext() : nullptr;
  // Other layers may be passed in, and the renderer draws only for the one it was built with.
  if (layer != layer_ || record == nullptr || device == nullptr) return;
  RadarViewCamera camera;
  oMatrix44 viewProjection = oMatrix44::Identity();
  // Without a main camera the view is still drawn, with an identity matrix and the default camera
  // values.
  if (RenderCamera* c = scene->mainCamera; c != nullptr) {
    viewProjection = c->GetViewProjection();
    // The rows of the camera's transform are its axes, in the order right, up, forward.
    camera.right = c->transform.rows[0];
    camera.up = c->transform.rows[1];
    camera.forward = c->transform.rows[2];
    camera.position = c->transform.translation;
  }
  RadarDeviceSink sink(device, effects_, instanceLayouts_, buffers_, sphereIndices_, sphereIndexCount_);
  DrawRadarView(*record, defaults_, viewProjection, camera, sink);
}
