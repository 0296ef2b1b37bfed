// AITrafficModule: makes the traffic's resource kind "MaintainShipPopulationFile"
// ("maint") and its components known at start-up (each
// a pool of 20 reserved for its class and a factory in "component" under
// its class key): the potency, the object id index and its entries, the
// location member sets and their members, and the ships' creation records;
// and the activities (pools of 20, in "activity" under the keys of their
// names): the random, the inline and the file's ship populations and the ship and
// group injectors; and takes them back at shutdown. Start-ups and
// shutdowns are counted: the first start-up registers, the last shutdown
// releases.
//
// Call on the module table's thread while no traffic object exists.
#pragma once

namespace AITrafficModule {

void Startup();
void Shutdown();

}  // namespace AITrafficModule
