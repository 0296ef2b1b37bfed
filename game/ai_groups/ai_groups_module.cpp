/*
 * Builds one type object for each component class and resource kind of the AI group code on the
 * first start-up and deletes them on the last shutdown. A single GroupsState holds the start count
 * and the owning pointers, and Startup and Shutdown both work on it. Making a type object is what
 * registers it, so the pointers are kept here just for the release. The calls must pair up and
 * stay on one thread, since the count is a plain integer with no lock.
 */
#include "game/ai_groups/ai_groups_module.h"

#include <cstdint>
#include <new>

#include "engine/objects/component_type.h"
#include "game/ai_groups/ai_fire_control.h"
#include "game/ai_groups/ai_intent.h"
#include "game/ai_groups/ai_knowledge.h"
#include "game/ai_groups/ambient_spawner.h"
#include "game/ai_groups/countermeasure_controller.h"
#include "game/ai_groups/docking_computer.h"
#include "game/ai_groups/group_controller.h"
#include "game/ai_groups/group_resources.h"
#include "game/ai_groups/niggle_tracker.h"
#include "game/ai_groups/npc_name_generator.h"
#include "game/ai_groups/obstacle_avoidance.h"
#include "game/ai_groups/pilot_skill.h"
#include "game/ai_groups/replicated_scalar_pair.h"
#include "game/ai_groups/ship_combat_facts.h"
#include "game/ai_groups/situation_assessment.h"
#include "game/ai_groups/standin_carrier_bays.h"
#include "game/ai_groups/standin_group_parameters.h"
#include "game/ai_groups/tactic_resources.h"
#include "game/ai_groups/tactic_sets.h"
#include "game/ai_groups/threat_assessment.h"
#include "game/ai_groups/unit_controller.h"

