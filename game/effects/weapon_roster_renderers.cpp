#include "game/effects/weapon_roster_renderers.h"

RosterRenderer* TrailsRosterRenderer::Make(const RosterContext&) { return new TrailsRosterRenderer(); }

RosterRenderer* BeamsRosterRenderer::Make(const RosterContext&) { return new BeamsRosterRenderer(); }

uint32_t BeamsRosterRenderer::Initialise() {
  ready_ = beams_->CreateResources() == 1;
  return ready_ ? kGoOn : kTryLater;
}

RosterRenderer* ProjectilesRosterRenderer::Make(const RosterContext& context) {
  return new ProjectilesRosterRenderer(context.resourceContext);
}

namespace WeaponRoster {

void Register(bool on) {
  RendererRoster::SetFactory(TrailsRosterRenderer::kPosition, on ? &TrailsRosterRenderer::Make : nullptr);
  RendererRoster::SetFactory(BeamsRosterRenderer::kPosition, on ? &BeamsRosterRenderer::Make : nullptr);
  RendererRoster::SetFactory(ProjectilesRosterRenderer::kPosition, on ? &ProjectilesRosterRenderer::Make : nullptr);
}

}  // namespace WeaponRoster
