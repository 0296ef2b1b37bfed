// RingRenderLayer: a planet's ring (body kinds 3 and 4) drawn in a named
// view of the system map. It draws no cells, dust or particles: only a ring
// instance whose band is placed by the ring's rank among its planet's
// rings (not by its true radii, which would be lost against the planet at
// map scale), textured once from the ring's bands, at the layer's
// transform.
//
// With n = 1 + the number of the planet's rings and k the number of the
// other rings whose inner radius is smaller, the band runs from
// ((k + 0.15) x 1.5 / n + 1.25) R to ((k + 1) x 1.5 / n + 1.25) R, R the
// planet's radius: one ring 1.3625 R to 2.0 R; of two, the inner 1.325 R
// to 1.75 R and the outer 1.825 R to 2.25 R.
//
// Slots: A the view update (UpdateView), B the view submission. Ring
// instances and the device come from the IRingRenderer of the owner's
// chain; the item "RingTexture" from its IItemLookup (none without one).
//
// Threads: the scene's event lists, one pass at a time per layer.
#pragma once

#include <memory>

#include "galaxy/bodyrender/body_render_object.h"
#include "galaxy/bodyrender/render_event_lists.h"

class IItemLookup;
class IRingRenderer;
class RingBody;
class RingInstance;
class o3dTexture;

// The layer band of a ring: inner and outer radius in units of the
// planet's radius.
struct RingLayerBand {
  float inner;
  float outer;
};
// n counts the planet's rings plus one, k the rings inside this one.
RingLayerBand RingLayerBandFor(uint32_t n, uint32_t k);

class RingRenderLayer final : public BodyRenderLayer {
 public:
  RingRenderLayer(ComponentBase* owner, SystemBody* body, const BodyLayerLocation& location);
  // Drops the ring instance and the texture.
  ~RingRenderLayer() override;

  bool IsVisualReady() const override { return true; }
  void Attach(ComponentBase* hubOwner) override;
  void Subscribe() override;
  void Unsubscribe() override;
  // True while the body is not drawn or once Built; else BuildRing.
  bool Build() override;
  // Releases and deletes the ring instance; clears Built.
  bool Teardown() override;

  static constexpr const char* kRingTextureItem = "RingTexture";

  // The ring instance for the layer's band, at the layer's transform, and
  // the "RingTexture" item looked up; Built. False (tried again later)
  // when the renderer makes none.
  bool BuildRing();
  // Once the instance exists without a texture: the texture generated from
  // the ring's bands and handed to it (a failure is tried again later).
  void EnsureRingTexture();
  // While the layer is shown: the texture ensured and the ring built.
  bool UpdateView(float frameTime);

  RingInstance* Instance() const { return instance_; }
  o3dTexture* Texture() const { return texture_; }
  double PlanetRadius() const { return radius_; }
  // The "RingTexture" item found at the last build (null: none).
  const void* RingTextureItem() const { return ringTextureItem_; }

 protected:
  void BuildVisual() override {}
  void DestroyVisual() override {}
  void ApplyTransform() override;

 private:
  bool BodyDrawn() const;
  void DropInstance();

  UpdateSlot viewSlot_;
  UpdateSlot submissionSlot_;
  static const UpdatePass<RingRenderLayer, &RingRenderLayer::viewSlot_, float, &RingRenderLayer::UpdateView> kViewPass;

  RingBody* ring_;
  IRingRenderer* renderer_ = nullptr;
  IItemLookup* items_ = nullptr;
  const void* ringTextureItem_ = nullptr;
  double radius_ = 0.0;
  RingInstance* instance_ = nullptr;
  o3dTexture* texture_ = nullptr;
};
