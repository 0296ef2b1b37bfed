/*
 * Draws a star in two passes from its render record: the surface in one, then corona, hotspots,
 * glare and edge ring in the other. The constructor looks up the star parameters of the globals
 * effect once, and each layer writes its own values there just before it draws. Since those
 * parameters are shared by the layers and by successive stars, a layer cannot count on what an
 * earlier one left behind. The edge ring stays out until CreateEdgeRing has succeeded, while the
 * depth state is made on the first draw that needs it.
 */
#include "galaxy/bodyrender/star_binder.h"

#include <cstring>

#include "engine/graphics/normal_map_filter.h"
#include "engine/renderer/effect_values.h"
#include "engine/renderer/render_context.h"
#include "galaxy/bodyrender/star_binder_maths.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_state_desc.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_vertex_declaration.h"
#include "src/core/o3dx/o3dx_effect.h"

namespace star_binder_detail {

constexpr float kGlareEpsilon = 1.1920929e-7f;
constexpr uint32_t kLockWrite = 2;

// The elements must follow the layout of StellarBodyVertex, since CreateEdgeRing copies those
// vertices in as raw bytes: 12 + 12 + 12 + 8 = 44 bytes when tightly packed.
o3dVertexDeclaration* EdgeDeclaration(o3dDevice* device) {
  const o3dVertexElement elements[] = {{o3dFormat_R32G32B32f_In32, "POSITION", 0},
                                       {o3dFormat_R32G32B32f_In32, "NORMAL", 0},
                                       {o3dFormat_R32G32B32f_In32, "TANGENT", 0},
                                       {o3dFormat_R32G32f_In32, "TEXCOORD", 0}};
  return device->GetVertexDeclaration(elements, 4, 1, -1);
}

}  // namespace star_binder_detail

// Entry p names the parameter kept in starParams_[p], and the write functions index that array by
// StarParameter. The order here must therefore match the enum; swapping two names would still
// compile but send values to the wrong parameters.
const char* const StarBinder::kStarParameterNames[kStarParameterCount] = {
    "gStarColour",
    "gStarArtistColour",
    "gStarBaseColourWeight",
    "gStarBurnColourWeight",
    "gStarOverallBrightness",
    "gStarSurfaceParticleDistortion",
    "gStarSurfaceRippleDistortion",
    "gStarSurfaceRippleSpeed",
    "gStarSurfaceRippleTileRate",
    "gStarHotspotDistortion",
    "gStarLensFlareScale",
    "gStarLensFlareColour",
    "gStarEdgeColour",
    "gStarEdgeRadius",
    "gStarEdgeGeometryHeight",
    "gStarEdgeGeometryDepth",
    "gStarHotspotQuadSize",
    "gStarHotspotQuadColour",
    "gStarGlareSampler",
    "gCoronaGlowFallOff",
    "gCoronaArtistColour",
    "gCoronaGlowBrightness",
    "gCoronaGlowSizeVariation",
    "gCoronaBackgroundFallOff",
    "gCoronaDistortionInner",
    "gCoronaDistortionOuter",
    "gCoronaDistortionTileRateInner",
    "gCoronaDistortionTileRateOuter",
    "gCoronaDistortionTileFallOff",
    "gCoronaDistortionInnerTileRadius",
    "gCoronaDistortionSpeedInner",
    "gCoronaDistortionSpeedOuter",
    "gCoronaDistortionFallOff",
    "gStarBurnTexture",
};

StarBinder::StarBinder(o3dDevice* device, o3dxEffect* globals) : StellarBodyBinder(device, globals) {
  if (globals != nullptr) {
    for (uint32_t p = 0; p < kStarParameterCount; ++p)
      starParams_[p] = globals->FindParameter(kStarParameterNames[p], true);
  }
}

// The binder owns the ring's resources and the depth state that Draw made, which is null if no
// star was ever drawn.
StarBinder::~StarBinder() {
  edge_.Release();
  if (depthStencil_ != nullptr) depthStencil_->Release();
}

