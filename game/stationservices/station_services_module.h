// The station services' registrations: the interaction classes'
// factories and pools (blocks of 20, found by the DJB2 key of the
// lower-cased class name) and of the station's service components (their
// own keys), then the resource types "MarketClass" (tag
// "marketclass") and "MarketCategory" (tag "marketcategory") of the group
// "Project". Start-ups and shut-downs are counted: the first start-up
// registers, the last shut-down destroys the factories, then their pools,
// then the resource types. Called on the module table's thread.
#pragma once

namespace StationServicesModule {

void StartUp();
void ShutDown();
bool IsStarted();

}  // namespace StationServicesModule
