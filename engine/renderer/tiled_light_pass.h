// TiledLightPass: the light pass that shades every local and directional
// light of the frame in one compute dispatch over 16 x 16 pixel tiles. The
// provider's lights go into the TiledLightBuffers, the frame's constants
// into a 432-byte constant block; the compute program writes the lit image
// into an output texture of the target's size and format, which is then
// copied onto the target, and the image-based lighting of the volume pass
// follows. Shadowed spot lights are not handled here.
//
// Threads: Render runs on the thread recording the lighting node with the
// device's immediate context free for the compute work. Bad input: a
// missing compute context, output view or surface skips the frame's tiled
// lighting; a failed light buffer leaves that kind empty for the frame.
#pragma once

#include <cstdint>

#include "engine/renderer/light_pass.h"
#include "src/core/maths/matrix.h"

class TiledLightBuffers;
class o3dBufferUAV;
class o3dComputeShader;

// The compute program's constant block, byte for byte.
struct TiledLightConstants {
  uint32_t outputDimensions[2];
  uint32_t numTiles[2];
  float worldToClip[16];
  float cameraToClip[16];
  float clipToCamera[16];
  float uvToLighting[16];
  float worldToView[16];
  float cameraPositionWS[3];
  float padding0;
  float cameraForwardWS[3];
  float padding2;
  float diffuseAOControl;
  float specularAOControl;
  float globalLightScale;
  uint32_t iblModel;
  uint32_t gammaSpaceShadowFilter;
  uint32_t shadowFilterMode;
  uint32_t spotShadowFilterMode;
  uint32_t normalsEncoding;
  uint32_t numPointLights;
  uint32_t numSpotLights;
  uint32_t numTubeLights;
  uint32_t numDirectionalLights;
  uint32_t debugMode;
  uint32_t padding1[3];
};
static_assert(sizeof(TiledLightConstants) == 432);

class TiledLightPass final : public LightPass {
 public:
  static constexpr uint32_t kTileSize = 16;
  // Shader bindings.
  enum : uint32_t {
    kSlotDepth = 0,
    kSlotNormalGloss = 1,
    kSlotAlbedoFlags = 2,
    kSlotSpecColourAO = 3,
    kSlotAmbientOcclusion = 4,
    kSlotShadow = 5,
    kSlotPointA = 6,
    kSlotPointB = 7,
    kSlotSpotA = 8,
    kSlotSpotB = 9,
    kSlotTubeA = 10,
    kSlotTubeB = 11,
    kSlotDirectional = 12,
    kSlotOutput = 0,
    kSlotConstants = 0,
  };

  TiledLightPass(oFragmentRenderManager* manager, DeferredLightingRenderer* renderer,
                 DeferredLightingSettings* settings);
  ~TiledLightPass() override;

  void Render(const LightPassInputs& in) override;

  // The sink forwards to the light buffers.
  int32_t AddTubeLights(const void* records, uint32_t count) override;
  void AddShadowedSpotLights(SpotLightParamObject* const*, uint32_t) override {}
  int32_t AddSpotLights(const void* records, uint32_t count) override;
  int32_t AddPointLights(const void* records, uint32_t count) override;

  // The constant block of a frame (pure but for the camera's lazy matrices).
  static void FillConstants(TiledLightConstants* out, RenderCamera* camera, const DeferredLightingSettings& settings,
                            uint32_t width, uint32_t height, uint32_t points, uint32_t spots, uint32_t tubes,
                            uint32_t directional);
  // The built-in programs: their byte code and size (index 0 or 1).
  static const uint8_t* ProgramCode(uint32_t index, uint32_t* size);

  TiledLightBuffers* Buffers() const { return buffers_; }
  o3dTexture* OutputTexture() const { return output_; }
  uint64_t OwnTargetBytes() const override;
  bool TakeTargetsRecreated() override {
    const bool recreated = outputRecreated != 0;
    outputRecreated = 0;
    return recreated;
  }
  // Set when a frame made a new output texture (the pipeline clears it).
  uint8_t outputRecreated = 0;

 private:
  void ReleaseOutput();

  oFragmentRenderManager* manager_;
  DeferredLightingRenderer* renderer_;
  o3dDevice* device_;
  o3dTexture* output_ = nullptr;
  o3dSurface* outputSurface_ = nullptr;
  o3dBufferUAV* outputView_ = nullptr;
  TiledLightBuffers* buffers_;
  o3dComputeShader* programs_[2] = {};
};
