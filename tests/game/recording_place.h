// A location for tests of objects placed from their bodies: it keeps every
// placement it is told (transform, velocity, frame time, smoothing) and,
// while it follows, takes the transform and velocity; the frame object is
// its reference once set. Tests derive to name the class.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/replication/game_object_handle.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/mining.h"
#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class RecordingPlace : public ComponentBase, public ILocation, public IWorldTransform {
 public:
  struct Placed {
    oMatrix44 transform;
    oVector4 velocity;
    float frameTime;
    int32_t smoothing;
  };
  RecordingPlace(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, static_cast<ILocation*>(this), clearing);
    RegisterInterface<IWorldTransform>(registry, static_cast<IWorldTransform*>(this), clearing);
  }
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = velocity; }
  void GetAngularVelocity(oVector4* out) const override { *out = spin; }
  bool GetReferenceObject(GameObjectHandle* out) const override {
    if (!frame.IsSet()) return false;
    *out = frame;
    return true;
  }
  void PlaceInFrame(const oMatrix44d&, const oMatrix44&) override {}
  void SetVelocity(const oVector4& v) override { velocity = v; }
  void PlaceInFrameDouble(const GameObjectHandle&, const BodyFrameLocation&) override {}
  void SetFromBody(const oVector4& v, const oVector4&, const oMatrix44& m, float frameTime,
                   int32_t smoothing) override {
    if (follows) {
      transform = m;
      velocity = v;
    }
    placed.push_back({m, v, frameTime, smoothing});
  }

  oMatrix44 transform = oMatrix44::Identity();
  oVector4 velocity = oVector4::Zero();
  oVector4 spin = oVector4::Zero();
  GameObjectHandle frame;
  // Off: the location keeps its own transform (a remote copy's smoothing).
  bool follows = true;
  std::vector<Placed> placed;
};
