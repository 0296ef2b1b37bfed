/*
 * Binds one generator to its services and passes the stored vectors, parameter entry 1 and the
 * sizes on to it. The setters only copy values, so they have to run before the Generate or render
 * call that is meant to use them. Without a generator, Generate does nothing and the render calls
 * return false.
 */
#include "galaxy/bodytextures/astro_texture_job.h"

#include <cstring>

#include "src/core/o3d/o3d_surface.h"

AstroTextureJob::AstroTextureJob(AstroTextureGenerator* generator, const BodyTextureParams& params,
                                 IGraphicsManager* graphicsManager, IBodyTextureItems* items,
                                 IGeneratorEffectCache* effectCache, bool ownsGenerator)
    : generator_(generator), ownsGenerator_(ownsGenerator), params_(params), graphics_(graphicsManager), items_(items) {
  if (generator_ != nullptr) {
    generator_->SetGraphicsManager(graphics_);
    generator_->SetItemDatabase(items_);
    generator_->SetEffectCache(effectCache);
  }
}

void AstroTextureJob::ReleaseGenerator() {
  // A borrowed generator is left alone, its GPU resources included. The null test lets the
  // destructor call this again after an explicit release.
  if (!ownsGenerator_ || generator_ == nullptr) return;
  generator_->ReleaseGpuResources();
  delete generator_;
  generator_ = nullptr;
}

void AstroTextureJob::SetBodyVector(const float v[4]) { std::memcpy(body_, v, sizeof(body_)); }
void AstroTextureJob::SetSizeVector(const float v[4]) { std::memcpy(size_, v, sizeof(size_)); }

void AstroTextureJob::Generate(const float extra[4]) {
  if (generator_ != nullptr) generator_->Generate(body_, params_.entries[1], extra, targetWidth_, targetHeight_);
}

bool AstroTextureJob::RenderToSurface(const float extra[4], o3dSurface* surface, o3dSurface* target2,
                                      o3dSurface* target3, int32_t x, int32_t y, int32_t width, int32_t height,
                                      uint32_t selector, uint32_t last) {
  if (generator_ == nullptr || surface == nullptr) return false;
  // The low 16 bits of each dimension are used, so the full size handed on is at most 65535 each
  // way.
  const int32_t fullWidth = static_cast<int32_t>(surface->Width() & 0xFFFFu);
  const int32_t fullHeight = static_cast<int32_t>(surface->Height() & 0xFFFFu);
  return generator_->RenderTileMultiTarget(body_, params_.entries[1], extra, surface, target2, target3, x, y, width,
                                           height, fullWidth, fullHeight, size_[0], selector, last);
}

bool AstroTextureJob::RenderToTexture(o3dTexture* texture, uint32_t pass) {
  return generator_ != nullptr && generator_->RenderTexture(texture, pass);
}
