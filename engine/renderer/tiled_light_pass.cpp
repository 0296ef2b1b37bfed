/*
 * Lights a frame by gathering its lights into buffers, running one compute dispatch over a tile
 * grid and blitting the result. Render drives every step: it refreshes the camera's view, remakes
 * the output texture when the size changes, and lets the settings' light provider refill the
 * emptied buffers. The counts found there go into FillConstants, so gathering has to come before
 * the constant block is built. Image-based lighting is drawn after the blit so that the blit
 * doesn't cover it. The pass owns its output texture, light buffers and programs, and only borrows
 * the manager, renderer and device.
 */
#include "engine/renderer/tiled_light_pass.h"

#include <array>
#include <cstddef>
#include <cstring>

#include "engine/renderer/deferred_lighting_renderer.h"
#include "engine/renderer/deferred_lighting_settings.h"
#include "engine/renderer/fragment_render_manager.h"
#include "engine/renderer/quad_renderer.h"
#include "engine/renderer/render_camera.h"
#include "engine/renderer/tiled_light_buffers.h"
#include "src/core/o3d/o3d_compute.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_swap_chain.h"
#include "src/core/o3d/o3d_texture.h"

// These offsets tie the struct to the layout the compute program reads, so moving a field fails
// the build instead of feeding the program shifted values. The five matrices take 64 bytes each
// from offset 16, which puts cameraPositionWS at 16 + 5 * 64 = 336; its three floats and one
// padding float then put cameraForwardWS at 352.
static_assert(offsetof(TiledLightConstants, numTiles) == 8);
static_assert(offsetof(TiledLightConstants, worldToClip) == 16);
static_assert(offsetof(TiledLightConstants, cameraToClip) == 80);
static_assert(offsetof(TiledLightConstants, clipToCamera) == 144);
static_assert(offsetof(TiledLightConstants, uvToLighting) == 208);
static_assert(offsetof(TiledLightConstants, worldToView) == 272);
static_assert(offsetof(TiledLightConstants, cameraPositionWS) == 336);
static_assert(offsetof(TiledLightConstants, cameraForwardWS) == 352);
static_assert(offsetof(TiledLightConstants, diffuseAOControl) == 368);
static_assert(offsetof(TiledLightConstants, globalLightScale) == 376);
static_assert(offsetof(TiledLightConstants, gammaSpaceShadowFilter) == 384);
static_assert(offsetof(TiledLightConstants, normalsEncoding) == 396);
static_assert(offsetof(TiledLightConstants, numPointLights) == 400);
static_assert(offsetof(TiledLightConstants, numDirectionalLights) == 412);
static_assert(offsetof(TiledLightConstants, debugMode) == 416);

namespace {

constexpr uint16_t kOutputTextureFlags = 256;
// Per-light bytes the upload count adds.
constexpr uint64_t kPointUploadBytes = 32;
constexpr uint64_t kSpotUploadBytes = 56;
constexpr uint64_t kTubeUploadBytes = 44;
constexpr uint64_t kDirectionalUploadBytes = 36;

// The programs' byte code: compute descriptions naming their kernel, with
// the constant block at slot 0, the inputs at views 0-12 and the output at
// unordered-access view 0.
constexpr size_t kBindingCount = 15;
// A 32-byte header and one 4-byte entry per binding: 32 + 4 * 15 = 92 bytes.
constexpr size_t kProgramBytes = 32 + 4 * kBindingCount;

// Builds a program at compile time. The array starts zeroed, so bytes that are not written, such
// as the slot of the first and last entries, read as 0.
constexpr std::array<uint8_t, kProgramBytes> MakeProgram(const char* kernel) {
  std::array<uint8_t, kProgramBytes> out{};
  out[0] = 'S';
  out[1] = 'B';
  out[2] = 'C';
  out[3] = '1';
  out[4] = 3;  // compute
  out[7] = kBindingCount;
  // The name is cut at 23 characters and fills bytes 8 to 30 at most, so byte 31 stays zero and
  // the name remains terminated ahead of the entries at 32.
  for (size_t i = 0; kernel[i] != '\0' && i < 23; ++i) out[8 + i] = static_cast<uint8_t>(kernel[i]);
  size_t p = 32;
  out[p] = 0;  // constant buffer 0
  p += 4;
  // Thirteen inputs with the constant buffer before and the output after make the 15 entries of
  // kBindingCount. The inputs take offsets 36 to 87, which leaves the last entry at 88, the final
  // four bytes of the array.
  for (uint8_t slot = 0; slot <= 12; ++slot, p += 4) {
    out[p] = 1;
    out[p + 1] = slot;
  }
  out[p] = 3;  // unordered access 0
  return out;
}

constexpr std::array<uint8_t, kProgramBytes> kTiledLightingProgram = MakeProgram("tiled_lighting");
constexpr std::array<uint8_t, kProgramBytes> kTiledLightingDebugProgram = MakeProgram("tiled_lighting_debug");

// Writes 16 floats row by row: row i starts at out + 4 * i.
void StoreRows(float* out, const oMatrix44& m) {
  for (int i = 0; i < 4; ++i) m.Row(i).Store(out + 4 * i);
}

void Store3(float* out, oVector4 v) {
  out[0] = v.x();
  out[1] = v.y();
  out[2] = v.z();
}

}  // namespace

