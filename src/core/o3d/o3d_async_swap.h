// The job type "o3dAsyncSwap": its run operation has the current device's
// presenter present the device's requested description with the present
// record the job carries (payload: an o3dPresentRecord). Nothing in the
// device layer posts it. Runs on the device thread; without a current device
// it does nothing.
#pragma once

#include "src/core/jobs/job_queue.h"

class o3dAsyncSwapJob final : public JobDescriptor {
 public:
  o3dAsyncSwapJob() : JobDescriptor("o3dAsyncSwap", 0) {}
  void Run(void* payload) override;
};

extern o3dAsyncSwapJob gO3dAsyncSwapJob;
