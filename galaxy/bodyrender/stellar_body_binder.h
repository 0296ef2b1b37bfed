// StellarBodyBinder: what the body binders (planet atmosphere, ring, star)
// share on the device. It owns the billboard quad and the unit cube-sphere
// on the device, the rasterizer state pair, the 28-byte per-instance
// declaration of the instanced body draw, the seven "gStellarBody" global
// parameters and the nine values of the billboard law; it draws a body's
// billboard, sphere or own mesh with an effect instance, one draw per pass
// of the instance.
//
// Geometry is made at construction and made again by CreateGeometry until
// both meshes exist; a mesh that cannot be made or filled leaves the binder
// not ready and nothing is drawn with it. A global parameter the globals do
// not hold is never written.
//
// Threads: made and released on the device thread; the draws on the thread
// of the render context they are given.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/renderer/raster_state_pair.h"
#include "galaxy/bodyrender/celestial_body_renderer.h"
#include "galaxy/bodyrender/stellar_body_meshes.h"

class RenderContext;
class o3dDevice;
class o3dDepthStencilState;
class o3dIndexBuffer;
class o3dVertexBuffer;
class o3dVertexDeclaration;
class o3dxEffect;
struct o3dxEffectParam;

// A mesh on the device: its declaration, buffers and counts.
struct BodyMeshRecord {
  o3dVertexDeclaration* declaration = nullptr;
  o3dVertexBuffer* vertices = nullptr;
  o3dIndexBuffer* indices = nullptr;
  uint32_t vertexCount = 0;
  uint32_t indexCount = 0;

  bool Exists() const { return declaration != nullptr && vertices != nullptr; }
  void Release();
};

// The effect instance a body is drawn with: the effect and how many passes
// its technique has (pass k is technique k of the effect).
struct BodyEffectInstance {
  o3dxEffect* effect = nullptr;
  uint32_t passes = 1;
};

class StellarBodyBinder : public BodyNodeBinder {
 public:
  enum Parameter : uint32_t {
    kPosition = 0,
    kRadius,
    kBillboardUp,
    kIsMiniature,
    kGlobalAlpha,
    kBillboardSize,
    kBillboardAlpha,
    kParameterCount,
  };
  static const char* const kParameterNames[kParameterCount];
  static constexpr uint32_t kTriangleList = 4;
  static constexpr uint32_t kCullMode = 2;
  static constexpr uint32_t kInstanceWords = 7;

  // The device the meshes are made on and the global parameters the
  // binder writes (either may be null: nothing is made or written).
  StellarBodyBinder(o3dDevice* device, o3dxEffect* globals);
  virtual ~StellarBodyBinder();
  StellarBodyBinder(const StellarBodyBinder&) = delete;
  StellarBodyBinder& operator=(const StellarBodyBinder&) = delete;

  // Makes the quad, then the sphere, each unless it exists; true once both do.
  bool CreateGeometry();
  bool GeometryReady() const { return geometryReady_; }

  void SetBillboardLaw(const stellar_body::BillboardLaw& law) { law_ = law; }
  const stellar_body::BillboardLaw& BillboardLaw() const { return law_; }
  // The node's billboard size as a fraction of the vertical field of view
  // (lane 0; lanes 1-3 2.0).
  oVector4 ComputeBillboardSize(const oMatrix44& camera, float verticalFovDegrees, const BodyGroupNode& node) const;
  // Writes "gStellarBodyGlobalAlpha": the sphere's fade over its billboard
  // of the given size (the caller's scale and band); answers the alpha.
  float SetSphereAlpha(const BodyGroupNode& node, float billboardSize, float scale, float band);

  // "gStellarBodyBillboardSize" = size, "gStellarBodyBillboardAlpha" =
  // alpha, instancing off, then the quad.
  void DrawBillboard(RenderContext* context, const oMatrix44& world, const BodyEffectInstance& instance,
                     const oVector4& size, float alpha);
  // Instancing off, then the cube-sphere scaled by the world rows.
  void DrawSphere(RenderContext* context, const oMatrix44& world, const BodyEffectInstance& instance);
  // The mesh with the world rows (the fourth row's w taken as 1), one draw
  // per pass: indexed when it has indices; streams unbound afterwards.
  void DrawMesh(const BodyMeshRecord& mesh, const oMatrix44& world, const BodyEffectInstance& instance,
                RenderContext* context);
  // One instance of the body's own mesh: pass 0, the selected rasterizer
  // state, instancing by 1 << (highest bit of the vertex count + 1), the
  // first six words of the instance record and 1.0 on stream 1, the
  // depth-stencil state and variant.
  void DrawBodyInstanced(const BodyMeshRecord& mesh, const uint32_t instanceRecord[kInstanceWords],
                         const BodyEffectInstance& instance, RenderContext* context, o3dDepthStencilState* depthStencil,
                         uint32_t depthStencilVariant);
  // Every transform times the camera matrix on stream 1, the mesh drawn
  // instanced once per pass.
  void DrawInstances(const BodyMeshRecord& mesh, const std::vector<oMatrix44>& transforms, const oMatrix44& camera,
                     const BodyEffectInstance& instance, RenderContext* context);

  // BodyNodeBinder: the context of the view being drawn, and the four body
  // parameters.
  void SetRenderContext(RenderContext* context) override { drawContext_ = context; }
  RenderContext* DrawContext() const { return drawContext_; }
  bool HasBodyParameters() const override;
  void WriteBodyParameters(const oVector4& position, const oVector4& billboardUp, float radius,
                           float miniature) override;

  const BodyMeshRecord& Quad() const { return quad_; }
  const BodyMeshRecord& Sphere() const { return sphere_; }
  // The unit cube-sphere once it is on the device.
  const BodyMeshRecord* BodyMesh() const override { return sphere_.Exists() ? &sphere_ : nullptr; }
  RasterStatePair& RasterStates() { return rasterStates_; }
  o3dVertexDeclaration* InstanceDeclaration() const { return instanceDeclaration_; }
  const o3dxEffectParam* Handle(Parameter p) const { return params_[p]; }
  o3dDevice* Device() const { return device_; }
  o3dxEffect* Globals() const { return globals_; }

 protected:
  // Uploads a built mesh into a record (made when missing); false when a
  // buffer cannot be made or locked.
  bool UploadMesh(const StellarBodyMesh& mesh, const char* name, BodyMeshRecord* record);
  // The depth-stencil state of the bodies' shells: depth tested (reversed
  // depth) but not written, drawn only where stencil bit 3 is set; null
  // without a device.
  o3dDepthStencilState* ShellDepthState(const char* name) const;
  void WriteFloat(Parameter p, float value);
  void WriteVector(Parameter p, const oVector4& value);

 private:
  o3dDevice* device_;
  o3dxEffect* globals_;
  RasterStatePair rasterStates_;
  BodyMeshRecord quad_;
  BodyMeshRecord sphere_;
  bool geometryReady_ = false;
  const o3dxEffectParam* params_[kParameterCount] = {};
  o3dVertexDeclaration* instanceDeclaration_ = nullptr;
  o3dVertexDeclaration* transformDeclaration_ = nullptr;
  stellar_body::BillboardLaw law_;
  RenderContext* drawContext_ = nullptr;
};
