/*
 * Builds and owns the GPU resources for deferred light passes, then writes light, camera and
 * environment-map values into one shared effect. The constructor resolves parameter and technique
 * names into index tables, and later setters look up their targets there. SetViewConstants has to
 * run before ApplyIBL, because it stores the uv-to-lighting matrix that ApplyIBL reuses. Constants
 * go in first and SelectTechnique comes last, since selecting is what applies the effect for the
 * draw that follows. Apart from DrawEnvmapVolume, which issues its own draws, the Apply methods
 * leave the geometry to the caller.
 */
#include "engine/renderer/deferred_lighting_renderer.h"

#include <cmath>
#include <cstring>

#include "engine/renderer/builtin_textures.h"
#include "engine/renderer/deferred_lighting_settings.h"
#include "engine/renderer/effect_param_writer.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/light_param_object.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/shader_globals.h"
#include "engine/renderer/spot_light_param_object.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_state_objects.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_builtin_images.h"
#include "src/core/o3dx/o3dx_effect.h"

// Indexed by the Technique enum, so both lists must keep the same order and length. An entry
// inserted in only one of them would shift the later lookups to the wrong technique without a
// compile error.
const char* const DeferredLightingRenderer::kTechniqueNames[kTechniqueCount] = {
    "RenderIBL",
    "RenderDirectionalLight",
    "RenderStandardSpotLights",
    "RenderShadowedSpotLight",
    "RenderDebugSpotLights",
    "RenderStandardPointLights",
    "RenderDebugPointLights",
    "RenderBackfaceTubeLights",
    "RenderDebugTubeLights",
    "RenderSSAO",
    "RenderCombinedFullscreen",
    "RenderEnvmapFront",
    "RenderEnvmapBack",
    "RenderEnvmapStencilClear",
};

// Indexed by the Parameter enum in the same way. The strings have to match the effect's own names,
// which can differ from the enumerator: kAngleJitterTexture pairs with
// "c_highEnergyAngleJitterTexture".
const char* const DeferredLightingRenderer::kParameterNames[kParameterCount] = {
    "c_viewTransformT",
    "c_viewProjTransformT",
    "c_projTransformT",
    "c_invProjTransformT",
    "c_uvToLightingTransformT",
    "c_cameraPosition",
    "c_cameraForward",
    "c_depthTexelOffset",
    "c_unpackZ",
    "c_nearZ",
    "c_farZ",
    "c_depthTexture",
    "c_normalGlossTexture",
    "c_albedoFlagsTexture",
    "c_specColourAOTexture",
    "c_ssaoTexture",
    "c_shadowCollectTexture",
    "c_stencilRef",
    "c_diffuseAOControl",
    "c_specularAOControl",
    "c_globalLightScale",
    "c_spotShadowFilterMode",
    "c_highEnergyAngleJitterTexture",
    "c_iblModel",
    "c_specularModel",
    "c_normalsEncoding",
    "c_envmapTextureDif",
    "c_envmapTextureSpec",
    "c_envmapTextureFresnelLUT",
    "c_envmapUseFresnelLUT",
    "c_envmapVolumeType",
    "c_envmapDiffuseScale",
    "c_envmapSpecularScale",
    "c_useRotatedEnvmap",
    "c_uvToEnvmapTransformT",
    "c_viewToEnvmapRotationT",
    "c_envmapToWorldTransformT",
    "c_worldToEnvmapTransformT",
    "c_envmapBBoxMin",
    "c_envmapBBoxMax",
    "c_envmapCameraPos",
    "c_numDirectionalLights",
    "c_directionalLightColour",
    "c_directionalLightDirection",
    "c_directionalLightShadowCollectMask",
    "c_directionalShadowActive",
    "c_directionalMinDistance",
    "c_directionalMaxDistance",
    "c_envMapBoostValue",
    "c_gammaSpaceShadowFilter",
    "c_spotLightPosition",
    "c_spotLightDirection",
    "c_spotLightColour",
    "c_spotLightNearRange",
    "c_spotLightFarRange",
    "c_spotLightInnerRange",
    "c_spotLightAngleData",
    "c_spotLightShadowViewport",
    "c_spotLightShadowTransformT",
    "c_spotLightShadowFade",
    "c_spotLightShadowTexture",
};

