// A GPU query (o3dQuery): kinds 0 event, 1 occlusion, 4 timestamp and 5
// timestamp-disjoint get a device query; kinds 2 and 3 never do (beginning
// and ending them only marks them issued). The device makes its queries'
// device objects again when it rebuilds its back-buffer resources.
//
// Threads: made on any thread (linked under the device lock); begun, ended
// and read on the device thread.
// Bad input: kinds above 5 get no device query; ReadResult writes its
// 8-byte result only when `size` is at least 8.
#pragma once

#include <cstdint>

#include "src/core/o3d/o3d_device_object.h"

namespace sd3d {
class Query;
}
class o3dDevice;

class o3dQuery final : public o3dDeviceObject {
 public:
  // 0 the result is available, 1 not yet, 2 there is none.
  uint32_t ReadResult(uint32_t* out, uint32_t size, bool flush);
  uint32_t Kind() const { return kind_; }
  bool Issued() const { return issued_ != 0; }
  sd3d::Query* GetD3D() const { return d3dQuery_; }
  // Releases the device query and makes a new one (failure reported; the
  // query then has none).
  void CreateD3DQuery();

 private:
  friend class o3dDevice;
  friend class o3dDeviceContext;
  o3dQuery(o3dDevice* device, uint32_t kind);
  ~o3dQuery() override;

  o3dDevice* device_;
  uint8_t kind_;
  uint8_t issued_ = 0;
  sd3d::Query* d3dQuery_ = nullptr;
};
