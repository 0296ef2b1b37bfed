// The full-screen overlay of a breathing mask in the combat world: there
// is no screen, so it keeps what it was last handed (its item data, the
// colour, whether it is on) for the simulator to report.
#pragma once

#include "engine/objects/component_base.h"
#include "game/interfaces/item_database.h"
#include "game/interfaces/overlay_controller.h"
#include "src/core/maths/vector.h"

class CombatOverlay final : public ComponentBase, public IOverlayController {
 public:
  static constexpr const char* kClassName = "CombatOverlay";
  CombatOverlay(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IOverlayController>(registry, this, clearing);
  }
  // IOverlayController.
  void SetItemData(const ItemDataRef& data) override { hasData_ = data.IsLoaded(); }
  void SetColour(const oVector4& colour) override { colour_ = colour; }
  void Enable() override { enabled_ = true; }
  void Shutdown() override {
    enabled_ = false;
    hasData_ = false;
  }

  bool HasData() const { return hasData_; }
  bool IsEnabled() const { return enabled_; }
  // The overlay's opacity, the mask's fade (0 before any colour).
  float Alpha() const { return colour_.w(); }

 private:
  oVector4 colour_ = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  bool hasData_ = false;
  bool enabled_ = false;
};
