// The ship models a traffic population spawns for a role text.
//
// ChooseShipModelsForRole matches the role text (without case, with "*"
// and "?") against the role patterns in a fixed order ("*Trader*",
// "*Smuggler*", "*Bounty Hunter*", "*Miner*", "*Pirate*", "*Police*",
// "*Military*", "*Commuter*"); the first match gives the weighted list, and
// a role that matches none gives an empty one. In a supercruise location
// every model name ends in "_SuperCruise".
//
// Before each spawn one model is drawn from the models eligible where the
// ship is made: without location data only models of no allegiance; in
// supercruise no fighter; otherwise a model of no allegiance, or of the
// allegiance of the faction in charge (compared without case; an unknown
// allegiance takes every model). The draw r in [0, eligible weight) walks
// the eligible models in list order: the first with r < weight is taken,
// else r -= weight; none taken gives an empty name.
//
// Game thread (the draw uses the process-wide generator).
#pragma once

#include <vector>

#include "src/core/text/string.h"

struct ShipModelWeight {
  oStringA model;
  // Empty: any.
  oStringA allegiance;
  float weight = 0.0f;
  bool fighter = false;
};

struct ShipModelEligibility {
  // The location has information data.
  bool hasData = true;
  // The allegiance of the faction in charge (empty: not known).
  oStringA allegiance;
  bool supercruise = false;
};

std::vector<ShipModelWeight> ChooseShipModelsForRole(const char* role, bool supercruise);

bool IsEligibleShipModel(const ShipModelWeight& model, const ShipModelEligibility& where);
float EligibleShipModelWeight(const std::vector<ShipModelWeight>& models, const ShipModelEligibility& where);
// The model the draw r (in [0, EligibleShipModelWeight)) falls on.
oStringA PickShipModel(const std::vector<ShipModelWeight>& models, const ShipModelEligibility& where, float r);
// PickShipModel with r drawn from the process-wide generator.
oStringA DrawShipModel(const std::vector<ShipModelWeight>& models, const ShipModelEligibility& where);