// Builds the one ring mesh that serves all stars. Each resource is created just when it is
// missing, so a call that failed can be repeated and keeps what it already has; the buffers are
// filled anew on each call that gets that far.
bool StarBinder::CreateEdgeRing() {
  o3dDevice* device = Device();
  if (device == nullptr) return false;
  if (edge_.declaration == nullptr) edge_.declaration = star_binder_detail::EdgeDeclaration(device);
  if (edge_.vertices == nullptr && edge_.declaration != nullptr)
    edge_.vertices = device->CreateVertexBuffer(edge_.declaration, kEdgeVertices, 0, "StarEdgeRing");
  if (edge_.indices == nullptr)
    edge_.indices = device->CreateIndexBuffer(o3dFormat_R32u_In32, kEdgeIndices, 0, "StarEdgeRing");
  if (edge_.declaration == nullptr || edge_.vertices == nullptr || edge_.indices == nullptr) return false;
  // The ring depends on the segment count alone; a star's place and size come in later, through
  // the transform and parameters of DrawEdge.
  const StellarBodyMesh ring = stellar_body::BuildEdgeRing(kEdgeSegments);
  const uint32_t vertexCount = static_cast<uint32_t>(ring.vertices.size());
  const uint32_t indexCount = static_cast<uint32_t>(ring.indices.size());
  // The buffers were created with these fixed capacities, so a larger ring must stop here or the
  // copies below would run past the locked ranges.
  if (vertexCount > kEdgeVertices || indexCount > kEdgeIndices) return false;
  void* vertexBits = edge_.vertices->Lock(0, vertexCount, star_binder_detail::kLockWrite);
  if (vertexBits == nullptr) return false;
  std::memcpy(vertexBits, ring.vertices.data(), vertexCount * sizeof(StellarBodyVertex));
  o3dStreamBuffer::Unlock(edge_.vertices, 0xFFFFFFFFu);
  void* indexBits = edge_.indices->Lock(0, indexCount, star_binder_detail::kLockWrite);
  if (indexBits == nullptr) return false;
  std::memcpy(indexBits, ring.indices.data(), indexCount * sizeof(uint32_t));
  o3dStreamBuffer::Unlock(edge_.indices, 0xFFFFFFFFu);
  edge_.vertexCount = vertexCount;
  edge_.indexCount = indexCount;
  // Set last, after both buffers are filled, because DrawEdge takes this flag as its sole sign
  // that the ring can be drawn.
  edgeReady_ = true;
  return true;
}

// Joins the masks of the layers that exist: masks 1 and 2 give 3, and a star with no layers gives
// 0. Visibility and readiness play no part here; Draw checks them.
uint32_t StarBinder::PassMask(const BodyGroupNode& node) const {
  const auto& record = static_cast<const StarRenderRecord&>(node);
  uint32_t mask = 0;
  for (const StarPassInstance* instance :
       {&record.surface, &record.corona, &record.hotspot, &record.glare, &record.edge}) {
    if (instance->Exists()) mask |= instance->passMask;
  }
  return mask;
}

// The pass kinds clash just when both sides name a specific one and they differ; the any value on
// either side lets the layer through. After that one shared bit is enough: mask 3 against filter 2
// draws, mask 1 against filter 2 does not.
bool StarBinder::Usable(const StarPassInstance& instance) const {
  // A material's effect draws only in the pass kind whose variant it is.
  if (instance.passKind != StarPassInstance::kAnyPassKind && view_.passKind != BodyViewState::kAnyPassKind &&
      instance.passKind != view_.passKind)
    return false;
  return instance.Exists() && (instance.passMask & view_.passFilter) != 0;
}

void StarBinder::WriteStarFloat(StarParameter p, float value) {
  effect_values::WriteFloat(Globals(), starParams_[p], value);
}

void StarBinder::WriteStarVector(StarParameter p, const oVector4& value) {
  effect_values::WriteVector(Globals(), starParams_[p], value.Lane(0), value.Lane(1), value.Lane(2), value.Lane(3));
}

