// Recording fakes of what behaviours reach through the pilot object: the
// pilot, the ship's comms and chatter, the group's tactic sets, the ship's
// targeting and the location's ships. Each records its calls or answers from fields the test
// sets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/interfaces/ai_pilot.h"
#include "game/interfaces/crime_and_law.h"
#include "game/interfaces/location_information.h"
#include "game/interfaces/sensor_contacts.h"
#include "game/interfaces/ship_comms.h"
#include "game/interfaces/space_location_admin.h"
#include "game/interfaces/tactic_sets.h"
#include "game/interfaces/target_calculation.h"
#include "tests/game/ai_pilots/steering_fixture.h"

namespace ai_test {

// The pilot as behaviours reach it: what it was asked to do, in order.
class RecordingPilot final : public IAIPilot {
 public:
  // The creator is not taken from here; a test that needs one assigns the public field.
  void SetCreatorStation(const GameObjectHandle&) override {}
  void SetShip(const GameObjectHandle& s) override { ship = s; }
  const GameObjectHandle& CreatorStationRef() const override { return creator; }
  const GameObjectHandle& ShipRef() const override { return ship; }
  void GetPilotObject(GameObjectHandle* out) const override { *out = pilotObject; }
  // Logs for example "RespondAt (none) at one" when the response has no chatter event and the
  // target is set. The state name goes to respondAtStates, as "" when null, so the two stay in
  // step.
  void RespondAt(const PilotResponse& response, const GameObjectHandle& target) override {
    calls.push_back(std::string("RespondAt ") + Chatter(response) + (target.IsSet() ? " at one" : " at none"));
    respondAtStates.push_back(response.stateName.Get() != nullptr ? response.stateName.Get() : "");
  }
  // The n-th entry of states belongs to the n-th Respond, not to the n-th entry of calls, which
  // also holds the RespondAt and EnterDefaultState entries.
  void Respond(const PilotResponse& response) override {
    calls.push_back("Respond " + Chatter(response));
    states.push_back(response.stateName.Get() != nullptr ? response.stateName.Get() : "");
  }
  // Ignored, as SetRole is: GetDefaultState and RoleRef answer from fields that the test fills
  // directly.
  void SetDefaultState(const char*, bool) override {}
  void EnterDefaultState() override { calls.push_back("EnterDefaultState"); }
  void SetRole(const char*) override {}
  const oStringA& RoleRef() const override { return role; }
  void SetSkill(float s) override { skill = s; }
  float GetSkill() const override { return skill; }
  // Independent of SetSkill; a test that depends on the rank must set it separately.
  int32_t GetSkillRank() const override { return rank; }
  // Returns the plain skill, with no scaling applied.
  float GetSkillScaled() const override { return skill; }
  // Both rolls are fixed at 0, so behaviour that depends on them repeats exactly from run to run.
  float RollRangeA() override { return 0.0f; }
  float RollRangeB() override { return 0.0f; }
  void SetTemperament(float t) override { temperament = t; }
  float GetTemperament() const override { return temperament; }
  oStringA GetChatterTable() const override { return oStringA(); }
  void SetChatterTable(const char*) override {}
  oStringA GetDefaultState() const override { return defaultState; }
  bool IsLawEnforcement() const override { return lawEnforcement; }
  const char* GetCurrentStateName() const override { return ""; }
  // A contact that is already known is not added twice, so the size of cargoContacts counts
  // distinct ships.
  void AddCargoContact(const GameObjectHandle& s) override {
    for (const GameObjectHandle& known : cargoContacts) {
      if (known == s) return;
    }
    cargoContacts.push_back(s);
  }
  bool IsCargoContact(const GameObjectHandle& s) const override {
    for (const GameObjectHandle& known : cargoContacts) {
      if (known == s) return true;
    }
    return false;
  }
  // Dropped on purpose of the fixed answer: GetCounter keeps returning what the test put in
  // counter.
  void AddToCounter(int32_t) override {}
  int32_t GetCounter() const override { return counter; }
  void GetWatchedTarget(GameObjectHandle* out) const override { *out = watched; }
  bool TargetHasCargo() const override { return targetHasCargo; }
  void AddHostile(const GameObjectHandle&) override {}
  // Writes an empty handle instead of leaving out untouched, so the caller never reads a stale
  // one.
  void NearestHostile(GameObjectHandle* out) override { *out = GameObjectHandle(); }
  void AddSatisfiedVictim(const GameObjectHandle&) override {}
  bool IsSatisfiedVictim(const GameObjectHandle&) const override { return false; }
  bool HasSatisfiedVictims() const override { return false; }