// Corners span -1 to 1 on each axis, so a volume is placed by scaling with half its size. Vertices
// 0-3 lie at y = 1 and 4-7 at y = -1, each group in the same order around the square.
const float DeferredLightingRenderer::kCubeVertices[8][3] = {{-1, 1, -1},  {-1, 1, 1},  {1, 1, 1},  {1, 1, -1},
                                                             {-1, -1, -1}, {-1, -1, 1}, {1, -1, 1}, {1, -1, -1}};
// Twelve triangles, all wound so that the cross product of the first two edges points out of the
// cube. The cone and cylinder keep the same winding, which lets one pair of rasterizer states
// serve all three meshes.
const uint16_t DeferredLightingRenderer::kCubeIndices[36] = {0, 1, 2, 0, 2, 3, 0, 3, 4, 0, 4, 1, 1, 4, 5, 1, 5, 2,
                                                             2, 5, 6, 2, 6, 3, 3, 6, 7, 3, 7, 4, 4, 6, 5, 6, 4, 7};

namespace {

constexpr uint32_t kVolumeTriangleList = 4;
constexpr float kDiagonal = 0.7071f;
// Eight unit directions, 45 degrees apart, that form the rings of the cone and the cylinder. The
// winding of the index tables depends on this order.
const float kDirections[8][2] = {{0, 1},  {kDiagonal, kDiagonal},   {1, 0},  {kDiagonal, -kDiagonal},
                                 {0, -1}, {-kDiagonal, -kDiagonal}, {-1, 0}, {-kDiagonal, kDiagonal}};

// The sixteen side triangles shared by the cone and the cylinder.
uint16_t* SideIndices(uint16_t* out) {
  // Vertices come in pairs per direction, even on the lower ring and odd on the upper one. Step k
  // = 0 emits 0, 1, 2 and 2, 1, 3.
  for (uint16_t k = 0; k < 8; ++k) {
    const uint16_t a = static_cast<uint16_t>(2 * k), b = static_cast<uint16_t>(2 * k + 1);
    // The modulo closes the ring: for k = 7, a and b are 14 and 15 while c and d wrap to 0 and 1.
    const uint16_t c = static_cast<uint16_t>((2 * k + 2) % 16), d = static_cast<uint16_t>((2 * k + 3) % 16);
    for (uint16_t i : {a, b, c, c, b, d}) *out++ = i;
  }
  // Points just past the 48 indices written, so the caller can append its caps there.
  return out;
}

// Matrices here act on row vectors, so the fourth row holds the translation.
oMatrix44 Rows(oVector4 a, oVector4 b, oVector4 c, oVector4 d) {
  oMatrix44 m;
  m.rows[0] = a;
  m.rows[1] = b;
  m.rows[2] = c;
  m.translation = d;
  return m;
}

// The 3x3 rotation of a matrix with a zero fourth column and (0, 0, 0, 1)
// as its fourth row.
oMatrix44 RotationOnly(const oMatrix44& m) {
  return Rows(ClearW(m.rows[0]), ClearW(m.rows[1]), ClearW(m.rows[2]), oVector4(0.0f, 0.0f, 0.0f, 1.0f));
}

}  // namespace

oMatrix44 LightingTranspose(const oMatrix44& m) {
  // StoreAligned needs 16-byte aligned memory, hence the alignas.
  alignas(16) float f[4][4];
  for (int i = 0; i < 4; ++i) m.Row(i).StoreAligned(f[i]);
  oMatrix44 t;
  // Row i of the result gathers element i of each source row. For a pure rotation this is also the
  // inverse, which is how the methods below turn a view rotation into a view-to-world one.
  for (int i = 0; i < 4; ++i) t.Row(i) = oVector4(f[0][i], f[1][i], f[2][i], f[3][i]);
  return t;
}

// Two rings of radius 1 at z = 0 and z = 0.5, then the apex as vertex 16 at z = 1. The sides
// therefore run straight up to half the height and only then close to the point.
void DeferredLightingRenderer::ConeVertices(float out[17][3]) {
  for (int k = 0; k < 8; ++k) {
    for (int j = 0; j < 2; ++j) {
      out[2 * k + j][0] = kDirections[k][0];
      out[2 * k + j][1] = kDirections[k][1];
      out[2 * k + j][2] = j == 0 ? 0.0f : 0.5f;
    }
  }
  out[16][0] = 0.0f;
  out[16][1] = 0.0f;
  out[16][2] = 1.0f;
}

