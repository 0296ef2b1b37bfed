/*
 * Keeps the weapon projectile and beam visuals attached to the pipeline's current renderers and
 * hands them to the scenes being drawn. Frame rebinds through Bind on one hub. Views rebinds on
 * the view hub as well, then fills each accepted scene once. Bind must run before the two bound
 * pointers are used, since Views, Advance and the submissions all go through them. The slots tie
 * the object to both hubs until Leave.
 */
#include "game/effects/weapon_visuals_component.h"

#include <algorithm>

#include "engine/graphics/frame_view_list.h"
#include "engine/graphics/graphics_manager.h"
#include "engine/renderer/fragment_scene.h"
#include "galaxy/bodyrender/render_services.h"
#include "game/effects/beam_renderer.h"
#include "game/effects/weapon_roster_renderers.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/particles/location_particles.h"

const UpdatePass<WeaponVisualsRenderComponent, &WeaponVisualsRenderComponent::slot_, float,
                 &WeaponVisualsRenderComponent::Frame>
    WeaponVisualsRenderComponent::kPass;
const UpdatePass<WeaponVisualsRenderComponent, &WeaponVisualsRenderComponent::viewSlot_, const void*,
                 &WeaponVisualsRenderComponent::Views>
    WeaponVisualsRenderComponent::kViewPass;

WeaponVisualsRenderComponent::WeaponVisualsRenderComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), hub_(&gFrameUpdateHub) {}

WeaponVisualsRenderComponent::~WeaponVisualsRenderComponent() {
  // The hubs are left first, so that no pass can call Bind and attach a renderer again while the
  // visuals are being detached.
  Leave();
  projectiles_.SetRenderer(nullptr);
  beams_.SetRenderer(nullptr);
}

void WeaponVisualsRenderComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  // Only the service interface is registered here; the beam and projectile renderers are reached
  // through its two getters.
  RegisterInterface<IWeaponVisualsRender>(registry, this, clearing);
}

void WeaponVisualsRenderComponent::OnAttached() {
  // Attaching twice must not put the same slot into the hub a second time.
  if (subscribed_) return;
  subscribed_ = SubscriberSlot::SubscribeHub(slot_, *hub_, kPass) != nullptr;
  viewHub_ = static_cast<SubscriberHub*>(LookupInterface(InterfaceIdFor<GamePhaseHubG>()));
  // Without this hub Frame still binds the renderers, but nothing is handed to the scenes.
  if (viewHub_ != nullptr) SubscriberSlot::SubscribeHub(viewSlot_, *viewHub_, kViewPass);
}

void WeaponVisualsRenderComponent::Leave() {
  if (subscribed_) SubscriberSlot::UnsubscribeHub(slot_, *hub_, kPass);
  if (viewHub_ != nullptr) SubscriberSlot::UnsubscribeHub(viewSlot_, *viewHub_, kViewPass);
  subscribed_ = false;
  viewHub_ = nullptr;
}

void WeaponVisualsRenderComponent::Bind() {
  // Looked up every time: the roster goes with the device or a rebuild.
  auto* manager = LookupInterface<IGraphicsManager>();
  // The cast gives null for an empty position as well as for a renderer of another type, and both
  // then count as no renderer.
  auto* projectiles = manager != nullptr
                          ? dynamic_cast<ProjectilesRosterRenderer*>(manager->GetRosterEntry(kProjectilePosition))
                          : nullptr;
  auto* beams =
      manager != nullptr ? dynamic_cast<BeamsRosterRenderer*>(manager->GetRosterEntry(kBeamPosition)) : nullptr;
  auto* lighting = LookupInterface<ILocationLighting>();
  // The services are set before the early return below, so they are refreshed even when the
  // projectile renderer has not changed.
  projectiles_.SetLighting(lighting);
  beams_.SetServices(lighting, LookupInterface<ILocationParticles>());
  // Every time: a renderer rebuilt at the address of the one gone is a new
  // one (the beams know a renderer that went).
  boundBeams_ = beams;
  beams_.SetRenderer(beams != nullptr ? beams->Beams() : nullptr);
  if (projectiles == boundProjectiles_) return;
  boundProjectiles_ = projectiles;
  projectiles_.SetRenderer(projectiles != nullptr ? projectiles->Projectiles() : nullptr);
}

void WeaponVisualsRenderComponent::Advance(float dt) {
  if (boundBeams_ != nullptr) boundBeams_->Beams()->Advance(dt);
}

bool WeaponVisualsRenderComponent::Frame(float) {
  Bind();
  return false;
}

bool WeaponVisualsRenderComponent::Views(const void* viewList) {
  const auto* views = static_cast<const FrameViewList*>(viewList);
  if (views == nullptr) return false;
  Bind();
  if (boundProjectiles_ == nullptr && boundBeams_ == nullptr) return false;
  // Several views may draw one scene: each scene gets the visuals once.
  const int32_t count = std::min(views->Count(), FrameViewList::kCapacity);
  // The count is held to the capacity, so this array cannot overflow. With views of scenes A, B
  // and A, it ends up holding A and B, and the third view is skipped.
  const FragmentScene* done[FrameViewList::kCapacity];
  int32_t handed = 0;
  for (int32_t v = 0; v < count; ++v) {
    const FrameViewList::Entry& entry = views->At(v);
    FragmentScene* scene = entry.scene;
    if (scene == nullptr || std::find(done, done + handed, scene) != done + handed) continue;
    // Noted before the test below, so a refused scene shown by several views is tested only once.
    done[handed++] = scene;
    // Shots fly near the camera: never in the far layer's scene.
    if (!TrailsRosterRenderer::AcceptsScene(*scene)) continue;
    // When several views share a scene, the position of the first one in the list is the one used.
    const oVector4& at = entry.positionAndRange;
    if (ProjectileScene* projectiles = boundProjectiles_ != nullptr ? boundProjectiles_->SceneFor(scene) : nullptr) {
      // The camera is set before the submission, because the visuals are filled in against it.
      projectiles->camera.translation = oVector4(at.x(), at.y(), at.z(), 1.0f);
      projectiles_.SubmitScene(projectiles);
    }
    if (BeamScene* beams = boundBeams_ != nullptr ? boundBeams_->SceneFor(scene) : nullptr) {
      // The camera the beams' distances are taken from as they are handed in.
      beams->camera[0] = at.x();
      beams->camera[1] = at.y();
      beams->camera[2] = at.z();
      beams_.SubmitScene(beams);
    }
  }
  return false;
}
