#include "game/weapons/impacts/weapon_system_component.h"

#include "engine/objects/game_object.h"
#include "engine/replication/object_log.h"
#include "galaxy/bodyrender/star_system_scene_interface.h"
#include "game/interfaces/audio_service.h"
#include "game/interfaces/damage_decals.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location_info.h"
#include "game/interfaces/player_manager.h"
#include "game/interfaces/ship_services.h"
#include "game/interfaces/vfx_container.h"
#include "game/interfaces/weapon_visuals_render.h"
#include "game/physics/physics_game_module.h"
#include "game/physics/physics_system_interface.h"
#include "game/weapons/impacts/beam_impact.h"
#include "game/weapons/impacts/impact_item_data.h"
#include "game/weapons/impacts/mining_beam_impact.h"
#include "game/weapons/impacts/projectile_impact.h"

namespace {

template <bool (WeaponSystemComponent::*Callback)(float), uint32_t kIndex>
class WeaponFramePass final : public UpdatePassInvoker {
 public:
  void Invoke(ComponentUpdateSystem& list, const void* argument) const override {
    list.CommitPendingAdds();
    const float dt = argument != nullptr ? *static_cast<const float*>(argument) : 0.0f;
    const bool compact = list.Walk([dt](SubscriberSlot* slot) {
      auto* cell = reinterpret_cast<UpdateSlot*>(slot);
      auto* component = reinterpret_cast<WeaponSystemComponent*>(
          reinterpret_cast<char*>(cell - kIndex) -
          SlotOffset<WeaponSystemComponent, &WeaponSystemComponent::frameSlots_>());
      return (component->*Callback)(dt);
    });
    if (compact) list.Compact();
  }
};

const WeaponFramePass<&WeaponSystemComponent::FrameStart, 0> kFrameStartPass;
const WeaponFramePass<&WeaponSystemComponent::GameStep, 1> kGameStepPass;
const WeaponFramePass<&WeaponSystemComponent::ProbeQueue, 2> kProbeQueuePass;
const WeaponFramePass<&WeaponSystemComponent::ProbeResults, 3> kProbeResultsPass;
const WeaponFramePass<&WeaponSystemComponent::FrameEnd, 4> kFrameEndPass;
const UpdatePassInvoker* const kFramePasses[5] = {&kFrameStartPass, &kGameStepPass, &kProbeQueuePass,
                                                  &kProbeResultsPass, &kFrameEndPass};

template <uint32_t... N>
void RegisterHubs(ServiceRegistry& registry, WeaponSystemHubs& hubs, bool clearing,
                  std::integer_sequence<uint32_t, N...>) {
  (registry.Register(InterfaceIdFor<WeaponSystemHub<N>>(), clearing ? nullptr : &hubs.GetHub(N)), ...);
}

}  // namespace

WeaponSystemComponent::WeaponSystemComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  services_.mainViewPosition = hubs_.MainViewPosition();
  services_.hubs = &hubs_;
  services_.surfaces = PhysicsGameModule::SurfacesDatabase();
  frameSlots_[0].hub = ServiceRef(InterfaceIdFor<GamePhaseHubA>());
  frameSlots_[1].hub = ServiceRef(InterfaceIdFor<GamePhaseHubB>());
  frameSlots_[2].hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  frameSlots_[3].hub = ServiceRef(InterfaceIdFor<GamePhaseHubD>());
  frameSlots_[4].hub = ServiceRef(InterfaceIdFor<GamePhaseHubE>());
}

WeaponSystemComponent::~WeaponSystemComponent() {
  for (uint32_t i = 0; i < 5; ++i) SubscriberSlot::UnsubscribeLocal(frameSlots_[i], *kFramePasses[i]);
}

void WeaponSystemComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IImpactFactory>(registry, this, clearing);
  RegisterHubs(registry, hubs_, clearing, std::make_integer_sequence<uint32_t, WeaponSystemHubs::kHubCount>());
}

void WeaponSystemComponent::SubscribeFrame(uint32_t index) {
  UpdateSlot& slot = frameSlots_[index];
  if (slot.Hub() == nullptr) slot.BindHub(LookupInterface(slot.hub.id));
  SubscriberSlot::SubscribeLocal(slot, *kFramePasses[index]);
}

void WeaponSystemComponent::OnActivated() {
  auto* physics = LookupInterface<IPhysicsSystem>();
  services_.physics = physics;
  services_.world = physics != nullptr ? physics->GetWorld() : nullptr;
  services_.effects = LookupInterface<IParticleEffects>();
  services_.containers = LookupInterface<IVfxContainer>();
  services_.decals = LookupInterface<IDamageDecals>();
  services_.originShiftHub = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<ObjectFORShiftHub>()));
  audio_ = LookupInterface<IAudioService>();
  services_.audioConditions = LookupInterface<IAudioConditions>();
  services_.players = LookupInterface<IPlayerManager>();
  // The weapon visuals render service draws the shots unless renderers were
  // given.
  if (projectileRenderer_ == nullptr) {
    if (auto* visuals = LookupInterface<IWeaponVisualsRender>()) {
      SetRenderers(visuals->GetProjectileRenderer(), visuals->GetBeamRenderer());
    }
  }
  hubs_.SetWorld(services_.world);
  SubscribeFrame(0);
  SubscribeFrame(1);
  if (services_.world != nullptr) {
    SubscribeFrame(2);
    SubscribeFrame(3);
  }
}

