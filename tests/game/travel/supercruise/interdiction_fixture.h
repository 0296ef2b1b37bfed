// The ship side of an interdiction test: a ship component that stands in
// for the services the interdiction asks (where the ship is and faces, its
// controls, its messages, its supercruise, the force on it and its audio),
// recording what it is told, and a telemetry sink.
#pragma once

#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/webservices/web_api_interfaces.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/interfaces/ship_audio.h"
#include "game/interfaces/ship_messages.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/supercruise_services.h"

namespace interdiction_test {

// A ship in an interdiction: where it is and faces, its controls, what it
// is told, what its supercruise is asked and the force on it.
class TugShip final : public ComponentBase,
                      public ILocation,
                      public IShipControl,
                      public IShipMessages,
                      public ISupercruise,
                      public IInterdictionForce,
                      public IInterdictionEffectLevel,
                      public IShipAudio {
 public:
  TugShip(GameObject* owner, const void* data) : ComponentBase(owner, data) {}
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<ILocation>(registry, this, clearing);
    RegisterInterface<IShipControl>(registry, this, clearing);
    RegisterInterface<IShipMessages>(registry, this, clearing);
    RegisterInterface<ISupercruise>(registry, this, clearing);
    RegisterInterface<IInterdictionForce>(registry, this, clearing);
    RegisterInterface<IInterdictionEffectLevel>(registry, this, clearing);
    RegisterInterface<IShipAudio>(registry, this, clearing);
  }
  // ILocation: at z, facing +z or -z.
  bool IsValid() const override { return true; }
  void GetTransform(oMatrix44* out) const override {
    *out = oMatrix44::Identity();
    out->Row(2) = oVector4(0.0f, 0.0f, facing, 0.0f);
    out->Row(3) = oVector4(0.0f, 0.0f, z, 1.0f);
  }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  BodyFrameLocation GetLocation() const override {
    BodyFrameLocation location;
    location.bodyAddress = 77;
    location.position[0] = location.position[1] = location.position[3] = 0.0;
    location.position[2] = z;
    return location;
  }
  bool IsFlownByLocalPlayer() const override { return false; }
  void Broadcast(int32_t channel, const oStringA& message) override {
    posts.push_back(std::to_string(channel) + " " + message.Text());
  }
  bool IsSupercruising() const override { return true; }
  void RequestExitAt(const BodyFrameLocation& location) override { exitZ = location.position[2]; }
  void RequestDrop() override { calls.push_back("drop"); }
  void RequestEmergencyDrop() override { calls.push_back("emergency drop"); }
  void SetInterdictor(const GameObjectHandle& handle) override { interdictor = handle; }
  void Pull(const oVector4&, const GameObjectHandle&) override { ++pulls; }
  void StopPulling(const GameObjectHandle&) override { calls.push_back("stop pulling"); }
  void SetLevel(float value) override { level = value; }
  void OnCargoSpawned(const GameObjectHandle&) override {}
  void OnInterdictionResult(int32_t result) override { calls.push_back("result " + std::to_string(result)); }

  float z = 0.0f, facing = 1.0f;
  double exitZ = -1.0;
  GameObjectHandle interdictor;
  int pulls = 0;
  float level = -1.0f;
  std::vector<std::string> posts, calls;
};

class Telemetry final : public oWeb::ITelemetry {
 public:
  void PostEventCode(uint32_t code, const oStringA& data) override {
    events.push_back(std::to_string(code) + " " + data.Text());
  }
  void PostEvent(const oStringA&, const oStringA&) override {}
  std::vector<std::string> events;
};

}  // namespace interdiction_test