  // Building a std::string from a null pointer is undefined, so a missing event gets a readable
  // placeholder.
  static std::string Chatter(const PilotResponse& response) {
    return response.chatterEvent.Get() != nullptr ? response.chatterEvent.Get() : "(none)";
  }

  GameObjectHandle ship, none, pilotObject, creator;
  oStringA role;
  float skill = 0.0f;
  float temperament = 0.0f;
  bool lawEnforcement = false;
  int32_t counter = 0;
  int32_t rank = 0;
  oStringA defaultState;
  GameObjectHandle watched;
  bool targetHasCargo = false;
  std::vector<std::string> calls;
  std::vector<std::string> states;           // of each Respond
  std::vector<std::string> respondAtStates;  // of each RespondAt
  std::vector<GameObjectHandle> cargoContacts;
};

// Drops outgoing messages and keeps the registered listeners, so that a test can play an incoming
// message to them with Deliver.
class RecordingComms final : public IShipComms {
 public:
  void SendToShip(const GameObjectHandle&, int32_t, const char*, const GameObjectHandle&) override {}
  void Broadcast(int32_t, const char*, const GameObjectHandle&) override {}
  void AddListener(IShipCommsListener* listener) override { listeners.push_back(listener); }
  // Removes the first match and returns at once, because erase invalidates the iterator. A
  // listener added twice needs two removals, and an unknown one changes nothing.
  void RemoveListener(IShipCommsListener* listener) override {
    for (auto it = listeners.begin(); it != listeners.end(); ++it) {
      if (*it == listener) {
        listeners.erase(it);
        return;
      }
    }
  }
  void Deliver(const GameObjectHandle& sender, int32_t kind) {
    // Walks a copy, so a listener may add or remove listeners from inside its callback. One that
    // is removed during a delivery still gets that message and must therefore still exist.
    for (IShipCommsListener* listener : std::vector<IShipCommsListener*>(listeners)) {
      listener->OnCommsMessage(sender, kind, nullptr);
    }
  }
  std::vector<IShipCommsListener*> listeners;
};

class RecordingChatter final : public IChatterSpeaker {
 public:
  // The event must not be null. An unset recipient is logged as " to all".
  void Say(const char* event, const GameObjectHandle& recipient) override {
    lines.push_back(std::string(event) + (recipient.IsSet() ? " to one" : " to all"));
  }
  std::vector<std::string> lines;
};

// Attacks, flees, formations, patrols and cruises are kept as values in their own vectors, while
// the other recorded calls become text in calls, apart from ClearAttackSlot, which fills cleared.
// The order of calls is known only within one vector, not between two of them.
class RecordingTactics final : public ITacticSets {
 public:
  void SetAttackParameters(float weight, const GameObjectHandle& member, const GameObjectHandle& target, int32_t slot,
                           bool disabled) override {
    attacks.push_back({weight, member, target, slot, disabled});
  }
  // Keeps the slot alone; which member it was cleared for is not recorded.
  void ClearAttackSlot(const GameObjectHandle&, uint32_t slot) override { cleared.push_back(slot); }
  void SetFleeParameters(float weight, const float away[3], const GameObjectHandle&, bool) override {
    // Copies the three components, since away points to memory owned by the caller. The disabled
    // flag is not kept.
    flees.push_back({weight, away[0], away[1], away[2]});
  }
  void ClearFleeParameters(const GameObjectHandle&) override { calls.push_back("ClearFlee"); }
  void ClearDummy(const GameObjectHandle&) override { calls.push_back("ClearDummy"); }
  void SetWingmanParameters(float, const GameObjectHandle&, const GameObjectHandle&, bool) override {}
  void SetFormationParameters(float weight, float referenceDistance, float speed, const GameObjectHandle& member,
                              const GameObjectHandle& reference, const oMatrix44& offset, bool, bool, bool) override {
    // The record takes only the translation of the offset; the whole matrix goes to
    // formationOffsets at the same index, for tests that also check the rotation. The three flags
    // are dropped.
    formations.push_back({weight, referenceDistance, speed, member, reference, offset.translation});
    formationOffsets.push_back(offset);
  }
  void ClearFormationParameters(const GameObjectHandle&) override { calls.push_back("ClearFormation"); }
  void SetReactParameters(float weight, float reaction, const GameObjectHandle& member, bool disabled) override {
    // std::to_string prints a float with six decimals, so weight 1 and reaction 0.5 for a set
    // member give "React 1.000000 0.500000 one". Expected strings must be written that way.
    calls.push_back("React " + std::to_string(weight) + " " + std::to_string(reaction) +
                    (member.IsSet() ? " one" : " none") + (disabled ? " disabled" : ""));
  }
  void ClearReactParameters(const GameObjectHandle& member) override {
    calls.push_back(std::string("ClearReact") + (member.IsSet() ? " one" : " none"));
  }
  void SetMiningParameters(float weight, float a, float b, const GameObjectHandle& member, bool disabled) override {
    // Same text form as React, with the weight first and then a and b in parameter order.
    calls.push_back("Mining " + std::to_string(weight) + " " + std::to_string(a) + " " + std::to_string(b) +
                    (member.IsSet() ? " one" : " none") + (disabled ? " disabled" : ""));
  }
  void ClearMiningParameters(const GameObjectHandle& member) override {
    calls.push_back(std::string("ClearMining") + (member.IsSet() ? " one" : " none"));
  }
  void SetPatrolParameters(const float radii[2], oVector4 vector, float rate, const GameObjectHandle& member,
                           const GameObjectHandle& reference, const oMatrix44& offset, float weight,
                           const PatrolPoint* points, uint32_t pointCount, float divisor, bool disabled) override {
    // The initialisers follow the field order of Patrol, so a field moved there must move here
    // too. The empty braces stand for points, which the loop fills.
    Patrol patrol{{radii[0], radii[1]}, vector, rate, member, reference, offset, weight, {}, divisor, disabled};
    // Copies the points because the caller's array need only last for the call. With a count of 0
    // the pointer is never read, so it may be null.
    for (uint32_t i = 0; i < pointCount; ++i) patrol.points.push_back(points[i]);
    patrols.push_back(patrol);
  }
  void ClearPatrolParameters(const GameObjectHandle&) override { calls.push_back("ClearPatrol"); }
  void SetDockingParameters(float weight, const GameObjectHandle& member, const GameObjectHandle& target,
                            uint32_t stage, bool disabled) override {
    // For weight 1, a set member and target and stage 2 this gives "Docking 1.000000 one at one
    // stage 2".
    calls.push_back("Docking " + std::to_string(weight) + (member.IsSet() ? " one" : " none") +
                    (target.IsSet() ? " at one" : " at none") + " stage " + std::to_string(stage) +
                    (disabled ? " disabled" : ""));
    // The text says only whether a target was set; the handle itself is kept here, one for each
    // docking call.
    dockingTargets.push_back(target);
  }
  void ClearDockingParameters(const GameObjectHandle&) override { calls.push_back("ClearDocking"); }
  std::vector<GameObjectHandle> dockingTargets;
  // May be declared after the method that uses it, because member function bodies are compiled as
  // if the class were already complete.
  struct Patrol {
    float radii[2];
    oVector4 vector;
    float rate;
    GameObjectHandle member, reference;
    oMatrix44 offset;
    float weight;
    std::vector<PatrolPoint> points;
    float divisor;
    bool disabled;
  };
  std::vector<Patrol> patrols;
  void SetLaunchParameters(float weight, const GameObjectHandle& member, const GameObjectHandle& target, uint32_t stage,
                           bool disabled) override {
    // Unlike docking, the target survives only as "from one" or "from none"; its handle is not
    // stored.
    calls.push_back("Launch " + std::to_string(weight) + (member.IsSet() ? " one" : " none") +
                    (target.IsSet() ? " from one" : " from none") + " stage " + std::to_string(stage) +
                    (disabled ? " disabled" : ""));
  }
  void SetCruiseParameters(float weight, const GameObjectHandle& member, uint64_t frameKey,
                           const double destination[4][4], double cruiseDistance, const GameObjectHandle& target,
                           bool cruiseFlag, bool disabled) override {
    // Of the 4x4 destination only the first element of the last row is kept, in double precision.
    cruises.push_back({weight, member, frameKey, destination[3][0], cruiseDistance, target, cruiseFlag, disabled});
  }
  void ClearCruiseParameters(const GameObjectHandle&) override { calls.push_back("ClearCruise"); }
  struct Cruise {
    float weight;
    GameObjectHandle member;
    uint64_t frameKey;
    double x;  // the destination's x
    double cruiseDistance;
    GameObjectHandle target;
    bool cruiseFlag, disabled;
  };
  std::vector<Cruise> cruises;
  // Filled by position in SetAttackParameters, so the order of the fields matters.
  struct Attack {
    float weight;
    GameObjectHandle member, target;
    int32_t slot;
    bool disabled;
  };
  struct Formation {
    float weight, referenceDistance, speed;
    GameObjectHandle member, reference;
    // The translation of the offset that was passed in.
    oVector4 point;
  };
  std::vector<Attack> attacks;
  std::vector<Formation> formations;
  std::vector<oMatrix44> formationOffsets;
  std::vector<uint32_t> cleared;
  // Each inner vector has four elements: the weight at 0 and the direction at 1 to 3.
  std::vector<std::vector<float>> flees;  // weight, direction
  std::vector<std::string> calls;
};

class CurrentTargeting final : public ITargetCalculation {
 public:
  // Only index 1 has a target state; every other index answers null. The pointer refers to a
  // member, so it is valid only while this object lives.
  ITargetState* GetTargetState(uint32_t index) override { return index == 1 ? &current : nullptr; }
  steering_test::Target current;
};

// The ship's sensors: every contact and the ship contacts, as the test fills
// them.
class ShipsRadar final : public ISensorContacts {
 public:
  float GetSensorValue() const override { return 0.0f; }
  void SetSensorValue(float) override {}
  // The two maps are filled separately: a ship meant to show up in both must be added to each.
  const RadarContactMap* GetContactMap() const override { return &contacts; }
  const RadarContactMap* GetShipContactMap() const override { return &ships; }
  RadarContactMap contacts, ships;
};

// The ship's crime-and-law service: no bounties, and the ship linked to it.
class LinkedShipLaw final : public ICrimeAndLaw {
 public:
  // The same 0 for every faction, so no target is ever wanted here.
  uint64_t GetBountyForFaction(uint64_t) const override { return 0; }
  void SetLawEnforced(bool) override {}
  GameObjectHandle GetLinkedShip() const override { return linked; }
  GameObjectHandle linked;
};

// The location: its ships and a restricted zone.
class ShipsAdmin final : public ISpaceLocationAdmin {
 public:
  int32_t GetState() const override { return 4; }
  // Replaces what the caller's vector held instead of appending to it.
  void GetShips(std::vector<GameObjectHandle>& out) const override { out = ships; }
  void GetInstallations(std::vector<GameObjectHandle>& out) const override { out = installations; }
  bool IsInRestrictedZone(const GameObjectHandle&, RestrictedZoneBody* nearest) const override {
    // The body is written only inside a restricted zone and only when the caller asked for it;
    // otherwise the caller's value stays as it was.
    if (restricted && nearest != nullptr) *nearest = body;
    return restricted;
  }
  std::vector<GameObjectHandle> ships;
  std::vector<GameObjectHandle> installations;
  bool restricted = false;
  RestrictedZoneBody body;
};

// A place whose polity makes "Slaves" illegal and nothing else.
class SlavesIllegalPlace final : public ILocationInformation {
 public:
  const std::vector<oStringA>* GetFirstMarketExports() const override { return nullptr; }
  // Null as well: the rule about "Slaves" is answered only by IsIllegalInCurrentPolity.
  const std::vector<oStringA>* GetFirstPolityIllegalCommodities() const override { return nullptr; }
  oStringA GetMinorFactionState() const override { return oStringA(); }
  bool IsIllegalInCurrentPolity(const oStringA& commodity) const override {
    // An exact, case-sensitive match, so "slaves" would count as legal.
    return std::string(commodity.Text()) == "Slaves";
  }
};

}  // namespace ai_test
