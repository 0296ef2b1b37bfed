/*
 * Maps a role text to a weighted list of ship models and draws one model from it.
 * ChooseShipModelsForRole builds the list from a fixed table, and DrawShipModel then sums the
 * weights eligible at the place and picks within that sum. The sum and the pick share
 * IsEligibleShipModel and have to be given the same list and conditions, or the draw would not fit
 * the weights it walks.
 */
#include "game/ai_traffic/ship_models.h"

#include "engine/objects/wildcard_match.h"
#include "src/core/serialisation/random.h"

namespace {

struct ModelRow {
  const char* model;
  // An empty text lets the model appear under any allegiance. The pirate rows leave it empty for
  // Daskeln and Threnic too, which the other lists that have them tie to one allegiance.
  const char* allegiance;
  // A share relative to the other eligible rows. The draw is scaled to their sum, so the shares
  // stay in proportion when some rows are filtered out.
  float weight;
  bool fighter;
};

struct RoleModels {
  const char* pattern;
  std::vector<ModelRow> rows;
};

// Made once and never destroyed: its rows live in the engine heap, which
// the final shutdown releases before the process's exit handlers run, and a
// table destroyed there would read them from released memory.
const std::vector<RoleModels>& RoleTable() {
  // The order of the entries matters because the first matching pattern wins: "Pirate Trader" gets
  // the trader list, not the pirate one.
  static const std::vector<RoleModels>* table = new std::vector<RoleModels>{
      {"*Trader*",
       {{"Ulmeth", "", 0.15f, false},
        {"Mobrel", "", 0.2f, false},
        {"Sarnet", "", 0.08f, false},
        {"Helvar", "", 0.15f, false},
        {"Strelk", "", 0.07f, false},
        {"Dunmar", "", 0.1f, false},
        {"Ovrin", "", 0.05f, false},
        {"Galtesh", "", 0.07f, false},
        {"Pelmar", "", 0.03f, false},
        {"Daskeln", "Vazodo", 0.05f, false},
        {"Threnic", "Rivirerovi", 0.05f, false}}},
      {"*Smuggler*",
       {{"Ulmeth", "", 0.2f, false},
        {"Mobrel", "", 0.25f, false},
        {"Sarnet", "", 0.15f, false},
        {"Strelk", "", 0.1f, false},
        {"Helvar", "", 0.1f, false},
        {"Dunmar", "", 0.05f, false},
        {"Ovrin", "", 0.1f, false},
        {"Daskeln", "Vazodo", 0.025f, false},
        {"Threnic", "Rivirerovi", 0.025f, false}}},
      {"*Bounty Hunter*",
       {{"Pirsk", "", 0.25f, false},
        {"Fennric", "", 0.2f, false},
        {"Strelk", "", 0.25f, false},
        {"Daskeln", "Vazodo", 0.1f, false},
        {"Threnic", "Rivirerovi", 0.1f, false},
        {"Oskavel", "", 0.05f, false},
        {"Bulvarn", "", 0.05f, false}}},
      {"*Miner*",
       {{"Ulmeth", "", 0.2f, false},
        {"Sarnet", "", 0.2f, false},
        {"Strelk", "", 0.15f, false},
        {"Helvar", "", 0.1f, false},
        {"Dunmar", "", 0.1f, false},
        {"Ovrin", "", 0.15f, false},
        {"Oskavel", "", 0.03f, false},
        {"Galtesh", "", 0.07f, false}}},
      {"*Pirate*",
       {{"Ulmeth", "", 0.2f, false},
        {"Pirsk", "", 0.25f, false},
        {"Sarnet", "", 0.1f, false},
        {"Fennric", "", 0.15f, false},
        {"Strelk", "", 0.1f, false},
        {"Ovrin", "", 0.05f, false},
        {"Bulvarn", "", 0.05f, false},
        {"Oskavel", "", 0.05f, false},
        {"Daskeln", "", 0.02f, false},
        {"Threnic", "", 0.03f, false}}},
      {"*Police*", {{"Pirsk", "", 0.25f, false}, {"Fennric", "", 0.7f, false}, {"Bulvarn", "", 0.05f, false}}},
      {"*Military*",
       {{"Pirsk", "", 0.15f, false},
        {"Strelk", "", 0.15f, false},
        {"Fennric", "", 0.15f, false},
        {"Ovrin", "", 0.1f, false},
        {"Oskavel", "", 0.1f, false},
        {"Bulvarn", "", 0.05f, false},
        {"Daskeln", "Vazodo", 0.05f, false},
        {"Threnic", "Rivirerovi", 0.05f, false},
        {"Wisket", "Rivirerovi", 0.1f, true},
        {"Varrow", "Vazodo", 0.1f, true}}},
      {"*Commuter*",
       {{"Ulmeth", "", 0.35f, false},
        {"Sarnet", "", 0.2f, false},
        {"Strelk", "", 0.1f, false},
        {"Ovrin", "", 0.05f, false},
        {"Pelmar", "", 0.3f, false}}},
  };
  return *table;
}

}  // namespace