// Fills exactly 90 indices: 48 for the sides, 24 for the tip and 18 for the base.
void DeferredLightingRenderer::ConeIndices(uint16_t out[90]) {
  uint16_t* p = SideIndices(out);
  // One triangle per direction joins the upper ring to the apex. For k = 0 it is 3, 1, 16, and for
  // k = 7 the wrap gives 1, 15, 16.
  for (uint16_t k = 0; k < 8; ++k) {
    *p++ = static_cast<uint16_t>((2 * k + 3) % 16);
    *p++ = static_cast<uint16_t>((2 * k + 1) % 16);
    *p++ = 16;
  }
  // Six triangles cover the octagon at z = 0 using only the even vertices.
  static const uint16_t kBase[18] = {0, 2, 14, 2, 12, 14, 2, 4, 12, 4, 10, 12, 4, 6, 10, 6, 8, 10};
  std::memcpy(p, kBase, sizeof(kBase));
}

void DeferredLightingRenderer::CylinderVertices(float out[16][3]) {
  for (int k = 0; k < 8; ++k) {
    for (int j = 0; j < 2; ++j) {
      out[2 * k + j][0] = kDirections[k][0];
      out[2 * k + j][1] = kDirections[k][1];
      // Even vertices sit at z = -1 and odd ones at z = 1, giving the cylinder the same -1 to 1
      // extent as the cube. The envmap world matrix can then scale either mesh by half the
      // volume's size.
      out[2 * k + j][2] = j == 0 ? -1.0f : 1.0f;
    }
  }
}

// Fills exactly 84 indices: 48 for the sides and 18 for each cap.
void DeferredLightingRenderer::CylinderIndices(uint16_t out[84]) {
  uint16_t* p = SideIndices(out);
  // The first row covers the lower cap with even vertices and the second the upper cap with odd
  // ones. The upper cap runs the other way round so that it also faces outwards.
  static const uint16_t kCaps[36] = {0, 2,  14, 14, 2,  4,  14, 4,  12, 12, 4,  6,  12, 6,  10, 10, 6,  8,
                                     1, 15, 3,  3,  15, 13, 3,  13, 5,  5,  13, 11, 5,  11, 7,  7,  11, 9};
  std::memcpy(p, kCaps, sizeof(kCaps));
}

// Picks one channel of the shadow-collect texture per shadow: index 1 gives (0, 1, 0, 0). The zero
// default covers lights that have no shadow, such as index -1.
oVector4 DeferredLightingRenderer::ShadowCollectMask(int32_t shadowIndex) {
  switch (shadowIndex) {
    case 0:
      return oVector4(1.0f, 0.0f, 0.0f, 0.0f);
    case 1:
      return oVector4(0.0f, 1.0f, 0.0f, 0.0f);
    case 2:
      return oVector4(0.0f, 0.0f, 1.0f, 0.0f);
    default:
      return oVector4::Zero();
  }
}

// Takes the full cone angle in radians and works with its half and quarter. An angle of pi/2 gives
// about (0.765, 0.707, 1.082, 0). The third value grows without bound as the angle nears 2 pi.
oVector4 DeferredLightingRenderer::SpotAngleData(float coneAngle) {
  return oVector4(std::sin(coneAngle * 0.5f) * 1.0825f, std::cos(coneAngle * 0.5f), 1.0f / std::cos(coneAngle * 0.25f),
                  0.0f);
}

oMatrix44 DeferredLightingRenderer::UvToLightingMatrix(const RenderCamera& camera) {
  // Works on a copy because the camera is const and its position and near distance have to change
  // for this one matrix.
  RenderCamera copy;
  copy.CopyFrom(camera);
  // With the position removed, the unprojected points come out relative to the camera but still
  // along world axes.
  copy.transform.translation = oVector4(0.0f, 0.0f, 0.0f, 1.0f);
  copy.nearDistance = 1.0f;
  // Marks every cached matrix stale, since the copied ones still describe the original position
  // and near distance.
  copy.dirty = RenderCamera::kDirtyAll;
  const oMatrix44 inverse = copy.GetViewProjection().Inverse();
  // Maps (u, v, depth, 1) to (2u - 1, 1 - 2v, depth, 1). The uv (0, 0) becomes clip (-1, 1) and
  // (1, 1) becomes (1, -1), so v is flipped because it runs down the screen.
  const oMatrix44 uvToClip = Rows(oVector4(2.0f, 0.0f, 0.0f, 0.0f), oVector4(0.0f, -2.0f, 0.0f, 0.0f),
                                  oVector4(0.0f, 0.0f, 1.0f, 0.0f), oVector4(-1.0f, 1.0f, 0.0f, 1.0f));
  // With row vectors the left factor acts first: uv to clip, then clip to camera-relative world.
  return RowProduct(uvToClip, inverse);
}

