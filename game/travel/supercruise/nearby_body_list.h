// NearbyBodyList (key 0x7C1D08B3): the bodies of the ship's star system,
// nearest first, rebuilt every frame (nearby_bodies.h: rings and belts left
// out, names "Unknown" until set, a star's and a planet's characteristic),
// for the ship's hazard code through INearbyBodies. The ship's place is
// taken in the system's space. The data block is not read. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "game/interfaces/supercruise.h"
#include "src/core/app/subscriber_hub.h"

class NearbyBodyList final : public ComponentBase, public INearbyBodies {
 public:
  static constexpr const char* kClassName = "NearbyBodyList";
  static constexpr uint32_t kClassKey = 0x7C1D08B3u;
  static constexpr uint32_t kPoolElements = 8;

  NearbyBodyList(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;

  bool Update(float dt);

  const NearbyBody* Begin() const override { return entries_.data(); }
  const NearbyBody* End() const override { return entries_.data() + entries_.size(); }
  uint32_t GetCount() const override { return static_cast<uint32_t>(entries_.size()); }

 private:
  SubscriberSlot slot_;
  std::vector<NearbyBody> entries_;

  static const UpdatePass<NearbyBodyList, &NearbyBodyList::slot_, float, &NearbyBodyList::Update> kPass;
};
