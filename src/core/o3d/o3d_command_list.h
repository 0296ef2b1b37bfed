// A finished recording of a deferred device context (o3dCommandList): the
// device's command list, executed later on the immediate context. A failed
// finish still gives the object, without a device list; executing it does
// nothing.
//
// Threads: made on the recording thread, executed and released on the
// thread that owns the immediate context.
// Bad input: none (the list is only made by FinishCommandList).
#pragma once

#include "src/core/o3d/o3d_device_object.h"

namespace sd3d {
class CommandList;
}

class o3dCommandList final : public o3dDeviceObject {
 public:
  // Null when the pool cannot grow.
  static o3dCommandList* Create();
  sd3d::CommandList* GetD3D() const { return list_; }
  // Takes over the reference; a previous list is released.
  void SetD3D(sd3d::CommandList* list);

  // Lists live in a pool; the deleting destructor hands the storage back.
  static void operator delete(void* p);

 private:
  o3dCommandList() = default;
  ~o3dCommandList() override;
  sd3d::CommandList* list_ = nullptr;
};