// Runs one pass of one star. A hidden or unready star returns before any state is touched, and a
// pass number other than the two below draws no layer.
void StarBinder::Draw(BodyGroupNode& node, uint32_t pass) {
  auto& record = static_cast<StarRenderRecord&>(node);
  if (record.visible == 0 || record.ready == 0) return;
  // Made on first use and kept for later stars; if creation yields null, the next draw tries
  // again.
  if (depthStencil_ == nullptr) depthStencil_ = ShellDepthState("StarSurface");
  const oVector4 billboard = ComputeBillboardSize(view_.cameraMatrix, view_.fieldOfViewDegrees, record);
  SetSphereAlpha(record, billboard.x(), kSphereAlphaScale, kSphereAlphaBand);
  if (pass == StarRenderRecord::kSurfacePass) {
    DrawSurface(record);
  } else if (pass == StarRenderRecord::kGlowPass) {
    // The renderer has turned the billboard to face the camera before this
    // draw.
    DrawCorona(record);
    DrawHotspots(record);
    // noGlare holds back the glare alone; the corona, hotspots and edge still draw.
    if (record.noGlare == 0) DrawGlare(record);
    DrawEdge(record);
  }
}

// Binds the burn texture for the surface, falling back to the default while the source is unset or
// has none to give. The source is asked at each surface draw, so a texture that turns up later
// replaces the default then.
void StarBinder::BindBurnTexture() {
  const o3dxEffectParam* param = starParams_[kStarBurnTexture];
  if (param == nullptr) return;
  o3dTexture* texture = burnSource_ != nullptr ? burnSource_->GetTexture(0) : nullptr;
  if (texture == nullptr) texture = defaultTexture_;
  if (texture == boundBurn_) return;
  // The texture is remembered just when the write succeeded, so a failed write is tried again at
  // the next draw instead of being skipped as already bound.
  if (effect_values::WriteTexture(Globals(), param, texture)) boundBurn_ = texture;
}

// Writes all surface values for each star, since the globals still hold those of the star drawn
// before. The world matrix has to be set before the instanced draw that follows it.
void StarBinder::DrawSurface(StarRenderRecord& record) {
  if (record.model == nullptr || !Usable(record.surface)) return;
  WriteStarVector(kStarColour, record.starColour);
  WriteStarVector(kStarArtistColour, record.artistColour);
  WriteStarFloat(kStarBaseColourWeight, record.baseColourWeight);
  WriteStarFloat(kStarBurnColourWeight, record.burnColourWeight);
  WriteStarFloat(kStarOverallBrightness, record.overallBrightness);
  WriteStarFloat(kStarSurfaceRippleDistortion, record.rippleDistortion);
  WriteStarFloat(kStarSurfaceParticleDistortion, record.particleDistortion);
  WriteStarFloat(kStarSurfaceRippleSpeed, record.rippleSpeed);
  WriteStarFloat(kStarSurfaceRippleTileRate, record.rippleTileRate);
  BindBurnTexture();
  if (RenderContext* context = DrawContext()) context->SetWorldMatrix(record.world);
  DrawBodyInstanced(*record.model, record.instanceRecord, record.surface.instance, DrawContext(), depthStencil_,
                    kSurfaceDepthStencilVariant);
}

void StarBinder::DrawCorona(StarRenderRecord& record) {
  if (!Usable(record.corona)) return;
  WriteStarVector(kCoronaArtistColour, record.coronaArtistColour);
  WriteStarFloat(kCoronaGlowFallOff, record.coronaGlowFallOff);
  WriteStarFloat(kCoronaGlowBrightness, record.coronaGlowBrightness);
  WriteStarFloat(kCoronaDistortionInner, record.coronaDistortionInner);
  WriteStarFloat(kCoronaDistortionOuter, record.coronaDistortionOuter);
  WriteStarFloat(kCoronaDistortionTileRateInner, record.coronaTileRateInner);
  WriteStarFloat(kCoronaDistortionTileRateOuter, record.coronaTileRateOuter);
  WriteStarFloat(kCoronaDistortionTileFallOff, record.coronaTileFallOff);
  WriteStarFloat(kCoronaDistortionInnerTileRadius, record.coronaInnerTileRadius);
  WriteStarFloat(kCoronaDistortionSpeedInner, record.coronaSpeedInner);
  WriteStarFloat(kCoronaDistortionSpeedOuter, record.coronaSpeedOuter);
  WriteStarFloat(kCoronaDistortionFallOff, record.coronaDistortionFallOff);
  // Unlike the surface, the corona passes an identity world matrix, and its size comes from the
  // record.
  DrawBillboard(DrawContext(), oMatrix44::Identity(), record.corona.instance, record.coronaSize, 1.0f);
}

