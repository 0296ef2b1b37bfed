// libFuzzer target for the AI flight commands over any parameter record
// (activity_block_fuzz.h says how the input becomes the record and the
// command's life): each command is made on a ship that offers a control
// block, a location and a navigation target and whose activity update hub
// is the frame hub the run drives, so the updates run too. Whatever the
// record holds, nothing reads outside what it may and nothing crashes.
#include <iterator>

#include "fuzz/activity_block_fuzz.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/ai_module.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/target_calculation.h"

namespace {

// Every AI command class with a factory.
const uint32_t kKeys[] = {
    0x84BF792Bu, 0xAAAD10FAu, 0x55A7697Au, 0x14172356u, 0xD60EFBD2u, 0x01038B99u, 0xFC3C17F9u, 0x9121833Bu,
    0x5EEB2FA1u, 0xEF28B11Du, 0xEC31A6C5u, 0x5242247Bu, 0xB41D258Eu, 0xFFB38942u, 0xEF415D60u, 0xD5A413C8u,
    0xA0A3BE24u, 0x135A2C53u, 0xDBB438B0u, 0xC6EBC79Bu, 0xC43E1E4Du, 0xFC7396A3u,
};

class Control final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return false; }
};

class Location final : public ILocation {
 public:
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  void GetAngularVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
};

class Target final : public ITargetState {
 public:
  void SetTargetObject(const GameObjectHandle&) override {}
  void SetTargetPoint(const GameObjectHandle&, const char*) override {}
  GameObjectHandle GetTargetObject() const override { return GameObjectHandle(); }
};

class Targeting final : public ITargetCalculation {
 public:
  ITargetState* GetTargetState(uint32_t index) override { return index < 2 ? &states[index] : nullptr; }
  Target states[2];
};

class Ship final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    if (id == InterfaceIdFor<ActivityUpdateHub>()) return &gFrameUpdateHub;
    if (id == InterfaceIdFor<IShipControl>()) return const_cast<Control*>(&control);
    if (id == InterfaceIdFor<ILocation>()) return const_cast<Location*>(&location);
    if (id == InterfaceIdFor<ITargetCalculation>()) return const_cast<Targeting*>(&targeting);
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return ActivityDataSpan{}; }
  Control control;
  Location location;
  Targeting targeting;
};

struct World {
  World() { AIModule::Startup(); }
  activity_block_fuzz::Setup setup;  // before the activity types
  Ship ship;
};

World& TheWorld() {
  static World* world = new World();
  return *world;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheWorld();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = TheWorld();
  return activity_block_fuzz::RunOne(data, size, kKeys, std::size(kKeys), world.setup.block, &world.ship);
}
