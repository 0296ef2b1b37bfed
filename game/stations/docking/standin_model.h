// StandInModel: a stand-in for the model of a station's landing pad until
// the model subsystem exists (named as such). Its IModule is ready at once,
// has no item and answers its prototype data as the item data: a pad's
// footprint {width, length}, two f32 (LaunchPad::GetPadSize reads them).
// Data shorter than the footprint answers no item data. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/ship_module.h"

class StandInModel final : public ComponentBase, public IModule {
 public:
  static constexpr const char* kClassName = "StandInModel";
  static constexpr uint32_t kPoolElements = 32;
  static constexpr uint32_t kFootprintBytes = 8;

  StandInModel(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IModule>(registry, this, clearing);
  }
  ItemHandle GetItem() const override { return ItemHandle(); }
  bool IsItemDataReady() const override { return true; }
  const uint32_t* GetItemData() const override {
    return Data() != nullptr && DataBytes() >= kFootprintBytes ? static_cast<const uint32_t*>(Data()) : nullptr;
  }
};
