/*
 * Keeps the behaviour names and their keys in one constant table and answers key lookups by a
 * linear, case-sensitive search through it.
 */
#include "game/ai_pilots/behaviour_catalogue.h"

#include <cstring>

namespace BehaviourCatalogue {

namespace {

// The array length is fixed by kCount. A surplus row fails to compile, but a missing one leaves a
// null name that KeyOf would hand to strcmp, so change the count together with the rows.
constexpr BehaviourClass kClasses[kCount] = {
    {"AIAttackTarget", 0x9F9E7D8Eu},
    {"AICapitalShip", 0x57A72D01u},
    {"AICargoManagement", 0x1560D718u},
    {"AICruisePatrol", 0x8BA66ECCu},
    {"AIDockAtStation", 0x1D8F0D27u},
    {"AIDocked", 0x849C7B59u},
    {"AIEjectCargo", 0x7C1D0C06u},
    {"AIJumpAway", 0x8CBD5C7Du},
    {"AIFlee", 0xF1C93E2Bu},
    {"AIMineAsteroids", 0xA3DA7D26u},
    {"AIPassThrough", 0xC622BA07u},
    {"AIPirate", 0xA035E0F4u},
    {"AIPiracyResponse", 0x6C2C4426u},
    {"AIRandomChatter", 0x63841E9Bu},
    {"AIRespondToTransmission", 0x584F3D57u},
    {"AIScanReaction", 0xB0ED58E9u},
    {"AIScanShips", 0x010063BBu},
    {"AIScoopCargo", 0x52426C1Fu},
    {"AITimedStateChange", 0x36551249u},
    {"AIWaitNearStation", 0x1BF6C34Cu},
    {"AttackNearestHostile", 0xA20FCF07u},
    {"SelfPreservation", 0x9568F791u},
    {"CheckParentSituation", 0x26C116EDu},
    {"PatrolHere", 0x7D816B5Bu},
    {"AIReactions", 0x4B719BB7u},
    {"AIPerformActionConditional", 0xB45D521Cu},
};

}  // namespace

const BehaviourClass* Classes() { return kClasses; }

uint32_t KeyOf(const char* name) {
  // Tested first because strcmp may not be given a null pointer.
  if (name == nullptr) return 0;
  for (const BehaviourClass& c : kClasses) {
    if (std::strcmp(c.name, name) == 0) return c.key;
  }
  return 0;
}

}  // namespace BehaviourCatalogue
