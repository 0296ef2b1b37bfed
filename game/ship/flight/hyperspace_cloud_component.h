// HyperspaceCloudComponent: the short-lived cloud a ship leaves where its
// frame shift drive takes it away or brings it in (IHyperspaceCloud). The
// cloud names itself a high-energy or a low-energy cloud (a property of its
// template), keeps the handle of its source (the object whose wake it
// reports), the tints of its effect and trails, and one trail per recorded
// departure transform: a fading line that streams forward from the
// departure point, N + 1 vertices along P + F x length x (j / N)^2 with the
// first and last five faded in steps of 0.1. Its object is killed once its
// lifetime has run out.
//
// Settings record (HyperspaceCloudData, 24 bytes): the cloud's item name
// (text slot at 0; empty: no item), HighEnergy and SensorVisible (u16 at 4
// and 6), Lifetime (f32 at 8, seconds), TrailLength (f32 at 12, metres),
// TrailSegments (u32 at 16) and TrailVisualLifetime (f32 at 20, seconds).
// A cloud with SensorVisible set has an entry of kind 3 in the scene's
// index (ILooseOctree) while it is active, so that sensors see it.
// A record of more than 4096 segments keeps readiness phase 1 waiting with
// the reason; a cloud of 0 segments draws no line trail. A shorter block
// counts as all zero (reported once).
//
// Pass: the lifetime on GamePhaseHubC, from activation; a named item that
// is found holds it until the item's data is there, otherwise it runs at
// once. The
// line trails are built when the trails come on (OnSecondaryOn), at the
// departures' places in the world then, and dropped when they go off.
// Departures (and the tints and source) are set before activation; a
// departure added later gets no trail. Pool block 32. Game thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/hyperspace_cloud.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/maths/matrix.h"
#include "src/core/memory/ptr32.h"

struct HyperspaceCloudData {
  Ptr32<const char> cloudItem;
  uint16_t highEnergy;
  uint16_t sensorVisible;
  float lifetime;
  float trailLength;
  uint32_t trailSegments;
  float trailVisualLifetime;
};
static_assert(sizeof(HyperspaceCloudData) == 24);

namespace flight {

// One vertex of a line trail: its position, the offset from the departure
// point (the second attribute) and its colour.
struct CloudTrailVertex {
  oVector4 position;
  oVector4 offset;
  oVector4 colour;
};

}  // namespace flight

class OctreeSceneItem;

class HyperspaceCloudComponent final : public ComponentBase, public IHyperspaceCloud {
 public:
  static constexpr const char* kClassName = "HyperspaceCloudComponent";
  static constexpr uint32_t kClassKey = 0xF6034223u;
  static constexpr uint32_t kPoolElements = 32;
  static constexpr uint32_t kMaxTrailSegments = 4096;
  // The kind the cloud's entry in the scene's index carries.
  static constexpr uint32_t kOctreeKind = 3;
  static constexpr const char* kHighEnergyName = "$HyperspaceDepartCloudHighEnergy_name;";
  static constexpr const char* kLowEnergyName = "$HyperspaceDepartCloudLowEnergy_name;";

  // One recorded departure: its transform (relative to the cloud) and its
  // line trail.
  struct CloudTrail {
    oMatrix44 departure = oMatrix44::Identity();
    std::vector<flight::CloudTrailVertex> line;
  };

  HyperspaceCloudComponent(GameObject* owner, const void* data);
  ~HyperspaceCloudComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnAttached() override;
  bool ReadinessPhase1(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;
  void OnSecondaryOn() override;
  void OnSecondaryOff() override;

  // IHyperspaceCloud.
  bool IsHidden() const override { return false; }
  IHyperspaceWake* GetWake() const override;
  GameObjectHandle GetLinkedHandle() const override { return source_; }
  void SetLinkedHandle(const GameObjectHandle& handle) override { source_ = handle; }
  void SetCloudTint(const oVector4& tint) override { cloudTint_ = tint; }
  void SetTrailTint(const oVector4& tint) override { trailTint_ = tint; }
  void AddDeparture(const oMatrix44& transform) override;
  oStringA GetDisplayName() const override;
  // A property of the template: read from the record, attached or not.
  bool IsHighEnergy() const override;

  // The vertices of a line trail from the point p along the forward axis f
  // (segments + 1 of them; none for 0 segments).
  static std::vector<flight::CloudTrailVertex> BuildTrailLine(const oVector4& p, const oVector4& f, float length,
                                                              uint32_t segments);

  bool UpdateLifetime(float dt);

  const HyperspaceCloudData& Settings() const { return settings_; }
  const oVector4& CloudTint() const { return cloudTint_; }
  const oVector4& TrailTint() const { return trailTint_; }
  const std::vector<CloudTrail>& Departures() const { return departures_; }
  float RemainingLifetime() const { return remaining_; }
  const OctreeSceneItem* OctreeItem() const { return octreeItem_; }

  static std::atomic<bool> gShortSettingsReported;

 private:
  // The item's data is there, or there is no item to wait for.
  bool ItemReady() const;

  UpdateSlot lifetimeSlot_;
  HyperspaceCloudData settings_{};
  ItemHandle item_;
  bool itemNamed_ = false;
  float remaining_ = 0.0f;
  GameObjectHandle source_;
  oVector4 cloudTint_ = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  oVector4 trailTint_ = oVector4(1.0f, 1.0f, 1.0f, 1.0f);
  std::vector<CloudTrail> departures_;
  OctreeSceneItem* octreeItem_ = nullptr;
  bool lifetimeSubscribed_ = false;

  static const UpdatePass<HyperspaceCloudComponent, &HyperspaceCloudComponent::lifetimeSlot_, float,
                          &HyperspaceCloudComponent::UpdateLifetime>
      kLifetimePass;
};