DeferredLightingRenderer::DeferredLightingRenderer(oFragmentRenderManager* manager, o3dTexture* angleJitter)
    : manager_(manager),
      device_(manager != nullptr ? manager->Device() : nullptr),
      uvToLighting_(oMatrix44::Identity()) {
  // An index of -1 stands for a technique that was not found, and it stays that way when there is
  // no effect.
  for (int32_t& t : techniques_) t = -1;
  const o3dxBuiltinImage* image = o3dxFindBuiltinImage("DeferredLighting");
  if (manager_ != nullptr && manager_->shaderGlobals != nullptr && image != nullptr) {
    effect_ = manager_->shaderGlobals->GetBuiltInEffect(image->bytes, image->size);
  }
  if (effect_ != nullptr) {
    for (uint32_t i = 0; i < kParameterCount; ++i) params_[i] = effect_->FindParameter(kParameterNames[i], false);
    for (uint32_t i = 0; i < kTechniqueCount; ++i) techniques_[i] = effect_->FindTechnique(kTechniqueNames[i]);
  }
  // Without a device the object still exists, but its meshes, declarations and states stay null. A
  // passed-in jitter texture is not retained on this path either.
  if (device_ == nullptr) return;
  const uint32_t f3 = o3dFormat_R32G32B32f_In32, f1 = o3dFormat_R32f_In32;
  const o3dVertexElement corner[] = {{f3, "CornerPosition", 0}};
  cornerDeclaration_ = device_->GetVertexDeclaration(corner, 1, 1, -1);
  // The elements add up to 12 + 12 + 4 + 4 = 32 bytes, which has to equal kPointInstanceBytes.
  const o3dVertexElement point[] = {{f3, "Position", 0}, {f3, "Colour", 0}, {f1, "InnerRange", 0}, {f1, "Range", 0}};
  pointDeclaration_ = device_->GetVertexDeclaration(point, 4, 2, -1);
  // These seven elements add up to 60 bytes, matching kSpotInstanceBytes. Changing an element
  // means changing that constant and whatever fills the records.
  const o3dVertexElement spot[] = {{f3, "Position", 0},  {f3, "Colour", 0},   {f1, "InnerRange", 0},
                                   {f1, "NearRange", 0}, {f1, "FarRange", 0}, {f3, "Direction", 0},
                                   {f3, "AngleData", 0}};
  spotDeclaration_ = device_->GetVertexDeclaration(spot, 7, 2, -1);
  // Spot and cube meshes first, then the envmap meshes (the cube again as
  // volume type 0 and the cylinder).
  float coneVertices[17][3];
  uint16_t coneIndices[90];
  ConeVertices(coneVertices);
  ConeIndices(coneIndices);
  // MakeMesh needs cornerDeclaration_, so the declaration has to be created before any mesh.
  MakeMesh(&cone_, &coneVertices[0][0], 17, coneIndices, 90);
  MakeMesh(&cube_, &kCubeVertices[0][0], 8, kCubeIndices, 36);
  float cylinderVertices[16][3];
  uint16_t cylinderIndices[84];
  CylinderVertices(cylinderVertices);
  CylinderIndices(cylinderIndices);
  MakeMesh(&cylinder_, &cylinderVertices[0][0], 16, cylinderIndices, 84);
  o3dRasterizerDesc back{};
  back.fillMode = 2;
  back.cullMode = 1;
  back.depthClip = 0;
  backFaces_ = device_->GetRasterizerState(back);
  // Copies the first description, so the two states differ in cull mode alone.
  o3dRasterizerDesc front = back;
  front.cullMode = 2;
  frontFaces_ = device_->GetRasterizerState(front);
  // Nine elements totalling 76 bytes, matching kTubeInstanceBytes. Position appears twice, told
  // apart by semantic index 0 and 1.
  const o3dVertexElement tube[] = {{f3, "Position", 0},  {f3, "Position", 1},          {f3, "Colour", 0},
                                   {f3, "Direction", 0}, {f1, "InnerRange", 0},        {f1, "Range", 0},
                                   {f3, "AngleData", 0}, {f1, "WallPlaneDistance", 0}, {f1, "WallPlaneCurvature", 0}};
  tubeDeclaration_ = device_->GetVertexDeclaration(tube, 9, 2, -1);
  if (angleJitter != nullptr) {
    // Takes a reference of its own, so the destructor can release the texture in the same way
    // whether it was passed in or created here.
    angleJitter->AddRef();
    angleJitter_ = angleJitter;
  } else {
    angleJitter_ = CreateAngleJitterTexture(device_);
    // Only a texture made here counts towards gpuBytes_; a shared one belongs to its provider's
    // total.
    if (angleJitter_ != nullptr) gpuBytes_ += angleJitter_->GetGpuSize();
  }
}

