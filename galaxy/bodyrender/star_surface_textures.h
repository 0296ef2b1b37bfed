// A star's surface texture: the star visual keeps the first surface and
// the first glow texture it is offered (one reference each) and ignores
// later ones; its texture builder makes the surface texture once, a
// 1024 x 512 "B8G8R8A8un_In8" target of one level the star's generator
// renders into (mode 3), and hands it over once the generator has drawn it.
// A planet's builder has no slots to fill and never makes the texture.
//
// Threads: the owner's frame update.
#pragma once

#include <cstdint>

class AstroTextureGenerator;
class o3dDevice;
class o3dTexture;

class StarTextureSlots {
 public:
  StarTextureSlots() = default;
  ~StarTextureSlots();
  StarTextureSlots(const StarTextureSlots&) = delete;
  StarTextureSlots& operator=(const StarTextureSlots&) = delete;

  void SetSurfaceTexture(o3dTexture* texture) { Keep(surface_, texture); }
  void SetGlowTexture(o3dTexture* texture) { Keep(glow_, texture); }
  o3dTexture* Surface() const { return surface_; }
  o3dTexture* Glow() const { return glow_; }

 private:
  static void Keep(o3dTexture*& slot, o3dTexture* texture);

  o3dTexture* surface_ = nullptr;
  o3dTexture* glow_ = nullptr;
};

class StarSurfaceTextureStep {
 public:
  static constexpr uint32_t kWidth = 1024;
  static constexpr uint32_t kHeight = 512;
  static constexpr uint32_t kRenderMode = 3;

  StarSurfaceTextureStep() = default;
  ~StarSurfaceTextureStep();
  StarSurfaceTextureStep(const StarSurfaceTextureStep&) = delete;
  StarSurfaceTextureStep& operator=(const StarSurfaceTextureStep&) = delete;

  // Nothing without a generator, a device or slots to fill, or once made;
  // otherwise the texture is created once and the generator asked to draw
  // it each frame until it has. True once the texture is handed over.
  bool Step(AstroTextureGenerator* generator, o3dDevice* device, StarTextureSlots* slots);

  bool Made() const { return made_; }
  o3dTexture* Texture() const { return texture_; }

 private:
  o3dTexture* texture_ = nullptr;
  bool made_ = false;
};
