/*
 * Turns the choice lists into a tree of UI values and hands it to the movie in a single call. The
 * sender builds the payload first, and the payload builder passes both selected indices through
 * the clamp, so the movie gets an index that fits the list sent with it. A failed allocation gives
 * a null payload, and then nothing is sent.
 */
#include "game/screens/ship_scenario_choice.h"

#include "engine/ui/ui_interface_ref.h"

namespace ScreenPayloads {

// The empty test comes first because count - 1 would wrap for an unsigned 0. With 3 entries, 5
// gives 2 and -1 gives 0.
int32_t ChoiceIndex(int32_t index, size_t count) {
  if (index < 0 || count == 0) return 0;
  if (static_cast<size_t>(index) >= count) return static_cast<int32_t>(count - 1);
  return index;
}

UIValueRef ShipScenarioChoicePayload(const ShipScenarioChoice& choice) {
  UIRef<UIValueArray> ships = UIValueArray::Create(static_cast<uint32_t>(choice.ships.size()));
  UIRef<UIValueArray> scenarios = UIValueArray::Create(static_cast<uint32_t>(choice.scenarios.size()));
  UIRef<UIDataObject> data = UIDataObject6::Create();
  if (!ships || !scenarios || !data) return nullptr;
  for (const ShipChoiceEntry& ship : choice.ships) {
    // Each field's slot number must stay below the size in the object's type, here 0 to 3 of four.
    // A null return drops the whole payload, not just this entry.
    UIRef<UIDataObject> entry = UIDataObject4::Create();
    if (!entry) return nullptr;
    entry->SetString(0, "label", ship.label);
    entry->SetString(1, "description", ship.description);
    entry->SetString(2, "icon", ship.icon);
    entry->SetInt(3, "cost", ship.cost);
    ships->Append(UIValueRef(entry));
  }
  for (const ScenarioChoiceEntry& scenario : choice.scenarios) {
    UIRef<UIDataObject> entry = UIDataObject3::Create();
    if (!entry) return nullptr;
    entry->SetString(0, "label", scenario.label);
    entry->SetString(1, "description", scenario.description);
    entry->SetString(2, "icon", scenario.icon);
    scenarios->Append(UIValueRef(entry));
  }
  data->SetObjectField(0, "ships", UIValueRef(ships));
  data->SetObjectField(1, "scenarios", UIValueRef(scenarios));
  data->SetString(2, "name", choice.name);
  // The step through float rounds large balances: 16777217 becomes 16777216.
  data->SetNumberField(3, "credits", static_cast<double>(static_cast<float>(choice.credits)));
  data->SetInt(4, "shipsIndex", ChoiceIndex(choice.shipIndex, choice.ships.size()));
  data->SetInt(5, "scenariosIndex", ChoiceIndex(choice.scenarioIndex, choice.scenarios.size()));
  return UIValueRef(data);
}

bool SendShipScenarioChoice(UIMovieProxy* proxy, const ShipScenarioChoice& choice) {
  if (proxy == nullptr) return false;
  UIValueRef payload = ShipScenarioChoicePayload(choice);
  return payload && proxy->Invoke("SetData", payload);
}

}  // namespace ScreenPayloads
