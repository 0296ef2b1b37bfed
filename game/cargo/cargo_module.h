// The cargo feature's start-up and shutdown: the pools and factories of
// CargoHold (32), CargoCanister (20) with the canister contents set-up
// handler (type key 1986869091), CargoRackComponent (64), the cargo load set-up
// handler (type key 96150145), EjectCargoActivity (20), ShipGridComponent
// (20), RefineryModule and RefineryManager (20 each), RepairManager,
// Repairer (20 each), Repairable (64), MiningChunkComponent and
// ShipMiningComponent (20 each), ThrusterModule (20) and MarkerComponent
// (20), the last nine
// under their class keys, then SchematicDisplayComponent (20, one block,
// key 0xE9828ADC), made in this order and deleted again in reverse by the
// shutdown. Counted: only the first start-up and the last
// shutdown act.
#pragma once

void RegisterCargoModule();
void UnregisterCargoModule();
