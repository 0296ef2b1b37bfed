/*
 * Places and dims a ship's light according to the assigned landing pad while docking is under way.
 * OnAttached decides once whether the settings can be used, and Update then chooses between
 * following the pad and turning the light off. UpdateForPad works in the ship's own axes, so the
 * pad's position and up direction are converted before any distance or tilt is taken.
 */
#include "game/ship/flight/docking_pad_light_component.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/object_log.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/launch_pad.h"
#include "game/interfaces/light_control.h"
#include "game/interfaces/ship_docking.h"

std::atomic<bool> DockingPadLightComponent::gBadSettingsReported{false};

const UpdatePass<DockingPadLightComponent, &DockingPadLightComponent::slot_, float, &DockingPadLightComponent::Update>
    DockingPadLightComponent::kPass;

namespace {

float Clamp01Light(float x) { return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x); }

// A vector of the location's frame in the axes of m.
oVector4 IntoAxes(const oMatrix44& m, const oVector4& v) {
  // Dotting with the rows undoes the rotation, which holds as long as the rows are unit length and
  // at right angles.
  return oVector4(Dot3f(v, m.rows[0]), Dot3f(v, m.rows[1]), Dot3f(v, m.rows[2]), 0.0f);
}

}  // namespace

DockingPadLightComponent::DockingPadLightComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubC>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
}

void DockingPadLightComponent::OnAttached() {
  const bool fits = Data() != nullptr && DataBytes() >= sizeof(DockingPadLightSettings);
  if (fits) std::memcpy(&settings_, Data(), sizeof settings_);
  // The fade divides by the radii's difference.
  usable_ = fits && std::isfinite(settings_.heightOffset) && std::isfinite(settings_.innerRadius) &&
            std::isfinite(settings_.outerRadius) && settings_.outerRadius > settings_.innerRadius;
  // The flag is static, so one line is logged for all components together, not one for each.
  if (!usable_ && !gBadSettingsReported.exchange(true)) {
    ObjectLogFormat(1, "%s: settings of %u bytes are not usable (radii %g, %g); the pad light stays off", kClassName,
                    DataBytes(), static_cast<double>(settings_.innerRadius),
                    static_cast<double>(settings_.outerRadius));
  }
}

void DockingPadLightComponent::OnActivated() { SubscriberSlot::SubscribeLocal(slot_, kPass); }

void DockingPadLightComponent::OnDeactivated() { SubscriberSlot::UnsubscribeLocal(slot_, kPass); }

bool DockingPadLightComponent::ReadinessPhase2(ReadinessReporter& reporter) {
  const ILocation* location = LookupInterface<ILocation>();
  if (location != nullptr && location->IsValid()) return true;
  return reporter.AddReasonText("Waiting for ILocation");
}

bool DockingPadLightComponent::Update(float dt) {
  (void)dt;
  ILightControl* light = LookupInterface<ILightControl>();
  if (light == nullptr) return false;
  const IShipDocking* docking = LookupInterface<IShipDocking>();
  if (usable_ && docking != nullptr && docking->GetDockingState() != 0 && docking->HasPadAssignment()) {
    // No pad object this frame: the light stays as it is.
    if (const ILaunchPad* pad = docking->GetPad()) UpdateForPad(pad->GetLandingPointWorld());
    return false;
  }
  // Passing true turns the light off at once, while leaving the outer radius passes false and lets
  // it fade.
  if (light->IsOn()) light->TurnOff(true);
  return false;
}

void DockingPadLightComponent::UpdateForPad(const oMatrix44& pad) {
  ILightControl* light = LookupInterface<ILightControl>();
  const ILocation* location = LookupInterface<ILocation>();
  if (light == nullptr || location == nullptr) return;
  oMatrix44 m = oMatrix44::Identity();
  location->GetTransform(&m);
  // The pad seen from the ship: for an unrotated ship 10 above the pad this is (0, -10, 0).
  const oVector4 d = IntoAxes(m, pad.translation - m.translation);
  const oVector4 u = IntoAxes(m, pad.rows[1]);
  const float q = Dot3f(d, d);
  const float r1 = settings_.outerRadius;
  // Squared values are compared, so the root is needed only when the light is on.
  if (q < r1 * r1) {
    if (!light->IsOn()) light->TurnOn(oMatrix44::Identity(), false);
  } else if (light->IsOn()) {
    light->TurnOff(false);
  }
  // Tested again because the light may have just been switched; while it still reports itself on
  // after TurnOff, it goes on being placed and dimmed.
  if (!light->IsOn()) return;
  oMatrix44 t = oMatrix44::Identity();
  t.SetBasisYZ(u, oVector4(1.0f, 0.0f, 0.0f, 0.0f));
  // The dot product is the pad's height along its up axis, seen from the ship. With the pad 10
  // below, up (0, 1, 0) and an offset of 2, the light sits at (0, -8, 0).
  t.translation = SetW(u * (Dot3f(d, u) + settings_.heightOffset), 1.0f);
  light->SetTransform(t);
  // With radii 10 and 30, a distance of 20 gives 0.5. The division relies on usable_, which
  // guarantees that the outer radius is the larger.
  const float fade = Clamp01Light((std::sqrt(q) - settings_.innerRadius) / (r1 - settings_.innerRadius));
  const float level = Clamp01Light(u.Lane(1));
  // Lane 1 of the up axis is the cosine of the tilt: a level pad adds nothing, and one tilted by
  // 60 degrees adds 0.5. An upside-down pad is clamped to level 0 and gives full intensity.
  light->SetIntensity(Clamp01Light(fade + (1.0f - level)));
}
