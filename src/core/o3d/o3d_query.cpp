/*
 * Maps a query kind to a device query, creates that query when the object is built, and turns the
 * outcome of a read into the codes 0, 1 and 2. The constructor creates the device query before
 * linking the object to its device. ReadResult depends on the issued mark, which is not set here.
 */
#include "src/core/o3d/o3d_query.h"

#include <cstring>

#include "platform/d3d11/sd3d_context.h"
#include "platform/d3d11/sd3d_device.h"
#include "platform/d3d11/sd3d_shader.h"
#include "src/core/o3d/o3d_check_result.h"
#include "src/core/o3d/o3d_device.h"

namespace {
constexpr const char* kQuerySource = "src/core/o3d/o3d_query";
constexpr uint32_t kDoNotFlush = 1;
constexpr int32_t kFail = static_cast<int32_t>(0x80004005u);

// The device query of each kind, or -1 for kinds that get none.
int32_t DeviceQueryOf(uint32_t kind) {
  switch (kind) {
    case 0:
      return sd3d::kQueryEvent;
    case 1:
      return sd3d::kQueryOcclusion;
    case 4:
      return sd3d::kQueryTimestamp;
    case 5:
      return sd3d::kQueryTimestampDisjoint;
    default:
      return -1;
  }
}
}  // namespace

o3dQuery::o3dQuery(o3dDevice* device, uint32_t kind) : device_(device), kind_(static_cast<uint8_t>(kind)) {
  CreateD3DQuery();
  device_->Link(this);
}

o3dQuery::~o3dQuery() {
  if (d3dQuery_ != nullptr) d3dQuery_->Release();
  device_->Unlink(this);
}

void o3dQuery::CreateD3DQuery() {
  if (d3dQuery_ != nullptr) d3dQuery_->Release();
  // Cleared before the kind is tested, so the early return for a kind without a device query
  // leaves null and not a released pointer.
  d3dQuery_ = nullptr;
  const int32_t kind = DeviceQueryOf(kind_);
  if (kind < 0) return;
  const sd3d::QueryDesc desc{static_cast<uint32_t>(kind), 0};
  sd3d::Device* d3d = device_->GetD3DDevice();
  if (!o3dCheckResult(d3d->CreateQuery(&desc, &d3dQuery_), d3d, kQuerySource, __LINE__)) d3dQuery_ = nullptr;
}

uint32_t o3dQuery::ReadResult(uint32_t* out, uint32_t size, bool flush) {
  if (issued_ == 0) return 2;
  // Kinds 4 and 5 do have device queries but still answer 2 here, even when issued.
  if (kind_ != 0 && kind_ != 1) return 2;
  sd3d::DeviceContext* context = device_->GetD3DImmediateContext();
  const uint32_t flags = flush ? 0 : kDoNotFlush;
  int32_t r = kFail;
  if (d3dQuery_ != nullptr) {
    if (kind_ == 0) {
      r = context->GetData(d3dQuery_, nullptr, 0, flags);
    } else {
      uint32_t words[2] = {};
      r = context->GetData(d3dQuery_, words, 8, flags);
      // The two words go out only when the caller's buffer holds them.
      if (r == sd3d::kOk && out != nullptr && size >= 8) std::memcpy(out, words, 8);
    }
  }
  // Without a device query r is still kFail, which gives 2.
  return r == sd3d::kOk ? 0 : r == sd3d::kFalse ? 1 : 2;
}
