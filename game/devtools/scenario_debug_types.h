// The scenario debug module's types: the scenario command activities and
// the two scenario components, each with a pool of 20 that grows by blocks
// without limit, registered by class key (an activity's key is the DJB2
// hash of its lower-cased type name) in the order of kScenarioDebugTypes.
// Types not made yet (kScenarioDebugTypes' built flag clear) are skipped.
// Module start-up and shut-down, on the game thread.
#pragma once

#include <cstdint>

struct ScenarioDebugType {
  const char* typeName;
  bool component;
  uint32_t classKey;
  bool built;
};

inline constexpr ScenarioDebugType kScenarioDebugTypes[] = {
    {"dbgPlayAnimation", false, 0xEB8E8628u, true},
    {"dbgTrackCameraToAnimBone", false, 0x720F8DDCu, true},
    {"dbgTrackShipToAnimBone", false, 0x3EC9F0A7u, true},
    {"dbgCreateScenarioShip", false, 0xA6DD5A0Eu, true},
    {"dbgKillScenarioObject", false, 0xC50FC3E9u, true},
    {"dbgScenarioShipVisTrackWeapon", false, 0x53190BABu, true},
    {"dbgScenarioShipVisTrackExplode", false, 0x7A017C92u, true},
    {"dbgParticleTrigger", false, 0x79D0DC3Au, true},
    {"dbgParticleEmitter", false, 0xEB84DA00u, true},
    {"dbgMissileEvent", false, 0x01BB18AAu, true},
    {"ScenarioModelComponent", true, 0xE2C47D06u, true},
    {"ScenarioDirectorComponent", true, 0x594D95E1u, true},
    {"dbgForceAllocID", false, 0x90752199u, true},
};
inline constexpr uint32_t kScenarioDebugPoolElements = 20;

void RegisterScenarioDebugTypes();
void UnregisterScenarioDebugTypes();
bool AreScenarioDebugTypesRegistered();
