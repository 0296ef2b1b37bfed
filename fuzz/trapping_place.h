// What the fuzz targets that fly an object share: finite checks, and a
// location that traps on anything not finite it is told (a velocity, or a
// pose set from a body). Its first velocity comes from its data block when
// the prototype gives one (an oVector4), else it is at rest.
#pragma once

#include <cmath>
#include <cstring>

#include "engine/objects/component_base.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/mining.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

namespace fuzz_place {

inline bool Finite(const oVector4& v) { return std::isfinite(v.x()) && std::isfinite(v.y()) && std::isfinite(v.z()); }
inline bool Finite(const oMatrix44& m) {
  for (int r = 0; r < 4; ++r) {
    if (!Finite(m.Row(r))) return false;
  }
  return true;
}

class TrappingPlace final : public ComponentBase, public ILocation, public IWorldTransform {
 public:
  static constexpr const char* kClassName = "FuzzTrappingPlace";
  TrappingPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void OnAttached() override {
    if (Data() != nullptr && DataBytes() >= sizeof(oVector4)) std::memcpy(&velocity, Data(), sizeof(oVector4));
  }
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, static_cast<ILocation*>(this), clearing);
    RegisterInterface<IWorldTransform>(registry, static_cast<IWorldTransform*>(this), clearing);
  }
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  void PlaceInFrame(const oMatrix44d&, const oMatrix44&) override {}
  void SetVelocity(const oVector4& v) override {
    if (!Finite(v)) __builtin_trap();
    velocity = v;
  }
  void PlaceInFrameDouble(const GameObjectHandle&, const BodyFrameLocation&) override {}
  void SetFromBody(const oVector4& v, const oVector4&, const oMatrix44& m, float, int32_t) override {
    if (!Finite(v) || !Finite(m)) __builtin_trap();
    transform = m;
    velocity = v;
  }
  oMatrix44 transform = oMatrix44::Identity();
  oVector4 velocity = oVector4::Zero();
};

}  // namespace fuzz_place