// Releases what the constructor acquired, with null checks because any creation may have failed or
// been skipped. The manager and device are borrowed and are not released.
DeferredLightingRenderer::~DeferredLightingRenderer() {
  for (LightVolumeMesh* mesh : {&cube_, &cone_, &cylinder_}) {
    if (mesh->vertexBuffer != nullptr) mesh->vertexBuffer->Release();
    if (mesh->indexBuffer != nullptr) mesh->indexBuffer->Release();
  }
  for (o3dVertexDeclaration* d : {cornerDeclaration_, pointDeclaration_, spotDeclaration_, tubeDeclaration_}) {
    if (d != nullptr) d->Release();
  }
  for (o3dRasterizerState* s : {backFaces_, frontFaces_}) {
    if (s != nullptr) s->Release();
  }
  if (angleJitter_ != nullptr) angleJitter_->Release();
  if (effect_ != nullptr) effect_->Release();
}

// Creates and fills both buffers of a mesh. On failure, a buffer that was created stays in the
// mesh and the destructor releases it.
bool DeferredLightingRenderer::MakeMesh(LightVolumeMesh* mesh, const float* positions, uint32_t vertices,
                                        const uint16_t* indices, uint32_t indexCount) {
  mesh->vertices = vertices;
  mesh->indices = indexCount;
  mesh->triangles = indexCount / 3;
  if (cornerDeclaration_ == nullptr) return false;
  mesh->vertexBuffer = device_->CreateVertexBuffer(cornerDeclaration_, vertices, 0);
  mesh->indexBuffer = device_->CreateIndexBuffer(o3dFormat_R16u_In16, indexCount, 0);
  if (mesh->vertexBuffer == nullptr || mesh->indexBuffer == nullptr) return false;
  if (void* v = mesh->vertexBuffer->Lock(0, vertices, 2)) {
    // A position is three floats, 12 bytes, so the 17 cone vertices copy 204 bytes.
    std::memcpy(v, positions, vertices * 12u);
    o3dStreamBuffer::Unlock(mesh->vertexBuffer, 0xFFFFFFFFu);
  }
  if (void* i = mesh->indexBuffer->Lock(0, indexCount, 2)) {
    std::memcpy(i, indices, indexCount * 2u);
    o3dStreamBuffer::Unlock(mesh->indexBuffer, 0xFFFFFFFFu);
  }
  gpuBytes_ += mesh->vertexBuffer->GetGpuSize() + mesh->indexBuffer->GetGpuSize();
  return true;
}

const LightVolumeMesh* DeferredLightingRenderer::EnvmapMesh(int32_t volumeType) const {
  if (volumeType == 0) return &cube_;
  if (volumeType == 1) return &cylinder_;
  return nullptr;
}

// This setter and the ones below build a short-lived writer over the same effect and lookup
// tables. The writer keeps nothing between calls; the values live in the effect.
void DeferredLightingRenderer::SetRows(Parameter p, const oMatrix44& m) {
  EffectParamWriter(effect_, params_, techniques_).Rows(p, m);
}

void DeferredLightingRenderer::SetRows3(Parameter p, const oMatrix44& m) {
  EffectParamWriter(effect_, params_, techniques_).Rows3(p, m);
}