void WeaponSystemComponent::OnSecondaryOn() { SubscribeFrame(4); }

void WeaponSystemComponent::SetRenderers(IProjectileRenderer* projectiles, IBeamRenderer* beams) {
  projectileRenderer_ = projectiles;
  hubs_.SetBeamRenderer(beams);
}

bool WeaponSystemComponent::FrameStart(float dt) {
  frameTime_ = dt;
  hubs_.RunFrameStart(dt);
  return false;
}
bool WeaponSystemComponent::GameStep(float dt) {
  hubs_.RunGameStep(dt);
  return false;
}
bool WeaponSystemComponent::ProbeQueue(float dt) {
  hubs_.RunProbeQueue(dt);
  return false;
}
bool WeaponSystemComponent::ProbeResults(float dt) {
  hubs_.RunProbeResults(dt);
  return false;
}
bool WeaponSystemComponent::FrameEnd(float dt) {
  hubs_.RunFrameEnd(dt);
  return false;
}

ImpactDescription WeaponSystemComponent::MakeImpactDescription(const ShotContext& context,
                                                               const ShotRequest& shot) const {
  ImpactDescription d;
  d.flags = context.authority ? 1u : 0u;
  d.weaponItemName = shot.item.IsEmpty() ? oStringA() : shot.item.GetName();
  d.weaponItem = shot.item;
  d.munitionItem = context.ammunition;
  d.muzzleTransform = context.firingPoint;
  for (int i = 0; i < 3; ++i) d.muzzleTransform.rows[i] = shot.direction.rows[i];
  d.velocity = context.shipVelocity;
  d.handles[0] = context.ship;
  d.handles[1] = context.pilot;
  d.handles[2] = context.source;
  d.handles[3] = context.ship;
  d.firingPoint = context.firingNode;
  d.services = services_;
  return d;
}

bool WeaponSystemComponent::Refuse(const ItemHandle& item, const char* why) {
  const std::string name = item.IsEmpty() ? std::string("<none>") : std::string(item.GetName().Text());
  if (!refused_.emplace(name, true).second) return false;
  ObjectLogFormat(2, "WeaponSystemComponent: no impact for %s: %s", name.c_str(), why);
  return false;
}

void WeaponSystemComponent::CreateProjectileImpact(const ShotContext& context, const ShotRequest& shot) {
  ImpactWeapon weapon;
  if (!ReadImpactWeapon(shot.item, &weapon)) {
    Refuse(shot.item, "the item has no weapon record");
    return;
  }
  const ItemHandle& source = context.ammunition.IsEmpty() ? shot.item : context.ammunition;
  const WeaponWords record = ProjectileRecordOf(source);
  if (!record.IsValid()) {
    Refuse(source, "the item has no projectile record");
    return;
  }
  ProjectileImpact* impact = ProjectileImpact::Pool().Create(MakeImpactDescription(context, shot), weapon, record,
                                                             projectileRenderer_, audio_, SceneParticleEffectRef());
  if (impact == nullptr) return;
  impact->Subscribe(ImpactObject::kVisualDriver);
  auto& entry = projectileItems_[std::string(source.GetName().Text())];
  if (entry.second++ == 0) entry.first = source;
}

IBeamObject* WeaponSystemComponent::CreateBeamImpact(const ShotContext& context, const ShotRequest& shot) {
  ImpactWeapon weapon;
  if (!ReadImpactWeapon(shot.item, &weapon)) {
    Refuse(shot.item, "the item has no weapon record");
    return nullptr;
  }
  const ItemHandle& source = context.ammunition.IsEmpty() ? shot.item : context.ammunition;
  const WeaponWords record = BeamRecordOf(source);
  if (!record.IsValid()) {
    Refuse(source, "the item has no beam record");
    return nullptr;
  }
  weapon.continuous = weapon.continuous && !shot.pulse;
  BeamImpact* impact = BeamImpact::Pool().Create(MakeImpactDescription(context, shot), weapon, record, shot.duration,
                                                 oMatrix33::Identity(), frameTime_, shot.pulse, audio_);
  if (impact == nullptr) return nullptr;
  impact->Subscribe(ImpactObject::kVisualDriver);
  return impact;
}

ImpactObject* WeaponSystemComponent::CreateMiningBeamImpact(const ShotContext& context, const ShotRequest& shot,
                                                            const WeaponWords& miningParams,
                                                            MiningAccumulator* accumulator, float duration, float dt) {
  MiningBeamImpact* impact = MiningBeamImpact::Pool().Create(MakeImpactDescription(context, shot), miningParams,
                                                             accumulator, duration, dt, audio_);
  if (impact == nullptr) return nullptr;
  impact->Subscribe(ImpactObject::kVisualDriver);
  return impact;
}

uint32_t WeaponSystemComponent::ProjectileCount(const char* itemName) const {
  const auto found = projectileItems_.find(itemName != nullptr ? itemName : "");
  return found != projectileItems_.end() ? found->second.second : 0u;
}