// An empty transform list ends the call before any parameter is written.
void StarBinder::DrawHotspots(StarRenderRecord& record) {
  if (record.hotspotTransforms.empty() || !Usable(record.hotspot)) return;
  WriteStarFloat(kStarHotspotQuadSize, record.hotspotQuadSize);
  // Ripple speed and tile rate are shared with DrawSurface and written again, because another
  // star's surface may have been drawn since this star's own.
  WriteStarFloat(kStarSurfaceRippleSpeed, record.rippleSpeed);
  WriteStarFloat(kStarSurfaceRippleTileRate, record.rippleTileRate);
  WriteStarFloat(kStarHotspotDistortion, record.hotspotDistortion);
  WriteStarVector(kStarHotspotQuadColour, record.hotspotQuadColour);
  RenderContext* context = DrawContext();
  // The other layers hand the context on, but this one changes its registers directly and so needs
  // it to exist.
  if (context == nullptr) return;
  // The per-object scale and bias back to none (their fourth lanes kept).
  context->drawRegisters[0] = oVector4(1.0f, 1.0f, 1.0f, context->drawRegisters[0].w());
  context->drawRegisters[1] = oVector4(0.0f, 0.0f, 0.0f, context->drawRegisters[1].w());
  // Assigning to the register array does not by itself mark the change, so the flag is raised by
  // hand before the draw.
  context->drawRegistersDirty = 1;
  DrawInstances(Quad(), record.hotspotTransforms, oMatrix44::Identity(), record.hotspot.instance, context);
}

// Works out the glare from the star's projected size, using the record's near and far pairs of
// glare size and flare scale.
void StarBinder::DrawGlare(StarRenderRecord& record) {
  if (!Usable(record.glare)) return;
  const StarGlare glare = StarGlareFor(record.projectedSize, record.glareSizeNear, record.glareSizeFar,
                                       record.flareScaleNear, record.flareScaleFar);
  WriteStarFloat(kStarLensFlareScale, glare.scale);
  // Written here as well as in DrawCorona, which returns early when the corona is not usable and
  // would leave another star's value in place.
  WriteStarFloat(kCoronaGlowFallOff, record.coronaGlowFallOff);
  WriteStarVector(kStarLensFlareColour, record.lensFlareColour);
  // A value at or below the threshold, or a NaN, skips the billboard, though the parameters above
  // have been written by then.
  if (glare.f2 > star_binder_detail::kGlareEpsilon) {
    DrawBillboard(DrawContext(), oMatrix44::Identity(), record.glare.instance, oVector4(glare.size, 2.0f, 2.0f, 2.0f),
                  glare.f2);
  }
}

void StarBinder::DrawEdge(StarRenderRecord& record) {
  if (!edgeReady_ || !Usable(record.edge)) return;
  WriteStarFloat(kStarEdgeRadius, record.radius);
  WriteStarFloat(kStarEdgeGeometryHeight, record.edgeGeometryHeight);
  WriteStarFloat(kStarEdgeGeometryDepth, record.edgeGeometryDepth);
  WriteStarVector(kStarEdgeColour, record.edgeColour);
  // Turns the shared ring into this star's own: the transform is computed for each draw from the
  // star's centre and radius, the current camera and the billboard's up direction, so it follows
  // the view.
  const oMatrix44 world = StarEdgeRingTransform(record.centre, record.radius, view_.camera, record.billboardUp);
  DrawMesh(edge_, world, record.edge.instance, DrawContext());
}