namespace AIGroupsModule {

namespace {

// Every pointer is owned here and is null before the first start-up, after the last shutdown, and
// for a type whose allocation failed. A new type needs three edits that belong together: a field
// here, a new in Startup and a delete with reset in Shutdown.
struct GroupsState {
  uint32_t starts = 0;
  ComponentType<PilotSkill>* pilotSkill = nullptr;
  ComponentType<AIKnowledge>* knowledge = nullptr;
  ComponentType<ReplicatedScalarPair>* scalarPair = nullptr;
  ComponentType<NiggleTracker>* niggleTracker = nullptr;
  ComponentType<UnitController>* unitController = nullptr;
  ComponentType<ObstacleAvoidance>* avoidance = nullptr;
  ComponentType<SituationAssessment>* situation = nullptr;
  ComponentType<ThreatAssessment>* threat = nullptr;
  ComponentType<ShipCombatFacts>* combatFacts = nullptr;
  ComponentType<AIFireControl>* fireControl = nullptr;
  ComponentType<AIIntent>* intent = nullptr;
  ComponentType<AIAmbientSpawner>* ambientSpawner = nullptr;
  ComponentType<CountermeasureController>* countermeasures = nullptr;
  ComponentType<DockingComputer>* dockingComputer = nullptr;
  TacticResourceType* tactics = nullptr;
  TacticResourceType* tacticSets = nullptr;
  ComponentType<GroupController>* groupController = nullptr;
  ComponentType<TacticSets>* tacticSetsComponent = nullptr;
  ComponentType<NpcNameGenerator>* nameGenerator = nullptr;
  GroupResourceType* groupMembers = nullptr;
  GroupResourceType* formations = nullptr;
  ComponentType<StandInGroupParameters>* groupParameters = nullptr;
  ComponentType<StandInCarrierBays>* carrierBays = nullptr;
};

// The state is made at the first call, so it does not depend on the order in which static objects
// of other source files are initialised.
GroupsState& TheGroupsState() {
  static GroupsState state;
  return state;
}

}  // namespace

void Startup() {
  GroupsState& s = TheGroupsState();
  // The value before the increment decides: with two start-ups the first sees 0 and builds, the
  // second sees 1 and returns. Without this test a second start-up would overwrite the pointers
  // and leak the first set of type objects.
  if (s.starts++ != 0) return;
  // With nothrow a failed allocation gives null, the constructor does not run and the start-up
  // goes on with the next type. The arguments are the class name, the pool's element count, its
  // block limit and the class key.
  s.knowledge = new (std::nothrow) ComponentType<AIKnowledge>(AIKnowledge::kClassName, AIKnowledge::kPoolElements,
                                                              FixedPool::kUnlimitedBlocks, AIKnowledge::kClassKey);
  s.scalarPair = new (std::nothrow)
      ComponentType<ReplicatedScalarPair>(ReplicatedScalarPair::kClassName, ReplicatedScalarPair::kPoolElements,
                                          FixedPool::kUnlimitedBlocks, ReplicatedScalarPair::kClassKey);
  s.niggleTracker = new (std::nothrow) ComponentType<NiggleTracker>(
      NiggleTracker::kClassName, NiggleTracker::kPoolElements, FixedPool::kUnlimitedBlocks, NiggleTracker::kClassKey);
  s.pilotSkill = new (std::nothrow) ComponentType<PilotSkill>(PilotSkill::kClassName, PilotSkill::kPoolElements,
                                                              FixedPool::kUnlimitedBlocks, PilotSkill::kClassKey);
  s.unitController =
      new (std::nothrow) ComponentType<UnitController>(UnitController::kClassName, UnitController::kPoolElements,
                                                       FixedPool::kUnlimitedBlocks, UnitController::kClassKey);
  s.avoidance = new (std::nothrow)
      ComponentType<ObstacleAvoidance>(ObstacleAvoidance::kClassName, ObstacleAvoidance::kPoolElements,
                                       FixedPool::kUnlimitedBlocks, ObstacleAvoidance::kClassKey);
  s.situation = new (std::nothrow)
      ComponentType<SituationAssessment>(SituationAssessment::kClassName, SituationAssessment::kPoolElements,
                                         FixedPool::kUnlimitedBlocks, SituationAssessment::kClassKey);
  s.threat =
      new (std::nothrow) ComponentType<ThreatAssessment>(ThreatAssessment::kClassName, ThreatAssessment::kPoolElements,
                                                         FixedPool::kUnlimitedBlocks, ThreatAssessment::kClassKey);
  // This type passes the name and element count alone and leaves the block limit and class key to
  // the constructor, as do the ambient spawner, the group parameters and the carrier bays below.
  s.combatFacts =
      new (std::nothrow) ComponentType<ShipCombatFacts>(ShipCombatFacts::kClassName, ShipCombatFacts::kPoolElements);
  s.fireControl = new (std::nothrow) ComponentType<AIFireControl>(
      AIFireControl::kClassName, AIFireControl::kPoolElements, FixedPool::kUnlimitedBlocks, AIFireControl::kClassKey);
  s.intent = new (std::nothrow) ComponentType<AIIntent>(AIIntent::kClassName, AIIntent::kPoolElements,
                                                        FixedPool::kUnlimitedBlocks, AIIntent::kClassKey);
  s.ambientSpawner =
      new (std::nothrow) ComponentType<AIAmbientSpawner>(AIAmbientSpawner::kClassName, AIAmbientSpawner::kPoolElements);
  s.countermeasures = new (std::nothrow) ComponentType<CountermeasureController>(
      CountermeasureController::kClassName, CountermeasureController::kPoolElements, FixedPool::kUnlimitedBlocks,
      CountermeasureController::kClassKey);
  s.dockingComputer =
      new (std::nothrow) ComponentType<DockingComputer>(DockingComputer::kClassName, DockingComputer::kPoolElements,
                                                        FixedPool::kUnlimitedBlocks, DockingComputer::kClassKey);
  // One resource class serves two kinds, and the flag picks between them: false for the tactics,
  // true for the tactic sets.
  s.tactics = new (std::nothrow) TacticResourceType(false);
  s.tacticSets = new (std::nothrow) TacticResourceType(true);
  s.groupController =
      new (std::nothrow) ComponentType<GroupController>(GroupController::kClassName, GroupController::kPoolElements,
                                                        FixedPool::kUnlimitedBlocks, GroupController::kClassKey);
  s.tacticSetsComponent = new (std::nothrow) ComponentType<TacticSets>(
      TacticSets::kClassName, TacticSets::kPoolElements, FixedPool::kUnlimitedBlocks, TacticSets::kClassKey);
  s.nameGenerator =
      new (std::nothrow) ComponentType<NpcNameGenerator>(NpcNameGenerator::kClassName, NpcNameGenerator::kPoolElements,
                                                         FixedPool::kUnlimitedBlocks, NpcNameGenerator::kClassKey);
  // Here too one class is made twice; the two objects differ in nothing but the kind passed to the
  // constructor.
  s.groupMembers = new (std::nothrow) GroupResourceType(GroupResourceType::Kind::kGroupMembers);
  s.formations = new (std::nothrow) GroupResourceType(GroupResourceType::Kind::kFormationData);
  s.groupParameters = new (std::nothrow)
      ComponentType<StandInGroupParameters>(StandInGroupParameters::kClassName, StandInGroupParameters::kPoolElements);
  s.carrierBays = new (std::nothrow)
      ComponentType<StandInCarrierBays>(StandInCarrierBays::kClassName, StandInCarrierBays::kPoolElements);
}

void Shutdown() {
  GroupsState& s = TheGroupsState();
  // The zero test comes first because starts is unsigned: a shutdown without a start-up would
  // otherwise wrap it to 4294967295 and stop the next start-up from building anything. With a
  // count of 2 the first shutdown leaves 1 and returns, the second reaches 0 and releases.
  if (s.starts == 0 || --s.starts != 0) return;
  // The types go in the order they were made, not in reverse. Deleting a null pointer does
  // nothing, which covers types that failed to allocate, and the resets return the state to what
  // it was before the first start-up, so a later Startup can build again.
  delete s.knowledge;
  s.knowledge = nullptr;
  delete s.scalarPair;
  s.scalarPair = nullptr;
  delete s.niggleTracker;
  s.niggleTracker = nullptr;
  delete s.pilotSkill;
  s.pilotSkill = nullptr;
  delete s.unitController;
  s.unitController = nullptr;
  delete s.avoidance;
  s.avoidance = nullptr;
  delete s.situation;
  s.situation = nullptr;
  delete s.threat;
  s.threat = nullptr;
  delete s.combatFacts;
  s.combatFacts = nullptr;
  delete s.fireControl;
  s.fireControl = nullptr;
  delete s.intent;
  s.intent = nullptr;
  delete s.ambientSpawner;
  s.ambientSpawner = nullptr;
  delete s.countermeasures;
  s.countermeasures = nullptr;
  delete s.dockingComputer;
  s.dockingComputer = nullptr;
  delete s.tactics;
  s.tactics = nullptr;
  delete s.tacticSets;
  s.tacticSets = nullptr;
  delete s.groupController;
  s.groupController = nullptr;
  delete s.tacticSetsComponent;
  s.tacticSetsComponent = nullptr;
  delete s.nameGenerator;
  s.nameGenerator = nullptr;
  delete s.groupMembers;
  s.groupMembers = nullptr;
  delete s.formations;
  s.formations = nullptr;
  delete s.groupParameters;
  s.groupParameters = nullptr;
  delete s.carrierBays;
  s.carrierBays = nullptr;
}

}  // namespace AIGroupsModule
