/*
 * Turns the ship's distance to the stars and rings of its system into heat and hull wear, and
 * refreshes the nearest-star answers that other code reads. Readiness takes the star system,
 * activation subscribes Update, and Update restarts scan_ and feeds it one star at a time. The
 * IStarProximity getters read what scan_ holds after that. Distances and the heat curve are worked
 * out in star_proximity_rules; the lookups, the supercruise factor and the scaling by frame time
 * are done here.
 */
#include "game/ship/flight/star_proximity_component.h"

#include <cmath>
#include <cstring>

#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/object_log.h"
#include "galaxy/service/star_system_manager.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/location_interface.h"
#include "game/interfaces/defence_system.h"
#include "game/interfaces/game_phase_hubs.h"
#include "game/interfaces/ship_heat.h"
#include "game/interfaces/supercruise.h"
#include "game/ship/flight/ship_flight_helpers.h"

std::atomic<bool> StarProximityComponent::gShortSettingsReported{false};
std::atomic<bool> StarProximityComponent::gBadRadiusReported{false};

const UpdatePass<StarProximityComponent, &StarProximityComponent::slot_, float, &StarProximityComponent::Update>
    StarProximityComponent::kPass;

StarProximityComponent::StarProximityComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {
  // The slot gets its hub here, resolved through the owner's parents, so that it is in place
  // before OnActivated subscribes the slot.
  slot_.hub = ServiceRef(InterfaceIdFor<GamePhaseHubA>());
  if (owner != nullptr) owner->ResolveInParents(slot_.hub);
}

void StarProximityComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IStarProximity>(registry, this, clearing);
}

void StarProximityComponent::OnAttached() {
  // A refused block leaves settings_ at its zero defaults. HeatRate then answers 0 for each star,
  // while the nearest star is still tracked.
  if (ShipFlight::SettingsBlockFits(Data(), DataBytes(), sizeof settings_, kClassName, gShortSettingsReported)) {
    std::memcpy(&settings_, Data(), sizeof settings_);
  }
}

bool StarProximityComponent::ReadinessPhase1(ReadinessReporter& reporter) {
  IKilnstar* kilnstar = LookupInterface<IKilnstar>();
  if (kilnstar == nullptr) return ReportText::AppendNamed(reporter, IKilnstar::kInterfaceName, nullptr);
  const ILocation* location = LookupInterface<ILocation>();
  if (location == nullptr) return ReportText::AppendNamed(reporter, ILocation::kInterfaceName, nullptr);
  // The phase passes even if this reference comes back empty; only a missing service or location
  // holds it up. Update therefore tests system_ itself.
  system_ = kilnstar->GetStarSystem(SystemAddress(location->GetSystemAddress()), 0, 0, 0);
  return true;
}

void StarProximityComponent::OnActivated() {
  // The flag records whether the subscription succeeded, so a failed one is tried again at the
  // next activation and is not removed on deactivation.
  if (!subscribed_) subscribed_ = SubscriberSlot::SubscribeLocal(slot_, kPass) != nullptr;
}

void StarProximityComponent::OnDeactivated() {
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeLocal(slot_, kPass);
  subscribed_ = false;
}

bool StarProximityComponent::Update(float dt) {
  // Without authority the scan is left alone, so the getters keep their last values, or the
  // initial ones if it never ran.
  if (!GetOwnerHandle().HasLocalAuthority()) return false;
  const ILocation* location = LookupInterface<ILocation>();
  IKilnstar* kilnstar = LookupInterface<IKilnstar>();
  if (location == nullptr || kilnstar == nullptr) return false;
  oMatrix44 transform;
  location->GetTransform(&transform);
  const oVector3d ship = {transform.translation.x(), transform.translation.Lane(1), transform.translation.Lane(2)};
  // Comes before the system test so that a ship without a star system reports no heat zone and no
  // nearest star, instead of the results of an earlier frame.
  scan_.Begin();
  if (!system_) return false;
  IDefenceSystem* defence = LookupInterface<IDefenceSystem>();
  ShipHeatControl* heat = LookupInterface<ShipHeatControl>();
  const ISupercruise* cruise = LookupInterface<ISupercruise>();
  const bool cruising = cruise != nullptr && cruise->IsSupercruising();
  const StarSystem::BodyMap& bodies = system_->Bodies();
  for (const StarSystem::BodyMap::Node* node = bodies.First(); node != nullptr; node = bodies.Next(node)) {
    const SystemBody* body = node->value;
    if (body == nullptr) continue;
    if (body->Kind() == kBodyStar) {
      const oMatrix44d frame = body->GetFrame();
      const oVector3d star = {frame.rows[3][0], frame.rows[3][1], frame.rows[3][2]};
      const double radius = kilnstar->ApproachRadius(*body);
      // The negated comparison also catches NaN. AddStar would refuse such a radius too; testing
      // here allows the report, which the shared atomic flag limits to one for all ships.
      if (!(radius > 0.0) || !std::isfinite(radius)) {
        if (!gBadRadiusReported.exchange(true)) {
          ObjectLogFormat(1, "%s: a star with exclusion radius %g is skipped", kClassName, radius);
        }
        continue;
      }
      const int32_t kind = static_cast<const StarBody*>(body)->starKind;
      const float rate = scan_.AddStar(settings_, star, ship, radius, kind);
      // The factor scales heat only, but a factor of 0 outside supercruise also stops the star's
      // wear, since both depend on amount. With a rate of 10, a factor of 0.5 and a dt of 0.02,
      // the frame adds 0.1 heat. Wear uses its own rate whatever the heat, and is added once for
      // each star that heats the ship.
      const float amount = cruising ? rate : settings_.normalSpaceHeatFactor * rate;
      if (amount > 0.0f) {
        if (heat != nullptr) heat->AddHeat(amount * dt, star_proximity::kHeatSource);
        if (defence != nullptr) defence->AddWear(settings_.starWearRate * dt, star_proximity::kStarWearKind);
      }
    } else if (body->Kind() == kBodyRing) {
      const oVector3d q = body->NearestRingPoint(ship);
      const oMatrix44d frame = body->GetFrame();
      // Takes q through the ring's frame as a row vector: rows 0 to 2 are the axes and row 3 is
      // the translation. RingContact subtracts the two points directly, so both must be in the
      // same space.
      const oVector3d w = {q.x * frame.rows[0][0] + q.y * frame.rows[1][0] + q.z * frame.rows[2][0] + frame.rows[3][0],
                           q.x * frame.rows[0][1] + q.y * frame.rows[1][1] + q.z * frame.rows[2][1] + frame.rows[3][1],
                           q.x * frame.rows[0][2] + q.y * frame.rows[1][2] + q.z * frame.rows[2][2] + frame.rows[3][2]};
      if (star_proximity::RingContact(ship, w) && defence != nullptr) {
        defence->AddWear(settings_.ringWearRate * dt, star_proximity::kRingWearKind);
      }
    }
  }
  return false;
}
