// The streaming module's start-up and shutdown, called by the application's
// module table on the RunLoop thread: the "StreamLODWeights" resource type,
// the two component types (pools of 20) with their factory registrations,
// and the shared part name "STATIC" (made on the first start-up, released
// on the last shutdown; starts and stops are counted).
#pragma once

#include "src/core/text/string.h"

class GenericResourceType;

namespace StreamingModule {

void StartUp();
void ShutDown();
bool IsStarted();

// "STATIC": the part whose memory counts as a provider's own; the null
// string while the module is not started.
const oStringA& StaticPartName();
// The registration of "StreamLODWeights" (group "Project", version 1, tag
// "lodweights"); null while the module is not started.
GenericResourceType* WeightsType();

}  // namespace StreamingModule
