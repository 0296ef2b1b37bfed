// UIMenuBackgroundDraw: the UI's companion that draws the menu background.
// Its picture is the texture published under the "MenuBackground" movie's
// name in the UI's named resources (the movie's render texture; none while
// nothing is published). It draws the picture over the whole target in two
// layers, each scrolled by one pair of texture offsets: the first layer
// opaque, the second laid over it by the picture's alpha (the picture is a
// UI target and holds premultiplied colour). A scrolled
// layer wraps: the texel at (u, v) of the picture lands on the target's
// top-left corner and the picture repeats past its edges, drawn as up to
// four quads that each sample inside the picture, so any sampler's
// addressing shows the same image.
//
// The UI component makes it with its movie manager and destroys it before
// the manager; every frame it hands it to the graphics manager with the
// background scroll's current offsets, and the UI render node draws it in
// its own pass.
//
// Threads: the picture arrives from the named resources' thread (under
// the lock); the offsets are set (the graphics manager's submission) and
// the draw runs (the render node's pass) on the RunLoop thread.
// Bad input: offsets outside [0, 1) are wrapped into it; non-finite ones
// count as 0.
#pragma once

#include <cstdint>
#include <mutex>

#include "engine/ui/ui_interface_node.h"
#include "src/core/text/symbol.h"

class QuadRenderer;
class UINamedResourceRegistry;
class o3dBlendState;
class o3dDevice;
class o3dTexture;

// The blend state that lays a picture holding premultiplied colour (as the
// UI's movie targets do) over the target by the picture's own alpha:
// colour and alpha alike are source + target x (1 - source alpha). The
// device's shared state object.
o3dBlendState* UIPremultipliedOverBlend(o3dDevice* device);

class UIMenuBackgroundDraw final : public UIInterfaceListener {
 public:
  static constexpr const char* kPictureName = "MenuBackground";
  static constexpr uint32_t kLayers = 2;
  static constexpr uint32_t kMaxQuadsPerLayer = 4;

  // One quad of a layer: its edges in clip space (x right, y up: top above
  // bottom) and the picture coordinates at its top-left and bottom-right
  // corners.
  struct Quad {
    float left, top, right, bottom;
    float u0, v0, u1, v1;
  };

  // Listens for the picture in `registry` (null: no picture ever).
  explicit UIMenuBackgroundDraw(UINamedResourceRegistry* registry);
  ~UIMenuBackgroundDraw() override;
  UIMenuBackgroundDraw(const UIMenuBackgroundDraw&) = delete;
  UIMenuBackgroundDraw& operator=(const UIMenuBackgroundDraw&) = delete;

  // The offset input: {u, v} of the first layer, then of the second.
  void SetOffsets(const float offsets[4]);
  const float* Offsets() const { return offsets_; }

  // The picture's texture, with a reference (null: none).
  o3dTexture* AcquirePicture() const;
  void OnTexture(o3dTexture* texture) override;

  // The quads of a layer scrolled by (u, v) (each in [0, 1)): one, two or
  // four, row by row from the top-left; their count.
  static uint32_t LayerQuads(float u, float v, Quad out[kMaxQuadsPerLayer]);

  // Draws both layers into the current target of the calling thread's
  // context through the renderer's quads (the device makes the second
  // layer's blend state); the quads drawn (0 without a picture, quads, a
  // quad effect or a context).
  uint32_t Draw(o3dDevice* device, QuadRenderer* quads);

 private:
  UINamedResourceRegistry* registry_;
  oSymbol name_;
  mutable std::mutex lock_;
  o3dTexture* picture_ = nullptr;
  float offsets_[4] = {0, 0, 0, 0};
};
