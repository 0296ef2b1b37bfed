// libFuzzer target for the AI flight commands over any parameter record
// (activity_block_fuzz.h says how the input becomes the record and the
// command's life): each command is made on a ship that offers a control
// block, a location and a navigation target and whose activity update hub
// is the frame hub the run drives, so the updates run too. An input whose
// first byte is odd drives instead one of the flee, flyby, formation,
// patrol, cruise and mining duties with parameters, ship transform, time
// steps and a frame shift taken from it (any floats, non-finite ones too;
// for the cruise the supercruise's speeds, the destination and the bodies
// round it, for the mining the asteroids near) through start, updates,
// shift and stop. Whatever the input holds, nothing reads outside
// what it may, nothing hangs and nothing crashes.
#include <iterator>

#include "engine/objects/generic_param_table.h"
#include "fuzz/activity_block_fuzz.h"
#include "galaxy/systems/location_interface.h"
#include "galaxy/systems/ship_control.h"
#include "game/ai_pilots/ai_module.h"
#include "game/ai_pilots/cruise_duty.h"
#include "game/ai_pilots/mining_duty.h"
#include "game/ai_pilots/simple_duties.h"
#include "game/interfaces/drive_properties.h"
#include "game/interfaces/frame_service.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/supercruise.h"
#include "game/interfaces/target_calculation.h"
#include "game/interfaces/unit_controller.h"
#include "game/items/flight_characteristics.h"
#include "game/physics/loose_octree_interface.h"

