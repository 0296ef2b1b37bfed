// libFuzzer target for the six particle activities, the ship's thruster
// particles, engine trails and light flares and the hull's sequence of
// effects and sounds over any record
// (activity_block_fuzz.h says how the input becomes the block and the
// activity's life): their record checks refuse what leaves the data, and
// whatever they accept runs its start, updates and stop on a location
// particle service, a rig, generic parameters and a defence system without
// reading outside the data or crashing.
#include <iterator>

#include "engine/objects/generic_param_table.h"
#include "engine/objects/module_types.h"
#include "fuzz/activity_block_fuzz.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/kinematic_rig.h"
#include "game/lighting/lens_flare_records.h"
#include "game/particles/activities/incrementing_sequence_effects.h"
#include "game/particles/activities/lens_flare_effect_activity.h"
#include "game/particles/activities/particles_module.h"
#include "game/particles/activities/poly_trail_activity.h"
#include "game/particles/activities/thrust_particle_effect.h"
#include "game/particles/location_particle_service.h"

namespace {

// The last four are the same constants World uses to make the types in shipTypes, so the two lists
// have to be kept in step. RunOne gets the count through std::size, which follows any change here.
const uint32_t kKeys[] = {0xBBFFB76Cu,
                          0xF2393252u,
                          0xA9E16D9Du,
                          0x553B2B1Au,
                          0xB9C7D9A5u,
                          0x7922A3D9u,
                          ThrustParticleEffect::kClassKey,
                          PolyTrailActivity::kClassKey,
                          LensFlareEffectActivity::kClassKey,
                          IncrementingSequenceEffects::kClassKey};

// A rig with a single output, so that the names in the input decide whether an activity finds one.
class Rig final : public IKinematicRig {
 public:
  bool ReportState() const override { return true; }
  const KinematicOutput* FindOutput(const char* name) const override {
    // "N" and "Nozzle" give the node; "nozzle", an empty name and null give nullptr. The result
    // points into this object and is good only as long as the rig lives.
    return name != nullptr && name[0] == 'N' ? &node : nullptr;
  }
  KinematicOutput node;
};

// Hands out a limited number of impacts and damage events, so a caller that drains them until
// false comes to an end. Both counters start at zero and are refilled before each input.
class Defence final : public IDefenceSystem {
 public:
  GameObjectHandle GetShieldObject() const override { return GameObjectHandle(); }
  bool TakeImpact(DefenceImpact* out) override {
    // When nothing is left, out stays untouched, so its fields mean something only after true.
    if (impacts == 0) return false;
    --impacts;
    out->surface = oStringA("Metal");
    out->velocity = oVector4(30, 0, 0, 0);
    return true;
  }
  bool TakeDamageEvent(DefenceDamageEvent* out) override {
    if (damage == 0) return false;
    // The count is read before it is lowered: starting from 3, the amounts are 30, 20 and 10, and
    // the fourth call answers false.
    out->amount = static_cast<float>(damage--) * 10.0f;
    return true;
  }
  int impacts = 0;
  int damage = 0;
};

class Location final : public ILocation {
 public:
  void GetTransform(oMatrix44* out) const override { *out = oMatrix44::Identity(); }
  void GetVelocity(oVector4* out) const override { *out = oVector4::Zero(); }
};

// Every name resolves to handle 1, yet Loaded answers null for it, so activities meet a flare
// effect that is named but never available.
class FlareEffects final : public ILensFlareEffectSource {
 public:
  uint32_t Resolve(const char*) override { return 1; }
  const LensFlareEffect* Loaded(uint32_t) const override { return nullptr; }
  void Release(uint32_t) override {}
};

// The owner the activities run under. It has no game object, and everything it offers goes through
// LookupInterface, which answers null for an id it does not list.
class Services final : public IActivityOwner {
 public:
  GameObject* GetGameObject() const override { return nullptr; }
  void* LookupInterface(InterfaceId id) const override {
    // The cast to the interface comes before the conversion to void*, because the caller turns the
    // pointer back into that interface. A base can lie at another address than the whole object,
    // and void* would lose the difference.
    if (id == InterfaceIdFor<ILocationParticles>()) return static_cast<ILocationParticles*>(particles);
    if (id == InterfaceIdFor<IKinematicRig>()) return static_cast<IKinematicRig*>(const_cast<Rig*>(&rig));
    if (id == InterfaceIdFor<GenericParamTable>()) return params;
    // The lookup is const, but TakeImpact and TakeDamageEvent lower counters, so constness is cast
    // away. That is well defined because the Services inside World is not a const object.
    if (id == InterfaceIdFor<IDefenceSystem>()) return static_cast<IDefenceSystem*>(const_cast<Defence*>(&defence));
    if (id == InterfaceIdFor<ILocation>()) return static_cast<ILocation*>(const_cast<Location*>(&location));
    if (id == InterfaceIdFor<ActivityUpdateHub>()) return &gFrameUpdateHub;
    if (id == InterfaceIdFor<ILensFlareRenderer>()) return static_cast<ILensFlareRenderer*>(flares);
    return nullptr;
  }
  using IActivityOwner::LookupInterface;
  // These three are set by World's constructor and are not deleted here; until then their lookups
  // answer null.
  LocationParticleService* particles = nullptr;
  GenericParamTable* params = nullptr;
  LensFlareRendererState* flares = nullptr;
  Rig rig;
  Defence defence;
  Location location;
};

// Everything that outlives a single input. Members are built in declaration order before the
// constructor body runs, so setup and flareEffects are ready when the body uses them.
struct World {
  World() {
    ParticlesModule::StartUp();
    shipTypes.Own(new ParticleActivityType<ThrustParticleEffect>(ThrustParticleEffect::kPoolElements,
                                                                 ThrustParticleEffect::kClassKey));
    shipTypes.Own(
        new ParticleActivityType<PolyTrailActivity>(PolyTrailActivity::kPoolElements, PolyTrailActivity::kClassKey));
    shipTypes.Own(new ParticleActivityType<LensFlareEffectActivity>(LensFlareEffectActivity::kPoolElements,
                                                                    LensFlareEffectActivity::kClassKey));
    shipTypes.Own(new ParticleActivityType<IncrementingSequenceEffects>(IncrementingSequenceEffects::kPoolElements,
                                                                        IncrementingSequenceEffects::kClassKey));
    flares = new LensFlareRendererState(&flareEffects);
    services.flares = flares;
    // The callback answers 0 every time, so it brings no difference between one input and the
    // next.
    particles = new LocationParticleService([] { return 0; });
    params = new GenericParamTable;
    services.particles = particles;
    services.params = params;
  }
  activity_block_fuzz::Setup setup;  // before the activity types
  ModuleTypes shipTypes;
  FlareEffects flareEffects;
  LensFlareRendererState* flares = nullptr;
  LocationParticleService* particles = nullptr;
  GenericParamTable* params = nullptr;
  Services services;
};

// Built on the first call and never destroyed, so no destructor runs at exit in an order that
// could matter. The static pointer keeps the object reachable for leak checking.
World& TheWorld() {
  static World* world = new World();
  return *world;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // Builds the world up front, so that its cost and allocations do not fall into the first input.
  TheWorld();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  World& world = TheWorld();
  // The world is shared by all inputs, so the counters are refilled here. Otherwise a run would
  // depend on what earlier inputs used up, and a crash might not repeat from its input alone.
  world.services.defence.impacts = 3;
  world.services.defence.damage = 3;
  const int result =
      activity_block_fuzz::RunOne(data, size, kKeys, std::size(kKeys), world.setup.block, &world.services);
  // The location's passes over what the activity made; nothing is held
  // any more, so every handle goes.
  world.particles->ReleasePass();
  world.particles->ApplyPass();
  ReadinessReporter reporter(true);
  // The answer is dropped; the call is made to run the readiness check on whatever state the two
  // passes left.
  world.particles->IsReadyToRelease(reporter);
  // The renderer state lives as long as the process, so records are thrown away after each input
  // and do not carry into the next.
  world.flares->Records().Discard();
  // RunOne's own result goes back to libFuzzer, which takes -1 as a request to keep the input out
  // of the corpus.
  return result;
}