// Index 0 is the program Render dispatches; every other index answers the debug program. The bytes
// are static, so the caller must not free them.
const uint8_t* TiledLightPass::ProgramCode(uint32_t index, uint32_t* size) {
  *size = static_cast<uint32_t>(kProgramBytes);
  return index == 0 ? kTiledLightingProgram.data() : kTiledLightingDebugProgram.data();
}

// buffers_ is built from device_, which works because device_ is declared before it in the class.
// Without a device the light buffers object still exists, so the Add methods have something to
// forward to, while both programs stay null and Render returns at once.
TiledLightPass::TiledLightPass(oFragmentRenderManager* manager, DeferredLightingRenderer* renderer,
                               DeferredLightingSettings* settings)
    : LightPass(settings),
      manager_(manager),
      renderer_(renderer),
      device_(manager != nullptr ? manager->Device() : nullptr),
      buffers_(new TiledLightBuffers(device_)) {
  if (device_ == nullptr) return;
  for (uint32_t i = 0; i < 2; ++i) {
    uint32_t size = 0;
    const uint8_t* code = ProgramCode(i, &size);
    programs_[i] = device_->CreateComputeShader(code, size);
  }
}

TiledLightPass::~TiledLightPass() {
  ReleaseOutput();
  delete buffers_;
  for (o3dComputeShader*& program : programs_) {
    if (program != nullptr) program->Release();
    program = nullptr;
  }
}

uint64_t TiledLightPass::OwnTargetBytes() const { return output_ != nullptr ? output_->GetGpuSize() : 0; }

// Releases the view and surface before the texture they were made from. Clearing the pointers lets
// Render see that there is no output and makes a second call harmless.
void TiledLightPass::ReleaseOutput() {
  if (outputView_ != nullptr) outputView_->Release();
  if (outputSurface_ != nullptr) outputSurface_->Release();
  if (output_ != nullptr) output_->Release();
  outputView_ = nullptr;
  outputSurface_ = nullptr;
  output_ = nullptr;
}

int32_t TiledLightPass::AddTubeLights(const void* records, uint32_t count) {
  return buffers_->AddTubeLights(records, count);
}

int32_t TiledLightPass::AddSpotLights(const void* records, uint32_t count) {
  return buffers_->AddSpotLights(records, count);
}

int32_t TiledLightPass::AddPointLights(const void* records, uint32_t count) {
  return buffers_->AddPointLights(records, count);
}

