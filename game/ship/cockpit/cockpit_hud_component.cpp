#include "game/ship/cockpit/cockpit_hud_component.h"

#include "engine/objects/game_object.h"
#include "game/interfaces/cockpit_ui.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/location.h"
#include "src/core/app/main_loop.h"

const UpdatePass<CockpitHudComponent, &CockpitHudComponent::slot_, float, &CockpitHudComponent::Update>
    CockpitHudComponent::kPass;

CockpitHudComponent::CockpitHudComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), panels_(owner) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
}

void CockpitHudComponent::OnAttached() { SubscriberSlot::MoveToList(slot_, kPass, kOrderKey); }

void CockpitHudComponent::OnActivated() {
  GameObject* owner = GetOwner();
  auto* cockpit =
      owner != nullptr ? static_cast<ICockpitUI*>(owner->LookupInterface(InterfaceIdFor<ICockpitUI>())) : nullptr;
  UIMovieProxy* external = nullptr;
  UIMovieProxy* internal = nullptr;
  UIMovieProxy* ring = nullptr;
  UIMovieProxy* gauge = nullptr;
  UIMovieProxy* info = nullptr;
  UIMovieProxy* scoop = nullptr;
  UIMovieProxy* services = nullptr;
  if (cockpit != nullptr) {
    external = cockpit->GetExternalDataPanel();
    internal = cockpit->GetInternalDataPanel();
    ring = cockpit->GetHUDRing();
    gauge = cockpit->GetGaugePanel();
    info = cockpit->GetInfoPanel();
    scoop = cockpit->GetFuelScoopGauge();
    services = cockpit->GetServicesPanel();
  }
  const auto* location =
      owner != nullptr ? static_cast<const ILocation*>(owner->LookupInterface(InterfaceIdFor<ILocation>())) : nullptr;
  schedule_.Start(location != nullptr ? location->GetLocationKind() : 0);
  if (schedule_.Mode() == kReducedHud) {
    panels_.combined.Bind({external, internal, ring, gauge, info, services});
  } else {
    panels_.fireGroup.Bind({internal, ring});
    panels_.flight.Bind({gauge, internal, external, scoop});
    panels_.cruise.Bind({external, gauge});
    panels_.warning.Bind({internal, external, info});
    panels_.services.Bind({info, gauge, services});
    panels_.controls.Bind({internal});
    panels_.target.Bind({external, info, gauge});
    infoPanel_ = info;
  }
  SubscriberSlot::SubscribeLocal(slot_, kPass);
}

void CockpitHudComponent::OnDeactivated() {
  if (schedule_.Mode() == kReducedHud) {
    panels_.combined.Release();
  } else {
    panels_.fireGroup.Release();
    panels_.flight.Release();
    panels_.warning.Release();
    panels_.cruise.Release();
    panels_.services.Release();
    panels_.controls.Release();
    panels_.target.Release();
    infoPanel_ = nullptr;
  }
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
}

bool CockpitHudComponent::IsPaused() const {
  const auto* clock = static_cast<const ApplicationClock*>(LookupInterface(InterfaceIdOf<ApplicationClock>()));
  return clock != nullptr && clock->IsPaused();
}

bool CockpitHudComponent::Update(float dt) {
  if (!GetOwnerHandle().IsFullyLive()) return false;
  GameObject* owner = GetOwner();
  const auto* cockpit =
      owner != nullptr ? static_cast<const ICockpitUI*>(owner->LookupInterface(InterfaceIdFor<ICockpitUI>())) : nullptr;
  schedule_.Frame(dt, IsPaused(), cockpit != nullptr && cockpit->IsPowered(), *this);
  return false;
}

void CockpitHudComponent::SetWeaponsHold(bool held) { panels_.fireGroup.SetPaused(held); }

void CockpitHudComponent::UpdateFullPanels(float elapsed) {
  panels_.fireGroup.FullUpdate(elapsed);
  panels_.cruise.FullUpdate(elapsed);
  panels_.flight.FullUpdate(elapsed);
  panels_.warning.FullUpdate(elapsed);
  panels_.services.FullUpdate();
  panels_.controls.FullUpdate();
  panels_.target.FullUpdate();
}

void CockpitHudComponent::TickPanels(float dt) {
  panels_.controls.Step(dt);
  panels_.cruise.Step(dt);
  panels_.target.Step(dt);
}

void CockpitHudComponent::UpdateThrottle() { panels_.combined.FullUpdate(); }