namespace {

// Every AI command class with a factory.
const uint32_t kKeys[] = {
    0x84BF792Bu, 0xAAAD10FAu, 0x55A7697Au, 0x14172356u, 0xD60EFBD2u, 0x01038B99u, 0xFC3C17F9u, 0x9121833Bu, 0x5EEB2FA1u,
    0xEF28B11Du, 0xEC31A6C5u, 0x5242247Bu, 0xB41D258Eu, 0xFFB38942u, 0xEF415D60u, 0xD5A413C8u, 0xA0A3BE24u, 0x135A2C53u,
    0xDBB438B0u, 0xC6EBC79Bu, 0xC43E1E4Du, 0xFC7396A3u, 0x2C8946EAu, 0xF30E1166u, 0x0ED4D570u, 0x52EC08CDu,
};

// Commands reach it through Ship::LookupInterface and duties through DutyShip::control. Its one
// answer is fixed, so the local player never counts as the pilot.
class Control final : public IShipControl {
 public:
  bool IsFlownByLocalPlayer() const override { return false; }
};

// Velocities stay zero whatever the transform does. RunFrames overwrites the transform before each
// update, so the ship jumps from frame to frame without a matching speed.
class Location final : public ILocation {
 public:
  void GetTransform(oMatrix44* out) const override { *out = transform; }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  void GetAngularVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
  oMatrix44 transform = oMatrix44::Identity();
};

// Stores the world placement alone. Object and point targets are dropped and GetTargetObject gives
// an empty handle, so a caller can't read back an object it has set.
class Target final : public ITargetState {
 public:
  void SetTargetObject(const GameObjectHandle&) override {}
  void SetTargetPoint(const GameObjectHandle&, const char*) override {}
  GameObjectHandle GetTargetObject() const override { return GameObjectHandle(); }
  void SetWorldTarget(const GameObjectHandle&, const oMatrix44& world) override { placed = world; }
  oMatrix44 placed = oMatrix44::Identity();
};

// The item's own characteristics are null while the nominal and current ones share one record.
// RunDuty rewrites that record's maximum speed for each duty; the speeds and proportions reported
// here stay zero.
class Drive final : public IDriveProperties {
 public:
  oVector4 GetItemMaxSpeed() const override { return oVector4::Zero(); }
  const FlightCharacteristics* GetItemCharacteristics() const override { return nullptr; }
  const FlightCharacteristics* GetNominalCharacteristics() const override { return &flight; }
  const FlightCharacteristics* GetCharacteristics() const override { return &flight; }
  float GetSpeed() const override { return 0.0f; }
  float GetSpeedProportion() const override { return 0.0f; }
  float GetSignedSpeedProportion() const override { return 0.0f; }
  float GetDemandedSpeedProportion() const override { return 0.0f; }
  float GetThrustEffort() const override { return 0.0f; }
  oVector4 GetAssistFactor() const override { return oVector4::Zero(); }
  int32_t GetBoostState() const override { return 0; }
  FlightCharacteristics flight{};
};

// A unit with no pilot, no active motivation and no state. It keeps nothing it is given, so a
// duty's calls on it change no later answer.
class Unit final : public IUnitController {
 public:
  void SetState(const char*) override {}
  bool IsInState(const char*) const override { return false; }
  void AddMotivation(Duty*) override {}
  void RemoveMotivation(Duty*) override {}
  IAIPilot* GetPilot() const override { return nullptr; }
  void SetPilot(IAIPilot*) override {}
  void ClearPilot() override {}
  oStringA PreviousMotivationName() const override { return oStringA(); }
  Duty* GetActiveMotivation() const override { return nullptr; }
};

class Targeting final : public ITargetCalculation {
 public:
  // The bound must match the size of states: indices 0 and 1 give a slot, index 2 and above give
  // null. RunDuty uses slot 0 as the navigation target.
  ITargetState* GetTargetState(uint32_t index) override { return index < 2 ? &states[index] : nullptr; }
  Target states[2];
};

class Ship final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  // The lookup is const but hands out mutable interfaces, hence the casts. The void pointer is
  // made from the concrete class, so each of these classes must keep its interface as first base
  // for the address to serve as the interface's.
  void* LookupInterface(InterfaceId id) const override {
    // This is the global hub, not World::updates: commands made on the ship update through the
    // former, duties through the latter.
    if (id == InterfaceIdFor<ActivityUpdateHub>()) return &gFrameUpdateHub;
    if (id == InterfaceIdFor<IShipControl>()) return const_cast<Control*>(&control);
    if (id == InterfaceIdFor<ILocation>()) return const_cast<Location*>(&location);
    if (id == InterfaceIdFor<ITargetCalculation>()) return const_cast<Targeting*>(&targeting);
    // Any other interface is absent, so a command that asks for one gets null.
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  ActivityDataSpan DataSpan() const override { return ActivityDataSpan{}; }
  Control control;
  Location location;
  Targeting targeting;
};

struct World {
  // The body runs after all members are built, so setup already exists when the module starts.
  // Members are built in declaration order, which is why setup must stay first.
  World() { AIModule::Startup(); }
  activity_block_fuzz::Setup setup;  // before the activity types
  Ship ship;
  Drive drive;
  // Lives as long as the World, so an entry written during one input is still there for the next
  // unless something overwrites it.
  GenericParamTable blackboard;
  SubscriberHub updates;
  SubscriberHub shifts;
};

// Built on the first call and never deleted, so no destructor runs at exit and the hubs and
// blackboard outlive the duties made for an input.
World& TheWorld() {
  static World* world = new World();
  return *world;
}

// The three reads go into locals because C++ leaves the evaluation order of call arguments open;
// read inside the constructor call, the same bytes could give x, y and z in another order.
oVector4 Vector(FuzzedDataProvider& input) {
  const float x = input.ConsumeFloatingPoint<float>();
  const float y = input.ConsumeFloatingPoint<float>();
  const float z = input.ConsumeFloatingPoint<float>();
  return oVector4(x, y, z, 0.0f);
}

// A false bool gives the identity. Otherwise all four rows come from the input and nothing makes
// them orthonormal, so a duty may meet skewed or collapsed axes. Vector leaves w at 0 in each row,
// so the translation's w is put back to 1 afterwards.
oMatrix44 Frame(FuzzedDataProvider& input) {
  oMatrix44 m = oMatrix44::Identity();
  if (!input.ConsumeBool()) return m;
  for (int i = 0; i < 4; ++i) m.Row(i) = Vector(input);
  m.translation = SetW(m.translation, 1.0f);
  return m;
}

// The supercruise, frames and space objects round a fuzzed ship.
class FuzzSupercruise final : public ISupercruise {
 public:
  bool IsSupercruising() const override { return true; }
  float GetTopSpeed() const override { return topSpeed; }
  const DropConditions* GetDropConditions() const override { return &conditions; }
  // The flag is kept, so whoever sets it reads back the same value.
  void SetFreeFlag(bool value) override { flag = value; }
  bool GetFreeFlag() const override { return flag; }
  float topSpeed = 0.0f;
  DropConditions conditions;
  bool flag = false;
};

class FuzzFrames final : public IFrameService {
 public:
  // Ignores both places, so the distance may disagree with what PositionInScene reports.
  double DistanceBetween(const BodyFrameLocation&, const BodyFrameLocation&) const override { return distance; }
  // The place is written even when the answer is false, so a caller has to go by the result and
  // not by the output.
  bool PositionInScene(const BodyFrameLocation&, oVector4* out) const override {
    *out = place;
    return known;
  }
  void GetSystemBodies(uint64_t, std::vector<FrameBody>* out) const override { *out = bodies; }
  double distance = 0.0;
  oVector4 place = oVector4::Zero();
  bool known = true;
  std::vector<FrameBody> bodies;
};

class FuzzIndex final : public ILooseOctree {
 public:
  int32_t GetInterfaceId() const override { return 0; }
  OctreeSceneItem* CreateItem(oVector4, oVector4, OctreeItemArgs&) override { return nullptr; }
  // Ignores the sphere and visits each item, so the visitor also meets items far outside what it
  // asked for. It receives pointers into the vector, which must not be resized while a duty may
  // hold one.
  void QuerySphere(oVector4, oVector4, IOctreeSceneVisitor* visitor) override {
    for (OctreeSceneItem& item : items) visitor->Visit(&item);
  }
  std::vector<OctreeSceneItem> items;
};

// Parameters as the group's duty records would carry them, for each kind.
void FillPoints(FuzzedDataProvider& input, oArray<PatrolPoint>& points) {
  const uint32_t count = input.ConsumeIntegralInRange<uint32_t>(0, 8);
  for (uint32_t i = 0; i < count; ++i) {
    PatrolPoint point;
    point.position = Vector(input);
    // Read before the call below so that the radius always comes ahead of the second value in the
    // input.
    const float radius = input.ConsumeFloatingPoint<float>();
    SetPointValues(&point, radius, input.ConsumeFloatingPoint<float>());
    points.Append(point);
  }
}

// Drives a bound duty through its life: evaluate, start, 1 to 32 frames, stop. Updates arrive only
// through the World's hubs, so BindShip must have been given them first. An exhausted input still
// ends, since the range read then returns its minimum of one frame.
template <class D>
void RunFrames(D& duty, FuzzedDataProvider& input, World& world) {
  (void)duty.Evaluate(0.1f);
  duty.Start();
  const uint32_t frames = input.ConsumeIntegralInRange<uint32_t>(1, 32);
  for (uint32_t f = 0; f < frames; ++f) {
    // Set before the hub runs, so the update sees this frame's transform.
    world.ship.location.transform = Frame(input);
    float dt = input.ConsumeFloatingPoint<float>();
    world.updates.Run(&dt);
    if (input.ConsumeBool()) {
      const oMatrix44 shift = Frame(input);
      world.shifts.Run(&shift);
    }
  }
  duty.Stop();
  float dt = 0.1f;
  // Runs the hub once more after Stop. The duty is a local of RunDuty while the hub outlives it,
  // so a subscription that survived Stop is called here, while the duty still exists.
  world.updates.Run(&dt);
}

// The order of reads is the input format: maximum speed, duty kind, the duty's fields, then the
// frames. Moving a read changes what saved inputs mean. The input 0x01 alone leaves nothing to
// read, so the kind is 0 and a flee duty runs one frame at the identity.
int RunDuty(FuzzedDataProvider& input, World& world) {
  Unit unit;
  DutyShip services;
  services.location = &world.ship.location;
  services.control = &world.ship.control;
  services.drive = &world.drive;
  services.blackboard = &world.blackboard;
  services.navigation = &world.ship.targeting.states[0];
  services.updateHub = &world.updates;
  services.shiftHub = &world.shifts;
  world.drive.flight.scalars[FlightWords::kMaxSpeed] = input.ConsumeFloatingPoint<float>();
  switch (input.ConsumeIntegralInRange<int>(0, 5)) {
    case 0: {
      FleeDuty flee(&unit, nullptr);
      flee.BindShip(services);
      flee.away = Vector(input);
      RunFrames(flee, input, world);
      break;
    }
    case 1: {
      FlybyDuty flyby(&unit);
      flyby.BindShip(services);
      flyby.path = Frame(input);
      flyby.throttle = input.ConsumeFloatingPoint<float>();
      FillPoints(input, flyby.points);
      RunFrames(flyby, input, world);
      break;
    }
    case 2: {
      FormationDuty formation(&unit);
      formation.BindShip(services);
      formation.offset = Frame(input);
      formation.speed = input.ConsumeFloatingPoint<float>();
      formation.alignToTarget = input.ConsumeBool();
      formation.holdDistance = input.ConsumeBool();
      RunFrames(formation, input, world);
      break;
    }
    case 4: {
      // The helpers are declared before the duty, so they are destroyed after it and its pointers
      // to them hold for its whole life.
      FuzzSupercruise supercruise;
      supercruise.topSpeed = input.ConsumeFloatingPoint<float>();
      supercruise.conditions.relativeSpeed = input.ConsumeFloatingPoint<float>();
      FuzzFrames frames;
      frames.distance = input.ConsumeFloatingPoint<double>();
      frames.place = Vector(input);
      frames.known = input.ConsumeBool();
      const uint32_t bodies = input.ConsumeIntegralInRange<uint32_t>(0, 4);
      for (uint32_t i = 0; i < bodies; ++i) {
        // Braced initialisation evaluates left to right, so these reads can stay inline without
        // their order being open.
        frames.bodies.push_back(FrameBody{input.ConsumeIntegralInRange<uint32_t>(0, 3), Vector(input),
                                          input.ConsumeFloatingPoint<float>()});
      }
      CruiseShip cruise;
      cruise.supercruise = &supercruise;
      cruise.frames = &frames;
      cruise.physicsFrame = input.ConsumeFloatingPoint<float>();
      CruiseDuty duty(&unit);
      duty.BindShip(services, cruise);
      duty.destination.bodyAddress = input.ConsumeIntegral<uint64_t>();
      for (int i = 0; i < 3; ++i) duty.destination.position[i] = input.ConsumeFloatingPoint<double>();
      duty.cruiseDistance = input.ConsumeFloatingPoint<double>();
      duty.exitFlag = input.ConsumeBool();
      RunFrames(duty, input, world);
      break;
    }
    case 5: {
      FuzzIndex index;
      const uint32_t count = input.ConsumeIntegralInRange<uint32_t>(0, 6);
      index.items.resize(count);
      for (OctreeSceneItem& item : index.items) {
        item.position = SetW(Vector(input), 1.0f);
        item.size = input.ConsumeFloatingPoint<float>();
        item.userWord = input.ConsumeIntegralInRange<uint32_t>(0, 2);
        item.velocity = input.ConsumeBool() ? Vector(input) : oVector4::Zero();
      }
      MiningShip mining;
      mining.index = &index;
      MiningDuty duty(&unit);
      duty.BindShip(services, mining);
      // When false, the count stays as the blackboard has it, perhaps from an earlier input.
      if (input.ConsumeBool()) {
        if (int32_t* chunks = world.blackboard.GetOrInsertInt(MiningDuty::kChunksToCollect)) {
          *chunks = input.ConsumeIntegralInRange<int32_t>(0, 6);
        }
      }
      RunFrames(duty, input, world);
      // A start with nothing left lets the asteroid go.
      if (int32_t* chunks = world.blackboard.GetOrInsertInt(MiningDuty::kChunksToCollect)) *chunks = 0;
      duty.Start();
      duty.Stop();
      break;
    }
    // Only 3 lands here, as the range is 0 to 5 and the other five values have cases.
    default: {
      PatrolDuty patrol(&unit);
      patrol.BindShip(services);
      patrol.offset = Frame(input);
      patrol.radii[0] = input.ConsumeFloatingPoint<float>();
      patrol.radii[1] = input.ConsumeFloatingPoint<float>();
      patrol.patrolVector = Vector(input);
      patrol.rate = input.ConsumeFloatingPoint<float>();
      patrol.phaseDivisor = input.ConsumeFloatingPoint<float>();
      FillPoints(input, patrol.points);
      RunFrames(patrol, input, world);
      break;
    }
  }
  return 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  TheWorld();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = TheWorld();
  // The size test comes first because an empty input has no first byte; such an input goes to
  // RunOne.
  if (size > 0 && (data[0] & 1u) != 0) {
    FuzzedDataProvider input(data + 1, size - 1);
    return RunDuty(input, world);
  }
  // Passes the whole buffer, first byte included, whereas the duty path drops that byte. A first
  // byte of 0x02 therefore selects this path and is also data for RunOne.
  return activity_block_fuzz::RunOne(data, size, kKeys, std::size(kKeys), world.setup.block, &world.ship);
}