// Reads only the camera, the settings and the counts it is given, so the lights must already have
// been gathered.
void TiledLightPass::FillConstants(TiledLightConstants* out, RenderCamera* camera,
                                   const DeferredLightingSettings& settings, uint32_t width, uint32_t height,
                                   uint32_t points, uint32_t spots, uint32_t tubes, uint32_t directional) {
  // Clears the padding and any field not set below, so no stack contents reach the constant
  // buffer.
  std::memset(out, 0, sizeof(*out));
  out->outputDimensions[0] = width;
  out->outputDimensions[1] = height;
  // Rounds up so that a partial tile at the right or bottom edge is still lit: 1920 x 1080 gives
  // 120 x 68 tiles, the last row reaching 8 pixels past the image.
  out->numTiles[0] = (width + kTileSize - 1) / kTileSize;
  out->numTiles[1] = (height + kTileSize - 1) / kTileSize;
  // The matrices below are copied straight from the camera's fields, so a pending change has to be
  // resolved before the first copy.
  if ((camera->dirty &
       (RenderCamera::kDirtyView | RenderCamera::kDirtyProjection | RenderCamera::kDirtyViewProjection)) != 0) {
    camera->UpdateViewProjection();
  }
  StoreRows(out->worldToClip, camera->viewProjection);
  StoreRows(out->cameraToClip, camera->projection);
  StoreRows(out->clipToCamera, camera->projection.Inverse());
  StoreRows(out->uvToLighting, DeferredLightingRenderer::UvToLightingMatrix(*camera));
  StoreRows(out->worldToView, camera->view);
  Store3(out->cameraPositionWS, camera->transform.translation);
  Store3(out->cameraForwardWS, camera->transform.rows[2]);
  out->diffuseAOControl = settings.diffuseAOControl;
  out->specularAOControl = settings.specularAOControl;
  // The first partition's scale stands for the whole frame; with no partitions the scale is
  // neutral.
  out->globalLightScale = settings.partitions.Count() > 0 ? settings.partitions[0].lightScale : 1.0f;
  out->iblModel = static_cast<uint32_t>(settings.iblModel);
  out->gammaSpaceShadowFilter = settings.gammaSpaceShadowFilter != 0 ? 1u : 0u;
  out->shadowFilterMode = static_cast<uint32_t>(settings.directionalShadowFilterMode);
  // Modes above 1 are lowered to 1, so 3 becomes 1 while 0 stays 0.
  out->spotShadowFilterMode =
      static_cast<uint32_t>(settings.spotShadowFilterMode < 1 ? settings.spotShadowFilterMode : 1);
  out->normalsEncoding = static_cast<uint32_t>(settings.normalsEncoding);
  out->numPointLights = points;
  out->numSpotLights = spots;
  out->numTubeLights = tubes;
  out->numDirectionalLights = directional;
  out->debugMode = 0;
}

