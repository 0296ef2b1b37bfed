// The recording bracket of deferred contexts and the execution of their
// command lists on the immediate context.
#include "platform/d3d11/sd3d_context.h"
#include "src/core/o3d/o3d_check_result.h"
#include "src/core/o3d/o3d_command_list.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_stream_buffer.h"
#include "src/core/platform/scoped_lock.h"

namespace {
constexpr const char* kRecordingSource = "src/core/o3d/o3d_device_context";
}  // namespace

// Deferred contexts only. Drops whatever the previous list left bound, so that recording starts
// from empty streams and no index buffer.
void o3dDeviceContext::BeginRecording() {
  if (immediate_) return;
  InvalidateCache();
  ReleaseTransientIndexHolder();
  indexFormat_ = 0;
  indexBase_ = 0;
  for (Stream& s : streams_) {
    // The reference has to go before the reset, because assigning an empty Stream forgets the
    // holder.
    ReleaseStreamHolder(s);
    s = Stream{};
  }
  stateFlags_ |= kVertexInput | kIndex;
  isRecording_ = true;
}

o3dCommandList* o3dDeviceContext::FinishCommandList() {
  ReleaseTransientBuffers();
  if (immediate_) return nullptr;
  // The constants are uploaded again inside the next list.
  stateFlags_ |= kVertexConstants | kPixelConstants;
  // Marks everything up to the high-water mark as dirty, so constants set for an earlier list
  // reach the next one as well.
  for (int stage = 0; stage < 2; ++stage) {
    dirtyStart_[stage] = 0;
    dirtyEnd_[stage] = highWater_[stage];
  }
  // The first map of each ring in the next list must discard.
  vertexRingPosition_ = vertexRingCapacity_;
  indexRingPosition_[0] = indexRingCapacity_[0];
  indexRingPosition_[1] = indexRingCapacity_[1];
  o3dCommandList* list = o3dCommandList::Create();
  sd3d::CommandList* d3dList = nullptr;
  const int32_t r =
      d3dContext_ != nullptr ? d3dContext_->FinishCommandList(false, &d3dList) : static_cast<int32_t>(0x80004005u);
  // When finishing fails the wrapper is still returned, only without a D3D list. When the wrapper
  // is missing, the finished D3D list has no owner and is released here.
  if (o3dCheckResult(r, d3dDevice_, kRecordingSource, __LINE__) && list != nullptr) {
    list->SetD3D(d3dList);
  } else if (d3dList != nullptr) {
    d3dList->Release();
  }
  // A deferred context starts every list with cleared device state.
  InvalidateCache();
  return list;
}

void o3dDeviceContext::ExecuteCommandList(o3dCommandList* list) {
  if (list == nullptr || list->GetD3D() == nullptr) return;
  {
    // The immediate context is shared through the device, so the device lock covers its use.
    oScopedLock<oLockable> guard(device_->Lock());
    device_->GetD3DImmediateContext()->ExecuteCommandList(list->GetD3D(), false);
  }
  // Without a state restore, D3D11 leaves the immediate context cleared after the list, so cached
  // bindings would no longer match it.
  InvalidateCache();
}

void o3dDeviceContext::ResetState() {
  if (immediate_) return;
  isRecording_ = false;
  SetRasterizerState(device_->GetDefaultRasterizerState());
  SetDepthStencilState(device_->GetDefaultDepthStencilState());
  SetBlendState(device_->GetDefaultBlendState());
  ReleaseTransientIndexHolder();
  indexFormat_ = 0;
  indexBase_ = 0;
  depthStencil_ = nullptr;
  targetFlags_ |= kDepthTarget;
  for (Stream& s : streams_) {
    ReleaseStreamHolder(s);
    s = Stream{};
  }
  stateFlags_ |= kVertexInput;
  for (int stage = 0; stage < 2; ++stage) {
    if (shaders_[stage] != nullptr) {
      shaders_[stage] = nullptr;
      // Stage 0 has its shader change covered by the vertex input flag, while stage 1 has a shader
      // flag of its own.
      stateFlags_ |= stage == 0 ? kVertexInput | kVertexConstants : kPixelShader | kPixelConstants;
    }
    for (uint32_t i = 0; i < kTextureSlots; ++i) {
      if (textures_[stage][i] != nullptr) {
        textures_[stage][i] = nullptr;
        // One bit per slot: clearing slot 3 sets bit value 8.
        textureChanged_[stage] |= 1u << i;
      }
    }
  }
  for (uint32_t j = 0; j < kTargets; ++j) SetRenderTarget(j, nullptr);
}
