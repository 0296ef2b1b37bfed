// AstroTextureJob: the handle through which body rendering and the planet
// editor run one astro texture generator. It hands the generator its
// graphics manager, item database and effect cache at construction, holds
// the generation parameters, the body vector (the camera vector of the
// render operations), the size vector (its first component is the
// frequency limit of the tile render) and the target size, and forwards
// the operations its callers need. With `ownsGenerator` set,
// ReleaseGenerator finishes the generator's GPU work and deletes it.
//
// Threads: the device thread, one caller at a time. A job without a
// generator renders nothing and answers false.
#pragma once

#include <cstdint>

#include "galaxy/bodytextures/astro_texture_generator.h"
#include "galaxy/bodytextures/body_texture_params.h"

class AstroTextureJob {
 public:
  AstroTextureJob(AstroTextureGenerator* generator, const BodyTextureParams& params, IGraphicsManager* graphicsManager,
                  IBodyTextureItems* items, IGeneratorEffectCache* effectCache, bool ownsGenerator);
  // Releases an owned generator.
  ~AstroTextureJob() { ReleaseGenerator(); }
  AstroTextureJob(const AstroTextureJob&) = delete;
  AstroTextureJob& operator=(const AstroTextureJob&) = delete;

  // An owned generator: ReleaseGpuResources, then deleted and forgotten;
  // otherwise nothing.
  void ReleaseGenerator();

  void SetBodyVector(const float v[4]);
  void SetSizeVector(const float v[4]);
  void SetTargetSize(uint32_t width, uint32_t height) {
    targetWidth_ = width;
    targetHeight_ = height;
  }

  // Generate(body vector, parameter entry 1, extra, target width, target height).
  void Generate(const float extra[4]);
  // The tile render into up to three targets over the first target's own
  // size, with the size vector's first component as the frequency limit.
  bool RenderToSurface(const float extra[4], o3dSurface* surface, o3dSurface* target2, o3dSurface* target3, int32_t x,
                       int32_t y, int32_t width, int32_t height, uint32_t selector, uint32_t last);
  bool RenderToTexture(o3dTexture* texture, uint32_t pass);
  o3dTexture* GetHeightTarget() const { return generator_ != nullptr ? generator_->GetHeightTarget() : nullptr; }
  o3dTexture* GetColourTarget() const { return generator_ != nullptr ? generator_->GetColourTarget() : nullptr; }
  o3dTexture* GetEmissiveTarget() const { return generator_ != nullptr ? generator_->GetEmissiveTarget() : nullptr; }

  // Inspection.
  AstroTextureGenerator* Generator() const { return generator_; }
  uint32_t TargetWidth() const { return targetWidth_; }
  uint32_t TargetHeight() const { return targetHeight_; }
  const float* BodyVector() const { return body_; }
  const float* SizeVector() const { return size_; }
  const BodyTextureParams& Params() const { return params_; }

 private:
  AstroTextureGenerator* generator_;
  bool ownsGenerator_;
  uint32_t targetWidth_ = 0;
  uint32_t targetHeight_ = 0;
  float body_[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float size_[4] = {1024.0f, 0.0f, 0.0f, 0.0f};
  BodyTextureParams params_;
  IGraphicsManager* graphics_;
  IBodyTextureItems* items_;
};