void TiledLightPass::Render(const LightPassInputs& in) {
  if (device_ == nullptr || in.camera == nullptr || in.target == nullptr) return;
  const DeferredLightingSettings& s = *settings_;
  RenderCamera* camera = in.camera;
  if ((camera->dirty & RenderCamera::kDirtyView) != 0) camera->UpdateView();

  // 1. An output texture of the target's size and format.
  const uint32_t width = in.target->Width() & 0xFFFF, height = in.target->Height() & 0xFFFF;
  const uint32_t format = in.target->Format();
  // The texture is kept from frame to frame while the size holds. If creating it or its surface
  // fails, outputView_ stays null and the readiness test below skips the lighting.
  if (output_ == nullptr || output_->Width() != width || output_->Height() != height) {
    ReleaseOutput();
    output_ = device_->CreateTexture(format, width, height, 1, kOutputTextureFlags);
    if (output_ != nullptr) {
      gpuBytes += output_->GetGpuSize();
      outputRecreated = 1;
      outputSurface_ = output_->GetSurface(0, 0);
      if (outputSurface_ != nullptr) {
        outputView_ = device_->CreateBufferUAV(outputSurface_, format);
      }
    }
  }

  // 2. The compute context.
  o3dComputeContextHolder* holder = device_->GetComputeContextHolder();
  o3dComputeCommandBuffer* work = device_->CreateComputeCommandBuffer();
  // A flag rather than an early return, because the holder and the command buffer may each exist
  // without the other and must still be released at the end.
  const bool ready = holder != nullptr && work != nullptr && work->Context() != nullptr && outputView_ != nullptr &&
                     outputSurface_ != nullptr;
  if (ready) {
    // 3. The frame's lights.
    buffers_->ClearCounts();
    // Without a provider the cleared counts stay at zero for point, spot and tube lights, and the
    // dispatch still runs.
    if (s.lightProvider != nullptr) {
      s.lightProvider->AddPointLights(buffers_, in.scene);
      s.lightProvider->AddSpotLights(buffers_, in.scene);
      s.lightProvider->AddTubeLights(buffers_, in.scene);
    }
    buffers_->UploadDirectionalLights(s.lightProvider, in.scene);
    const uint32_t points = buffers_->Points().count, spots = buffers_->Spots().count;
    const uint32_t tubes = buffers_->Tubes().count, directional = buffers_->Directional().count;
    // Ten point lights, two spots and one directional light add 320 + 112 + 36 = 468 bytes; the
    // constant block adds another 432.
    uploadedBytes += kPointUploadBytes * points + kSpotUploadBytes * spots + kTubeUploadBytes * tubes +
                     kDirectionalUploadBytes * directional;

    // 4. The constant block.
    TiledLightConstants constants;
    FillConstants(&constants, camera, s, width, height, points, spots, tubes, directional);
    o3dConstantBuffer* block = device_->CreateConstantBuffer(&constants, sizeof(constants));
    uploadedBytes += sizeof(constants);

    // 5. Bindings and the dispatch.
    o3dTexture* const inputs[6] = {in.depth,        in.normalGloss, in.albedoFlags,
                                   in.specColourAO, in.ssao,        in.shadowCollect};
    for (uint32_t slot = 0; slot < 6; ++slot) work->SetTextureResource(slot, inputs[slot]);
    work->SetBufferResource(kSlotPointA, buffers_->Points().a, o3dFormat_R32G32B32A32f_In32);
    work->SetBufferResource(kSlotPointB, buffers_->Points().b, o3dFormat_R32G32B32A32f_In32);
    work->SetBufferResource(kSlotSpotA, buffers_->Spots().a, 0);
    work->SetBufferResource(kSlotSpotB, buffers_->Spots().b, 0);
    work->SetBufferResource(kSlotTubeA, buffers_->Tubes().a, 0);
    work->SetBufferResource(kSlotTubeB, buffers_->Tubes().b, 0);
    work->SetBufferResource(kSlotDirectional, buffers_->Directional().a, 0);
    // The output, the constants and the depth input all use number 0 without clashing, because
    // each is bound through a different kind of slot.
    work->SetUnorderedAccess(kSlotOutput, outputView_);
    work->SetShader(programs_[0]);
    work->SetConstantBuffer(kSlotConstants, block);
    // One group per tile, with the same grid size the program reads from its constants.
    work->Dispatch(constants.numTiles[0], constants.numTiles[1], 1);
    // Recording has to be finished before the command buffer is executed, and the constant block
    // is released only after that.
    work->Finish();
    holder->ExecuteComputeCommandBuffers(&work, 1);
    if (block != nullptr) block->Release();

    // 6. The lit image onto the target.
    if (manager_ != nullptr && manager_->quads != nullptr) {
      // Corners from -1 to 1 with texture coordinates from 0 to 1 cover the whole target with the
      // whole output texture.
      manager_->quads->BlitDefaultUV(oVector4(-1.0f, -1.0f, 0.0f, 0.0f), oVector4(1.0f, 1.0f, 0.0f, 0.0f),
                                     oVector4(0.0f, 0.0f, 0.0f, 0.0f), oVector4(1.0f, 1.0f, 0.0f, 0.0f), output_);
    }

    // 7. Image-based lighting as the volume pass draws it.
    if (s.iblEnabled != 0 && renderer_ != nullptr && in.context != nullptr) {
      // The view constants and input textures have to be set before the image-based lighting draws
      // that use them.
      renderer_->SetViewConstants(camera, in.depth, in.normalGloss, in.albedoFlags, in.specColourAO, in.ssao,
                                  in.shadowCollect, s.iblModel, s.specularModel, s.normalsEncoding);
      DrawImageBasedLighting(renderer_, manager_, in);
    }
    // 8.
    if (in.context != nullptr) {
      // Puts the viewport back to the full frame size for whatever is drawn next, whether or not
      // image-based lighting ran.
      const o3dViewport full{0, 0, in.width, in.height, 0.0f, 1.0f};
      in.context->SetViewport(&full);
    }
  }
  if (work != nullptr) work->Release();
  if (holder != nullptr) holder->Release();
}
