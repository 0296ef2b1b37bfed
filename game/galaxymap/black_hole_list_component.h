// BlackHoleListComponent: the map object's list of up to three black holes
// the in-flight sky draws (IBlackHoleList). When the location flow links
// the map's object to another object (ISkyUpdate), the list takes over that
// object's count and copies its records by index. Ready at once; it neither
// updates nor draws. Game thread.
#pragma once

#include <cstdint>

#include "engine/objects/component_base.h"
#include "game/interfaces/black_hole_list.h"
#include "game/interfaces/sky_update.h"

class BlackHoleListComponent final : public ComponentBase, public IBlackHoleList, public ISkyUpdate {
 public:
  static constexpr const char* kClassName = "BlackHoleListComponent";
  static constexpr uint32_t kClassKey = 0xE83D4F14u;
  static constexpr uint32_t kRecords = 3;

  BlackHoleListComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IBlackHoleList>(registry, this, clearing);
    RegisterInterface<ISkyUpdate>(registry, this, clearing);
  }

  void SetRecord(uint32_t index, const BlackHoleRecord& record) override { records_[Clamp(index)] = record; }
  const BlackHoleRecord& GetRecord(uint32_t index) const override { return records_[Clamp(index)]; }
  void SetCount(uint32_t count) override { count_ = count; }
  uint32_t GetCount() const override { return count_; }

  void SynchroniseFrom(const GameObjectHandle& linked) override;

 private:
  static uint32_t Clamp(uint32_t index) { return index < kRecords ? index : kRecords - 1; }

  BlackHoleRecord records_[kRecords];
  uint32_t count_ = 0;
};
