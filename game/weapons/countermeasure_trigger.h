// CountermeasureTriggerComponent: turns each press of the pilot's heat
// sink and chaff buttons into one launch, on the ship's authority only. Of
// the ship's live modules whose launcher can launch, the one whose
// ammunition store holds the most rounds is asked to launch (among equal
// counts the later module; a launcher with 0 rounds in its store may still
// be chosen). A button held counts once; a request already set when the
// component starts counts as a press. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "src/core/app/subscriber_hub.h"

class IModuleProvider;
class IShipControl;

class CountermeasureTriggerComponent final : public ComponentBase {
 public:
  static constexpr const char* kClassName = "CountermeasureTriggerComponent";
  static constexpr uint32_t kClassKey = 0xF88D3DB3u;
  // One per ship: as many as the ship components' pool.
  static constexpr uint32_t kPoolSize = 32;

  CountermeasureTriggerComponent(GameObject* owner, const void* data);
  ~CountermeasureTriggerComponent() override;

  void OnActivated() override;
  void OnDeactivated() override;

  void Update();
  bool FrameUpdate(float dt);

  SubscriberSlot slot_;

 private:
  InterfaceRef<IModuleProvider> provider_;
  InterfaceRef<IShipControl> control_;
  bool lastHeatSink_ = false;
  bool lastChaff_ = false;
  bool subscribed_ = false;
};
