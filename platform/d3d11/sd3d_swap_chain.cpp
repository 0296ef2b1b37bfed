#include "platform/d3d11/sd3d_swap_chain.h"

#include <cstdio>

#include "platform/d3d11/sd3d_device.h"
#include "platform/d3d11/sd3d_factory.h"
#include "platform/d3d11/sd3d_recorder.h"
#include "platform/d3d11/sd3d_resource.h"

namespace sd3d {
namespace {

Result Gate(Recorder& recorder, Call call) {
  Result result = kOk;
  if (recorder.TakeScripted(call, &result)) return result;
  return recorder.RemovedReason() != 0 ? kErrorDeviceRemoved : kOk;
}

}  // namespace

SwapChain::SwapChain(Recorder& recorder, Device* device, const SwapChainDesc& desc)
    : Object(recorder, ObjectKind::SwapChain, nullptr), device_(device), desc_(desc) {
  device_->AddRef();
  fullscreen_ = desc.windowed == 0;
  fullscreenOutput_ = fullscreen_ ? 0 : -1;
}

SwapChain::~SwapChain() {
  if (fullscreen_) GetRecorder().Report(Rule::FullscreenReleased, Label() + " released in full screen");
  SafeRelease(backBuffer_);
  device_->Release();
}

Result SwapChain::MakeBackBuffer() {
  uint32_t width = desc_.bufferDesc.width;
  uint32_t height = desc_.bufferDesc.height;
  if (width == 0 || height == 0) {
    WindowHost* host = GetRecorder().GetWindowHost();
    uint32_t w = 0, h = 0;
    if (host == nullptr || !host->GetClientSize(desc_.outputWindow, &w, &h)) return kInvalidArg;
    if (width == 0) width = w == 0 ? 8 : w;
    if (height == 0) height = h == 0 ? 8 : h;
  }
  Texture2DDesc t{};
  t.width = width;
  t.height = height;
  t.mipLevels = 1;
  t.arraySize = 1;
  t.format = desc_.bufferDesc.format;
  t.sampleDesc = desc_.sampleDesc;
  t.usage = kUsageDefault;
  t.bindFlags = kBindRenderTarget;
  Texture2D* texture = new Texture2D(GetRecorder(), device_, t);
  if (!texture->Allocate(width, height, 1)) {
    texture->Release();
    return kOutOfMemory;
  }
  SafeRelease(backBuffer_);
  backBuffer_ = texture;
  desc_.bufferDesc.width = width;
  desc_.bufferDesc.height = height;
  return kOk;
}

Result SwapChain::Present(uint32_t syncInterval, uint32_t flags) {
  Result result = Gate(GetRecorder(), Call::Present);
  if (Succeeded(result) && syncInterval > 4) result = kInvalidArg;
  if (Succeeded(result)) {
    ++presents_;
    lastSync_ = syncInterval;
  }
  char text[64];
  std::snprintf(text, sizeof(text), "Present(%s, %u, %u)", Label().c_str(), syncInterval, flags);
  GetRecorder().Log(0, Call::Present, result, {Id()}, text);
  return result;
}

Result SwapChain::GetBuffer(uint32_t index, Texture2D** out) {
  Result result = Gate(GetRecorder(), Call::GetBuffer);
  if (Succeeded(result) && (out == nullptr || index >= desc_.bufferCount)) result = kInvalidArg;
  if (out != nullptr) *out = nullptr;
  if (Succeeded(result)) {
    backBuffer_->AddRef();
    *out = backBuffer_;
  }
  GetRecorder().Log(0, Call::GetBuffer, result, {Id()},
                    "GetBuffer(" + Label() + ", " + std::to_string(index) + ")" +
                        (Succeeded(result) ? " -> " + backBuffer_->Label() : ""));
  return result;
}

Result SwapChain::ResizeBuffers(uint32_t count, uint32_t width, uint32_t height, uint32_t format, uint32_t flags) {
  Result result = Gate(GetRecorder(), Call::ResizeBuffers);
  char text[128];
  std::snprintf(text, sizeof(text), "ResizeBuffers(%s, %u, %ux%u, format %u, flags %u)", Label().c_str(), count, width,
                height, format, flags);
  if (Succeeded(result) && backBuffer_->RefCount() > 1) {
    GetRecorder().Report(Rule::ResizeWithReference, std::string(text) + ": " + backBuffer_->Label() + " held " +
                                                        std::to_string(backBuffer_->RefCount() - 1) + " more times");
    result = kErrorInvalidCall;
  }
  if (Succeeded(result) && count > 16) result = kInvalidArg;
  if (Succeeded(result)) {
    const SwapChainDesc before = desc_;
    if (count != 0) desc_.bufferCount = count;
    if (format != 0) desc_.bufferDesc.format = format;
    desc_.bufferDesc.width = width;
    desc_.bufferDesc.height = height;
    desc_.flags = flags;
    result = MakeBackBuffer();
    if (!Succeeded(result)) desc_ = before;
  }
  GetRecorder().Log(0, Call::ResizeBuffers, result, {Id()}, text);
  return result;
}

Result SwapChain::ResizeTarget(const ModeDesc* mode) {
  Result result = Gate(GetRecorder(), Call::ResizeTarget);
  if (Succeeded(result) && mode == nullptr) result = kInvalidArg;
  if (Succeeded(result)) {
    WindowHost* host = GetRecorder().GetWindowHost();
    if (host != nullptr && mode->width != 0 && mode->height != 0) {
      host->ResizeClient(desc_.outputWindow, mode->width, mode->height);
    }
  }
  char text[128];
  std::snprintf(text, sizeof(text), "ResizeTarget(%s, %ux%u, rate %u/%u)", Label().c_str(),
                mode != nullptr ? mode->width : 0u, mode != nullptr ? mode->height : 0u,
                mode != nullptr ? mode->refreshRate.numerator : 0u,
                mode != nullptr ? mode->refreshRate.denominator : 0u);
  GetRecorder().Log(0, Call::ResizeTarget, result, {Id()}, text);
  return result;
}

Result SwapChain::SetFullscreenState(int32_t fullscreen, Output* output) {
  Result result = Gate(GetRecorder(), Call::SetFullscreenState);
  if (Succeeded(result)) {
    fullscreen_ = fullscreen != 0;
    fullscreenOutput_ = fullscreen_ ? static_cast<int32_t>(output != nullptr ? output->Index() : 0) : -1;
    desc_.windowed = fullscreen_ ? 0 : 1;
  }
  GetRecorder().Log(
      0, Call::SetFullscreenState, result, {Id(), output != nullptr ? output->Id() : 0u},
      "SetFullscreenState(" + Label() + ", " + (fullscreen != 0 ? "TRUE" : "FALSE") + ", " + LabelOf(output) + ")");
  return result;
}

Result SwapChain::GetFullscreenState(int32_t* fullscreen, Output** output) {
  Result result = Gate(GetRecorder(), Call::GetFullscreenState);
  if (output != nullptr) *output = nullptr;
  if (Succeeded(result) && fullscreen != nullptr) *fullscreen = fullscreen_ ? 1 : 0;
  GetRecorder().Log(
      0, Call::GetFullscreenState, result, {Id()},
      "GetFullscreenState(" + Label() + ")" + (Succeeded(result) ? (fullscreen_ ? " -> TRUE" : " -> FALSE") : ""));
  return result;
}

}  // namespace sd3d
