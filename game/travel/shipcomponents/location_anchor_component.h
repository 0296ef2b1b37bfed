// LocationAnchorComponent (key 0xDE85B935): IAnchor from its prototype
// data (capture radius, exclusion radius, priority, hard flag: f32, f32,
// f32, i32), which the location's administration uses to choose frames of
// reference and to keep points out of the exclusion sphere. It signs its
// object in with the location's anchor registry when attached and out when
// killed. Data shorter than its 16 bytes reads as zeros (logged once).
// Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/anchor.h"

// The anchor's prototype data.
struct LocationAnchorData {
  float captureRadius;
  float exclusionRadius;
  float priority;
  int32_t hard;
};
static_assert(sizeof(LocationAnchorData) == 16, "LocationAnchorData is the 16-byte prototype record");

class LocationAnchorComponent final : public ComponentBase, public IAnchor {
 public:
  static constexpr const char* kClassName = "LocationAnchorComponent";
  static constexpr uint32_t kClassKey = 0xDE85B935u;

  LocationAnchorComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Reads the data and signs in with the anchor registry.
  void OnAttached() override;
  // Signs out.
  void OnDeactivated() override;

  // IAnchor: the radii in lane 0 of a vector whose other lanes are 0.
  void GetAnchorSphere(oVector4* sphere) const override;
  void GetExclusionSphere(oVector4* sphere) const override;
  float GetSoftValue() const override { return data_.priority; }
  bool IsHard() const override { return data_.hard != 0; }

 private:
  void SignOut();

  LocationAnchorData data_{0.0f, 0.0f, 0.0f, 0};
  IAnchorRegistry* registry_ = nullptr;
  bool signedIn_ = false;
};
