// The twelve mission progression element types: their creators, made in the
// mission module's order and kept in module globals, each registering its
// type in the element registry.
//
// Game thread.
#pragma once

#include <array>
#include <cstddef>

// The type names in the order their creators are made.
inline constexpr std::array<const char*, 12> kMissionElementTypeNames = {
    "InstantWin",
    "PlayerHandsInMissionAtStation",
    "Timeout",
    "PlayerDies",
    "MissionInfoPanelMessage",
    "PlayerKillsShip",
    "PlayerEventOverride",
    "PlayerEventOverride2",
    "MissionExternalPanelEntry",
    "MissionFailedExternalPanelEntry",
    "NpcMessenger",
    "CapitalShipObjectiveDestroyed",
};

// Makes the twelve creators (a creator that cannot be had leaves its global
// empty); creators made before stay.
void CreateMissionElementCreators();
// Destroys them in the order they were made; the last one takes the element
// registry with it.
void DestroyMissionElementCreators();
