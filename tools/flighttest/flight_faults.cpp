/*
 * Runs malfunction activities on a flown ship and keeps a weapon of its own for the weapon faults
 * to act on. Start turns a class name into a key, builds the record, and has the factory make an
 * activity whose owner is this bench. The activity's interface requests then come back through
 * LookupInterface, which answers for the bench weapon and passes other requests to the ship. Frame
 * must run before the activities update, so that they see the current trigger.
 */
#include "tools/flighttest/flight_faults.h"

#include <bit>
#include <cmath>
#include <cstdio>

#include "engine/activities/activity.h"
#include "engine/activities/activity_type.h"
#include "engine/objects/component_base.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "galaxy/systems/ship_control.h"
#include "game/cockpit/disabled_flight_assist_activity.h"
#include "game/cockpit/malfunction_activities.h"
#include "game/interfaces/drive_properties.h"

namespace flighttest {

namespace {

struct FaultClass {
  const char* name;
  uint32_t key;
};

// A name outside this table is unknown to Start, even if a factory is registered for it.
constexpr FaultClass kFaultClasses[] = {
    {HardpointJammedActivity::kClassName, HardpointJammedActivity::kClassKey},
    {FireIntermittentlyActivity::kClassName, FireIntermittentlyActivity::kClassKey},
    {WeaponReducedDamageActivity::kClassName, WeaponReducedDamageActivity::kClassKey},
    {GeneratorReducedPowerActivity::kClassName, GeneratorReducedPowerActivity::kClassKey},
    {ScramblingPowerDistributionActivity::kClassName, ScramblingPowerDistributionActivity::kClassKey},
    {DisabledFlightAssistActivity::kClassName, DisabledFlightAssistActivity::kClassKey},
    {PointWeaponRandomlyActivity::kClassName, PointWeaponRandomlyActivity::kClassKey},
    {ExplodeShipActivity::kClassName, ExplodeShipActivity::kClassKey},
};

}  // namespace

uint32_t FaultClassKey(const std::string& className) {
  for (const FaultClass& c : kFaultClasses) {
    if (className == c.name) return c.key;
  }
  // Zero stands for no such class; Start tests for it before looking for a factory.
  return 0;
}

// The lookup goes through this object's own LookupInterface and needs ship_, which is declared,
// and so initialised, before control_. The pointer is fetched once and kept.
FlightFaults::FlightFaults(const GameObjectHandle& ship) : ship_(ship), control_(LookupInterface<IShipControl>()) {}

FlightFaults::~FlightFaults() {
  // Runs before any member is destroyed, so the bench weapon and each fault's record still exist
  // while its activity stops.
  for (auto& fault : faults_) {
    fault->activity->StopAll();
    fault->activity->Destroy();
  }
}

GameObject* FlightFaults::GetGameObject() const { return GameObject::FromHandle(ship_); }

void* FlightFaults::LookupInterface(InterfaceId id) const {
  auto* weapon = const_cast<FaultBenchWeapon*>(&weapon_);
  // The cast to the exact interface matters: the weapon has two bases at different addresses, and
  // the void pointer carries no type to correct it later.
  if (id == InterfaceIdFor<IWeaponState>()) return static_cast<IWeaponState*>(weapon);
  if (id == InterfaceIdFor<IModuleActivation>()) return static_cast<IModuleActivation*>(weapon);
  // The rest through the ship's provider chain (its object, then its
  // ancestors), as a component of the ship would find it.
  GameObject* object = GetGameObject();
  if (object == nullptr) return nullptr;
  // Returns on the first pass: the first component does the lookup, and the object itself is asked
  // only when it has no components.
  for (ComponentBase* component : object->Components()) return component->LookupInterface(id);
  return object->LookupInterface(id);
}

std::string FlightFaults::Start(const std::string& className, const std::vector<double>& words, uint32_t floats) {
  const uint32_t key = FaultClassKey(className);
  ActivityFactory* factory = key != 0 ? FindActivityFactory(key) : nullptr;
  if (factory == nullptr) return "fault " + className + " unknown";
  auto fault = std::make_unique<Fault>();
  fault->name = className;
  // Word 0 is filled here, so the caller's words[0] lands in block[1].
  fault->block.push_back(0);
  for (size_t i = 0; i < words.size(); ++i) {
    // Bits exist for the first 32 words only, and a shift by 32 or more would be undefined. With
    // floats 2 and words 3 and 0.5, the block is 0, 3, 0x3F000000.
    const bool isFloat = i < 32 && (floats >> i & 1u) != 0;
    fault->block.push_back(isFloat ? std::bit_cast<uint32_t>(static_cast<float>(words[i]))
                                   : static_cast<uint32_t>(static_cast<int32_t>(words[i])));
  }
  // The weapon as the trigger holds it now: one held from before the fault
  // is no new pull.
  Frame();
  fault->activity = factory->Create(this, fault->block.data(), static_cast<uint32_t>(fault->block.size()));
  if (fault->activity == nullptr) return "fault " + className + " not made";
  ReadinessReporter reporter(true);
  if (!fault->activity->IsReadyToStart(reporter)) {
    // Never started, so it is destroyed without a stop; its record goes when fault leaves scope.
    fault->activity->Destroy();
    return "fault " + className + " not ready: " + reporter.Text().Text();
  }
  fault->activity->StartAll();
  // The list holds pointers, so its growth never moves a Fault or its record. One class may be
  // listed more than once.
  faults_.push_back(std::move(fault));
  return "fault " + className + " started";
}

std::string FlightFaults::Repair(const std::string& className) {
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if ((*it)->name != className) continue;
    (*it)->activity->StopAll();
    (*it)->activity->Destroy();
    // Ends the search at once, since erasing invalidates the iterator; a later fault of the same
    // class keeps running.
    faults_.erase(it);
    return "repair " + className;
  }
  return "repair " + className + ": no such fault";
}

// Without a control block the trigger reads as released.
void FlightFaults::Frame() { weapon_.SetTrigger(control_ != nullptr && control_->firePrimary); }

std::string FlightFaults::Column() const {
  std::string names;
  for (const auto& fault : faults_) names += (names.empty() ? "" : " ") + fault->name;
  // Looked up afresh for each sample; a ship without the interface shows 0.00.
  const auto* drive = static_cast<const IDriveProperties*>(LookupInterface(InterfaceIdFor<IDriveProperties>()));
  char tail[96];
  std::snprintf(tail, sizeof tail, "] jammed %d trigger %d assisted %.2f",
                weapon_.TestMalfunctionFlag(IWeaponState::kJammed) ? 1 : 0, weapon_.GetTrigger() ? 1 : 0,
                drive != nullptr ? static_cast<double>(drive->GetAssistFactor().x()) : 0.0);
  return " faults [" + names + tail;
}

}  // namespace flighttest