std::vector<ShipModelWeight> ChooseShipModelsForRole(const char* role, bool supercruise) {
  std::vector<ShipModelWeight> models;
  if (role == nullptr) return models;
  for (const RoleModels& entry : RoleTable()) {
    if (!ObjectNames::WildcardMatchNoCase(entry.pattern, role)) continue;
    for (const ModelRow& row : entry.rows) {
      ShipModelWeight model;
      // The suffix is added to fighters as well; they stay in the list here and are left out only
      // by IsEligibleShipModel.
      model.model = supercruise ? oStringA::FromFormat("%s_SuperCruise", row.model) : oStringA(row.model);
      model.allegiance = oStringA(row.allegiance);
      model.weight = row.weight;
      model.fighter = row.fighter;
      models.push_back(model);
    }
    // Stopping at the first match keeps the lists of two patterns from being mixed for one role.
    break;
  }
  return models;
}

bool IsEligibleShipModel(const ShipModelWeight& model, const ShipModelEligibility& where) {
  // This has to come before the allegiance test below, which accepts every model when the place's
  // allegiance is empty and would let Daskeln through without location data.
  if (!where.hasData && !model.allegiance.IsEmpty()) return false;
  if (where.supercruise && model.fighter) return false;
  return model.allegiance.IsEmpty() || where.allegiance.IsEmpty() ||
         oStringA::CompareNoCase(model.allegiance, where.allegiance) == 0;
}

// For the military list at a Vazodo place outside supercruise, Threnic (0.05) and Wisket (0.1)
// drop out and the sum is about 0.85. No eligible model gives 0.
float EligibleShipModelWeight(const std::vector<ShipModelWeight>& models, const ShipModelEligibility& where) {
  float sum = 0.0f;
  for (const ShipModelWeight& model : models) {
    if (IsEligibleShipModel(model, where)) sum += model.weight;
  }
  return sum;
}

oStringA PickShipModel(const std::vector<ShipModelWeight>& models, const ShipModelEligibility& where, float r) {
  for (const ShipModelWeight& model : models) {
    if (!IsEligibleShipModel(model, where)) continue;
    // With the police list and r = 0.3, Pirsk (0.25) is passed, r becomes 0.05, and Fennric (0.7)
    // is taken. The comparison is strict, so a row of weight 0 is not chosen by r = 0.
    if (r < model.weight) return model.model;
    r -= model.weight;
  }
  // Reached when nothing is eligible or r is not below the eligible sum; callers have to expect
  // the empty name.
  return oStringA();
}

oStringA DrawShipModel(const std::vector<ShipModelWeight>& models, const ShipModelEligibility& where) {
  // The sum is computed anew for each draw, so a change in the place's conditions counts from the
  // next ship on.
  return PickShipModel(models, where, RandomFloat(EligibleShipModelWeight(models, where)));
}