void DeferredLightingRenderer::SetVector(Parameter p, oVector4 v) {
  EffectParamWriter(effect_, params_, techniques_).Vectors(p, &v, 1);
}

void DeferredLightingRenderer::SetFloat(Parameter p, float value) {
  EffectParamWriter(effect_, params_, techniques_).Float(p, value);
}

void DeferredLightingRenderer::SetInt(Parameter p, int32_t value) {
  EffectParamWriter(effect_, params_, techniques_).Int(p, value);
}

void DeferredLightingRenderer::SetTexture(Parameter p, o3dTexture* texture) {
  EffectParamWriter(effect_, params_, techniques_).Texture(p, texture);
}

bool DeferredLightingRenderer::SelectTechnique(Technique technique) {
  return EffectParamWriter(effect_, params_, techniques_).Technique(technique);
}

void DeferredLightingRenderer::SetPartitionCamera(RenderCamera* camera) {
  EffectParamWriter(effect_, params_, techniques_)
      .PartitionCamera(camera, kViewProjTransform, kProjTransform, kInvProjTransform, kNearZ, kFarZ);
}

void DeferredLightingRenderer::SetViewConstants(RenderCamera* camera, o3dTexture* depth, o3dTexture* normalGloss,
                                                o3dTexture* albedoFlags, o3dTexture* specColourAO, o3dTexture* ssao,
                                                o3dTexture* shadowCollect, int32_t iblModel, int32_t specularModel,
                                                int32_t normalsEncoding) {
  // Kept as a member because ApplyIBL needs the same matrix later. Until the first call it is the
  // identity, and after a camera change it is stale until this runs again.
  uvToLighting_ = UvToLightingMatrix(*camera);
  EffectParamWriter(effect_, params_, techniques_)
      .ViewConstants(EffectParamWriter::ViewSlotsOf<DeferredLightingRenderer>(), camera, uvToLighting_, depth,
                     normalGloss, albedoFlags, angleJitter_, normalsEncoding);
  SetTexture(kSpecColourAOTexture, specColourAO);
  SetTexture(kSsaoTexture, ssao);
  SetTexture(kShadowCollectTexture, shadowCollect);
  SetInt(kIblModel, iblModel);
  SetInt(kSpecularModel, specularModel);
}

void DeferredLightingRenderer::SetAOControls(float diffuse, float specular) {
  SetFloat(kDiffuseAOControl, diffuse);
  SetFloat(kSpecularAOControl, specular);
}

void DeferredLightingRenderer::SetStencilRef(int32_t value) { SetInt(kStencilRef, value); }

void DeferredLightingRenderer::SetTextureSet(EnvmapTextureSet* textures) {
  SetTexture(kEnvmapTextureDif, textures != nullptr ? textures->diffuse : nullptr);
  SetTexture(kEnvmapTextureSpec, textures != nullptr ? textures->specular : nullptr);
  o3dTexture* fresnel = textures != nullptr ? textures->fresnel : nullptr;
  SetTexture(kEnvmapTextureFresnelLUT, fresnel);
  // The flag follows the texture, so the shader is told not to use the lookup table when the set,
  // or just its fresnel texture, is null.
  SetInt(kEnvmapUseFresnelLUT, fresnel != nullptr ? 1 : 0);
}

// The rotation array is read only when rotated is true. Its three rows map world directions to the
// environment map's axes.
void DeferredLightingRenderer::ApplyIBL(oVector4 boxMin, oVector4 boxMax, oVector4 capturePosition,
                                        EnvmapTextureSet* textures, float diffuseScale, float specularScale,
                                        bool rotated, const oVector4 rotation[3], RenderCamera* camera) {
  SetTextureSet(textures);
  SetFloat(kEnvmapDiffuseScale, diffuseScale);
  SetFloat(kEnvmapSpecularScale, specularScale);
  SetInt(kUseRotatedEnvmap, rotated ? 1 : 0);
  SetVector(kEnvmapBBoxMin, ClearW(boxMin));
  SetVector(kEnvmapBBoxMax, ClearW(boxMax));
  SetVector(kEnvmapCameraPos, ClearW(capturePosition));
  // The view matrix is read directly below, so a pending change must be folded in first.
  if ((camera->dirty & RenderCamera::kDirtyView) != 0) camera->UpdateView();
  // The transposed view rotation takes view directions back to world space.
  const oMatrix44 viewRotationT = LightingTranspose(RotationOnly(camera->view));
  if (rotated) {
    const oMatrix44 r =
        Rows(ClearW(rotation[0]), ClearW(rotation[1]), ClearW(rotation[2]), oVector4(0.0f, 0.0f, 0.0f, 1.0f));
    // Unprojects the uv to a camera-relative world vector, then turns it into the map's axes.
    SetRows(kUvToEnvmapTransform, RowProduct(uvToLighting_, r));
    SetRows3(kViewToEnvmapRotation, LightingTranspose(RowProduct(viewRotationT, r)));
  } else {
    // An unrotated map shares the world axes, so both transforms stop at world space.
    SetRows(kUvToEnvmapTransform, uvToLighting_);
    SetRows3(kViewToEnvmapRotation, LightingTranspose(viewRotationT));
  }
  SelectTechnique(kRenderIBL);
}

