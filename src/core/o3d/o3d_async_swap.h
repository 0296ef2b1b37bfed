// The work of the job type "o3dAsyncSwap" (gO3dAsyncSwapJob of the job type
// table): the current device's presenter presents the device's requested
// description with the present record the job carries (payload: an
// o3dPresentRecord). Every device binds it to gO3dAsyncSwapJob when it is
// made, so the table's descriptor is the one the renderer and the device
// layer share; nothing in the device layer posts it. Runs on the device
// thread; without a current device or with a null payload it does nothing.
#pragma once

#include "src/core/jobs/static_job_types.h"

void o3dAsyncSwapRun(void* payload);
