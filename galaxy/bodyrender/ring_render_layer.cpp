/*
 * Keeps one miniature ring instance for a ring or belt body, sized in multiples of its planet's
 * radius. While the layer is subscribed, the view pass drives it: a visible layer without an
 * instance builds one through the ring renderer, and a later pass generates the texture and hands
 * it over. The built flag in the base layer records that an instance exists; Teardown drops
 * instance and texture together and clears it, so that a later pass can build again.
 */
#include "galaxy/bodyrender/ring_render_layer.h"

#include "engine/objects/component_base.h"
#include "galaxy/bodyrender/atmosphere_ring_instances.h"
#include "galaxy/bodyrender/ring_render_object.h"
#include "galaxy/bodyrender/ring_texture.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/game_services.h"
#include "src/core/o3d/o3d_texture.h"

// Subscribing, rebinding and unsubscribing all pass this same object, so they refer to the same
// slot and handler.
const UpdatePass<RingRenderLayer, &RingRenderLayer::viewSlot_, float, &RingRenderLayer::UpdateView>
    RingRenderLayer::kViewPass;

namespace {
// The kind check is what makes the downcast valid. Any other body gives null, and such a layer
// never builds an instance.
RingBody* RingLayerBody(SystemBody* body) {
  if (body == nullptr || (body->Kind() != kBodyRing && body->Kind() != kBodyBelt)) return nullptr;
  return static_cast<RingBody*>(body);
}
}  // namespace

RingLayerBand RingLayerBandFor(uint32_t n, uint32_t k) {
  const float step = 1.5f / static_cast<float>(n);
  const float rank = static_cast<float>(k);
  return {(rank + 1.0f - 0.85f) * step + 1.25f, (rank + 1.0f) * step + 1.25f};
}

RingRenderLayer::RingRenderLayer(ComponentBase* owner, SystemBody* body, const BodyLayerLocation& location)
    : BodyRenderLayer(owner, body, location), ring_(RingLayerBody(body)) {
  BindRenderSlot(viewSlot_, InterfaceIdFor<ObjectViewAdvanceHub>(), owner);
  BindRenderSlot(submissionSlot_, InterfaceIdFor<RenderViewSubmissionHub>(), owner);
  if (owner != nullptr) {
    renderer_ = owner->LookupInterface<IRingRenderer>();
    items_ = owner->LookupInterface<IItemLookup>();
  }
  if (ring_ != nullptr && ring_->Parent() != nullptr) radius_ = ring_->Parent()->GetRadius();
  MarkConstructed();
}

RingRenderLayer::~RingRenderLayer() {
  MarkDestroyed();
  // The subscription ends before the instance goes, so the view pass cannot reach a layer that is
  // half torn down.
  UnsubscribeRenderSlot(viewSlot_, kViewPass);
  DropInstance();
}

void RingRenderLayer::DropInstance() {
  if (instance_ != nullptr) {
    instance_->Release();
    delete instance_;
    instance_ = nullptr;
  }
  if (texture_ != nullptr) {
    texture_->Release();
    texture_ = nullptr;
  }
}

// With a null owner the renderer and item lookup found earlier stay, but the view slot is rebound
// all the same.
void RingRenderLayer::Attach(ComponentBase* hubOwner) {
  if (hubOwner != nullptr) {
    renderer_ = hubOwner->LookupInterface<IRingRenderer>();
    items_ = hubOwner->LookupInterface<IItemLookup>();
  }
  RebindRenderSlot(viewSlot_, InterfaceIdFor<ObjectViewAdvanceHub>(), kViewPass, hubOwner);
}

void RingRenderLayer::Subscribe() { render_slots::SubscribeInHub(viewSlot_, kViewPass); }

void RingRenderLayer::Unsubscribe() { UnsubscribeRenderSlot(viewSlot_, kViewPass); }

// The planet's visible flag decides for its rings; a ring without a parent goes by its own.
bool RingRenderLayer::BodyDrawn() const {
  if (ring_ == nullptr) return false;
  const SystemBody* planet = ring_->Parent() != nullptr ? ring_->Parent() : ring_;
  return (planet->Flags() & SystemBody::kVisible) != 0;
}

// Having nothing to do counts as success: a body that is not drawn, or a layer already built,
// answers true.
bool RingRenderLayer::Build() {
  if (!BodyDrawn() || (Flags() & body_render_flags::kBuilt) != 0) return true;
  return BuildRing();
}

bool RingRenderLayer::Teardown() {
  if ((Flags() & body_render_flags::kBuilt) != 0) {
    DropInstance();
    ClearFlags(body_render_flags::kBuilt);
  }
  return (Flags() & body_render_flags::kBuilt) == 0;
}

bool RingRenderLayer::BuildRing() {
  if (ring_ == nullptr || renderer_ == nullptr) return false;
  uint32_t rings = 0, inside = 0;
  if (const SystemBody* planet = ring_->Parent()) {
    for (uint32_t i = 0; i < planet->Children().Count(); ++i) {
      const SystemBody* child = planet->Children()[i];
      if (child->Kind() != kBodyRing && child->Kind() != kBodyBelt) continue;
      ++rings;
      if (child != ring_ && static_cast<const RingBody*>(child)->innerRadius < ring_->innerRadius) ++inside;
    }
  }
  // The count includes this ring when it is among the planet's children, and the added 1 keeps n
  // above 0 without a parent. A planet's only ring gets n = 2, k = 0: 1.3625 to 2 radii.
  const RingLayerBand band = RingLayerBandFor(1 + rings, inside);
  const float r = static_cast<float>(radius_);
  RingInstance* instance = renderer_->CreateRingInstance(band.inner * r, band.outer * r, r);
  if (instance == nullptr) return false;
  // The old instance is dropped only once the new one exists, so a failed creation leaves it in
  // place.
  DropInstance();
  instance_ = instance;
  instance_->ownerValue = 1.0f;
  instance_->SetFrame(Transform());
  instance_->miniature = 1;
  const SystemBody* planet = ring_->Parent();
  instance_->bodyId = planet != nullptr ? static_cast<uint32_t>(planet->Address().Value() >> 55) : 0u;
  instance_->ringType = ring_->classBlock[0] % 6u;
  instance_->SetSizeFade(0);
  ringTextureItem_ = items_ != nullptr ? items_->FindItemByName(kRingTextureItem) : nullptr;
  SetFlags(body_render_flags::kBuilt);
  return true;
}

// When generation fails the instance stays without a texture, and the next visible pass tries
// again.
void RingRenderLayer::EnsureRingTexture() {
  if (instance_ == nullptr || instance_->Texture() != nullptr || ring_ == nullptr || renderer_ == nullptr) return;
  RingRow row;
  o3dTexture* texture = RingTexture::Generate(ring_->generatedBands, renderer_->Device(), nullptr, 0, &row);
  if (texture == nullptr) return;
  if (texture_ != nullptr) texture_->Release();
  texture_ = texture;
  instance_->SetTexture(texture_);
}

bool RingRenderLayer::UpdateView(float) {
  if (!IsVisible()) return false;
  // This runs before the build, so an instance made in this pass gets its texture in the next one.
  EnsureRingTexture();
  if ((Flags() & body_render_flags::kBuilt) == 0) BuildRing();
  return false;
}

// Without an instance nothing is lost, since BuildRing sets the current transform itself.
void RingRenderLayer::ApplyTransform() {
  if (instance_ != nullptr) instance_->SetFrame(Transform());
}