void DeferredLightingRenderer::DrawEnvmapVolume(o3dDeviceContext* context, const EnvmapVolume& volume,
                                                RenderCamera* camera, uint8_t stencilRef) {
  const LightVolumeMesh* mesh = EnvmapMesh(volume.volumeType);
  if (mesh == nullptr || context == nullptr) return;
  SetInt(kEnvmapVolumeType, volume.volumeType);
  // View space to the volume's axes: back to world by the transposed view
  // rotation, then onto each axis.
  if ((camera->dirty & RenderCamera::kDirtyView) != 0) camera->UpdateView();
  // The axes are the rows here. Multiplying by the transpose yields the dot product with each
  // axis, which gives a direction's coordinates along the volume.
  const oMatrix44 axes =
      Rows(ClearW(volume.axes[0]), ClearW(volume.axes[1]), ClearW(volume.axes[2]), oVector4(0.0f, 0.0f, 0.0f, 1.0f));
  const oMatrix44 viewToVolume = RowProduct(LightingTranspose(RotationOnly(camera->view)), LightingTranspose(axes));
  SetRows3(kViewToEnvmapRotation, LightingTranspose(viewToVolume));
  const oVector4 half = volume.size * 0.5f;
  // Takes the unit mesh to world space. With size (4, 2, 6) the corner (1, 1, 1) lands 2, 1 and 3
  // units from the centre along the three axes. Each extent must be non-zero for the inverse below
  // to exist.
  const oMatrix44 toWorld =
      Rows(ClearW(volume.axes[0]) * half.x(), ClearW(volume.axes[1]) * half.y(), ClearW(volume.axes[2]) * half.z(),
           oVector4(volume.centre.x(), volume.centre.y(), volume.centre.z(), 1.0f));
  SetRows(kEnvmapToWorldTransform, toWorld);
  SetRows(kWorldToEnvmapTransform, toWorld.Inverse());
  SetTextureSet(volume.textureSet);
  context->SetStreamSource(0, mesh->vertexBuffer, 0, cornerDeclaration_);
  context->SetIndexBuffer(mesh->indexBuffer, 0, 0);
  struct Draw {
    int32_t stencil;
    Technique technique;
    o3dRasterizerState* state;
  };
  // The order matters, because the draws work together through the stencil reference. With
  // stencilRef 5 they use 0x45, 0x05 and 0x40, so the last one carries only the 0x40 bit.
  const Draw draws[3] = {{stencilRef | 0x40, kRenderEnvmapFront, frontFaces_},
                         {stencilRef, kRenderEnvmapBack, backFaces_},
                         {0x40, kRenderEnvmapStencilClear, backFaces_}};
  for (const Draw& d : draws) {
    // Written before SelectTechnique, which applies the effect with the values set so far.
    SetStencilRef(d.stencil);
    // A missing technique skips only its own draw; the remaining ones still run.
    if (!SelectTechnique(d.technique)) continue;
    // Set after the effect has been applied, so this is the state in force at the draw.
    context->SetRasterizerState(d.state);
    context->DrawIndexedPrimitive(kVolumeTriangleList, mesh->triangles, 0, mesh->vertices, 0, 0);
  }
}

