// AstroTextureGenerator: the abstract body texture generator, a destructor
// and 18 operations in a fixed slot order, shared by the body-class
// generators and the noise-graph generator. Callers hand it its environment
// (slots 5-7), prepare it until it is ready (slots 1, 2) and render tiles or
// whole textures (slots 3, 4, 10, 11) or, for the noise graph, generate its
// targets (slot 12) and read them (slots 14-16).
//
// Device thread; one caller at a time per generator.
#pragma once

#include <cstdint>

struct BodyTextureParams;
class IBodyTextureItems;
class IGeneratorEffectCache;
class IGraphicsManager;
class o3dSurface;
class o3dTexture;

class AstroTextureGenerator {
 public:
  // Output kinds.
  enum : uint32_t { kHeight = 0, kColour = 1, kEmissive = 2, kFlow = 3, kHotspots = 4 };

  // The body-class generator whose class key has the DJB2 hash of
  // `className` (case-sensitive; no string comparison follows the hash),
  // made with a copy of `params` (zeros when null) and `seed`; null for an
  // empty or unknown name or when memory runs out.
  static AstroTextureGenerator* Create(const char* className, const BodyTextureParams* params, uint32_t seed);
  // Create, and for a name that gives nothing the class "MissedNoise".
  static AstroTextureGenerator* GetOrFallback(const char* className, const BodyTextureParams* params, uint32_t seed);

  virtual ~AstroTextureGenerator() = default;  // 0
  virtual bool IsReady() = 0;                  // 1
  virtual void Prepare() = 0;                  // 2
  virtual bool RenderTile(const float camera[4], const float sphereScale[4], const float third[4], o3dSurface* target,
                          int32_t x, int32_t y, int32_t width, int32_t height, int32_t fullWidth, int32_t fullHeight,
                          float frequencyLimit, uint32_t pass, uint32_t last) = 0;  // 3
  virtual bool RenderTileMultiTarget(const float camera[4], const float sphereScale[4], const float third[4],
                                     o3dSurface* target0, o3dSurface* target1, o3dSurface* target2, int32_t x,
                                     int32_t y, int32_t width, int32_t height, int32_t fullWidth, int32_t fullHeight,
                                     float frequencyLimit, uint32_t pass, uint32_t last) = 0;  // 4
  virtual void SetGraphicsManager(IGraphicsManager* graphicsManager) = 0;                      // 5
  virtual void SetItemDatabase(IBodyTextureItems* items) = 0;                                  // 6
  virtual void SetEffectCache(IGeneratorEffectCache* cache) = 0;                               // 7
  virtual void SetOutputSize(uint32_t size) = 0;                                               // 8
  virtual uint32_t GetOutputSize() = 0;                                                        // 9
  virtual bool RenderTexture(o3dTexture* texture, uint32_t pass) = 0;                          // 10
  virtual bool RenderTextureWithCamera(const float camera[4], const float sphereScale[4], const float third[4],
                                       o3dTexture* texture, uint32_t pass, float frequencyLimit) = 0;  // 11
  virtual void Generate(const float generation[4], const float parameters[4], const float extra[4], uint32_t width,
                        uint32_t height) = 0;   // 12
  virtual bool HasOutput(uint32_t kind) = 0;    // 13
  virtual o3dTexture* GetHeightTarget() = 0;    // 14
  virtual o3dTexture* GetColourTarget() = 0;    // 15
  virtual o3dTexture* GetEmissiveTarget() = 0;  // 16
  virtual void ReleaseGpuResources() = 0;       // 17
  virtual int32_t GetKind() = 0;                // 18
};
