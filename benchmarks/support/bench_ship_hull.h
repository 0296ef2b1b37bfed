// The ship item and hull that the ship benchmarks fly: one flight block in
// one ship record for every ship, and a hull that answers the ship's item
// and places each ship 100 m from the next.
#pragma once

#include <cstdint>
#include <cstring>

#include "engine/objects/component_type.h"
#include "game/interfaces/location.h"
#include "game/interfaces/space_ship.h"
#include "game/items/ship_item_record.h"
#include "game/ship/cockpit/flight_model.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_entry.h"
#include "src/core/resource/resource_object.h"

namespace bench_ships {

inline FlightCharacteristics Block() {
  FlightCharacteristics c;
  std::memset(&c, 0, sizeof c);
  float* w = c.scalars;
  using namespace FlightWords;
  w[kMaxSpeed] = 220.0f;
  w[kReverseSpeedFraction] = w[kLateralSpeedFraction] = 0.5f;
  w[kBoostSpeed] = 350.0f;
  w[kRailGrip] = w[kRailForceRate] = 1.0f;
  w[kForwardAcceleration] = 40.0f;
  w[kReverseAcceleration] = 30.0f;
  w[kLateralAcceleration] = 25.0f;
  w[kLinearJerk] = 80.0f;
  w[kLinearResponseTime] = 1.0f;
  w[kPitchRate] = 30.0f;
  w[kRollRate] = 90.0f;
  w[kYawRate] = 15.0f;
  w[kPitchAcceleration] = 60.0f;
  w[kRollAcceleration] = 180.0f;
  w[kYawAcceleration] = 30.0f;
  for (int i = 0; i < 3; ++i) {
    w[kAngularJerk + i] = 240.0f;
    w[kAngularResponseTime + i] = 0.5f;
  }
  for (int curve : {kAngularAccelerationCurve, kPitchYawRateCurve, kRollRateCurve, kRailCurve}) {
    w[curve] = w[curve + 1] = 1.0f;
    w[curve + 2] = 0.5f;
  }
  return c;
}

// One ship item for every ship: its ship record holds the flight block.
class ShipItem {
 public:
  ShipItem() : scope_(new Scope()) {
    ResourceArena* arena = ResourceArena::Get();
    root_ = static_cast<uint32_t*>(arena->Allocate(4 * 23));
    record_ = static_cast<uint32_t*>(arena->Allocate(ShipItemRecord::kFlightBlockEnd));
    std::memset(root_, 0, 4 * 23);
    std::memset(record_, 0, ShipItemRecord::kFlightBlockEnd);
    const FlightCharacteristics block = Block();
    std::memcpy(reinterpret_cast<uint8_t*>(record_) + ShipItemRecord::kFlightCharacteristics, &block, sizeof block);
    root_[ShipItemRecord::kDefinitionWord] = arena->OffsetOf(record_);
    entry_.recordWords[ShipItemRecord::kDefinitionWord] = ShipItemRecord::kFlightBlockEnd / 4;
    scope_->entry.dataWord = reinterpret_cast<uintptr_t>(root_);
    entry_.name = "BenchShip";
    entry_.key = ItemKeyOfName("BenchShip");
    entry_.definition = ResourceRef(oStringA("BenchShip:item"), scope_);
  }
  ~ShipItem() {
    entry_.definition = ResourceRef();
    scope_->Release();
    ResourceArena::Get()->Free(record_);
    ResourceArena::Get()->Free(root_);
  }
  ItemHandle Handle() const { return ItemHandle::FromEntry(const_cast<ItemEntry*>(&entry_)); }

 private:
  struct Scope : ResourceObject {
    ResourceEntry* Find(const char*, uint32_t, uint32_t) override { return &entry; }
    ResourceEntry entry;
  };
  Scope* scope_;
  uint32_t* root_ = nullptr;
  uint32_t* record_ = nullptr;
  ItemEntry entry_;
};

// The hull: the ship's item and a place of its own, 100 m from the next.
class BenchHull final : public ComponentBase, public ISpaceShip, public ILocation {
 public:
  static constexpr const char* kClassName = "BenchHull";
  inline static const ShipItem* gItem = nullptr;
  inline static int gCount = 0;
  BenchHull(GameObject* owner, const void* data) : ComponentBase(owner, data), index_(gCount++) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ISpaceShip>(registry, this, clearing);
    RegisterInterface<ILocation>(registry, this, clearing);
  }
  ItemHandle GetShipItem() const override { return gItem->Handle(); }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->translation =
        oVector4(static_cast<float>(index_ % 20) * 100.0f, static_cast<float>(index_ / 20) * 100.0f, 0.0f, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }

 private:
  int index_;
};

}  // namespace bench_ships