// Writes a single light and selects no technique, so the caller still has to do that before
// drawing. The light must not be null.
void DeferredLightingRenderer::SetDirectionalLight(const LightParamObject* light, int32_t shadowIndex,
                                                   bool shadowAllowed) {
  SetVector(kDirectionalLightColour, ClearW(light->colour));
  SetVector(kDirectionalLightDirection, ClearW(light->direction));
  SetVector(kDirectionalLightShadowCollectMask, ShadowCollectMask(shadowIndex));
  // The cast to unsigned folds both range checks into one: -1 becomes 4294967295 and fails the
  // test.
  SetInt(kDirectionalShadowActive, shadowAllowed && static_cast<uint32_t>(shadowIndex) < 3 ? 1 : 0);
}

void DeferredLightingRenderer::ApplyDirectionalLights(uint32_t count, LightParamObject* const* lights,
                                                      const int32_t* shadowIndices, bool shadowAllowed) {
  // Lights beyond the eighth are dropped, which also keeps the loop inside the fixed arrays.
  if (count > kMaxDirectionalLights) count = kMaxDirectionalLights;
  // Zero-filled and always uploaded whole, 128 bytes per array. Unused slots thus hold black
  // lights and no values left over from an earlier, longer list.
  alignas(16) float colours[kMaxDirectionalLights][4] = {};
  alignas(16) float directions[kMaxDirectionalLights][4] = {};
  alignas(16) float masks[kMaxDirectionalLights][4] = {};
  for (uint32_t i = 0; i < count; ++i) {
    // A null entry keeps its slot as a black light and still counts, so later lights stay aligned
    // with their shadow indices.
    if (lights[i] == nullptr) continue;
    ClearW(lights[i]->colour).StoreAligned(colours[i]);
    ClearW(lights[i]->direction).StoreAligned(directions[i]);
    ShadowCollectMask(shadowIndices[i]).StoreAligned(masks[i]);
  }
  if (effect_ != nullptr) {
    if (params_[kDirectionalLightColour] != nullptr)
      effect_->SetBytes(params_[kDirectionalLightColour], colours, sizeof(colours));
    if (params_[kDirectionalLightDirection] != nullptr) {
      effect_->SetBytes(params_[kDirectionalLightDirection], directions, sizeof(directions));
    }
    if (params_[kDirectionalLightShadowCollectMask] != nullptr) {
      effect_->SetBytes(params_[kDirectionalLightShadowCollectMask], masks, sizeof(masks));
    }
  }
  SetInt(kNumDirectionalLights, static_cast<int32_t>(count));
  // Light 0 alone decides the shadow flag: indices {1, 2} switch it on if shadows are allowed. An
  // empty list uses -1, which switches it off without reading the array.
  const int32_t first = count > 0 ? shadowIndices[0] : -1;
  SetInt(kDirectionalShadowActive, shadowAllowed && static_cast<uint32_t>(first) < 3 ? 1 : 0);
  SelectTechnique(kRenderCombinedFullscreen);
}

// The light must not be null. With a null context the constants are still written and the effect
// applied, but the rasterizer state is left alone.
void DeferredLightingRenderer::ApplyShadowedSpotLight(o3dDeviceContext* context, const SpotLightParamObject* light,
                                                      const oMatrix44& inverseView, int32_t spotFilterMode) {
  SetVector(kSpotLightPosition, ClearW(light->position));
  SetVector(kSpotLightDirection, ClearW(light->direction));
  SetVector(kSpotLightColour, ClearW(light->colour));
  SetFloat(kSpotLightNearRange, light->nearRange);
  SetFloat(kSpotLightFarRange, light->farRange);
  SetFloat(kSpotLightInnerRange, light->innerRange);
  SetVector(kSpotLightAngleData, SpotAngleData(light->coneAngle));
  SetVector(kSpotLightShadowViewport, light->shadowViewport);
  // Goes from view space to world space and then into the light's shadow space, so a view-space
  // position needs only one multiplication.
  SetRows(kSpotLightShadowTransform, RowProduct(inverseView, light->shadowMatrix));
  SetFloat(kSpotLightShadowFade, light->shadowFade);
  SetTexture(kSpotLightShadowTexture, light->shadowTexture);
  // Caps the mode at 1: 3 becomes 1, while 0 and negative values pass through unchanged.
  SetInt(kSpotShadowFilterMode, spotFilterMode < 1 ? spotFilterMode : 1);
  SelectTechnique(kRenderShadowedSpotLight);
  if (context != nullptr) context->SetRasterizerState(backFaces_);
}
