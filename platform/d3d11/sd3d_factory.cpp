#include "platform/d3d11/sd3d_factory.h"

#include <cstdio>

#include "platform/d3d11/sd3d_device.h"
#include "platform/d3d11/sd3d_swap_chain.h"

namespace sd3d {
namespace {

void CopyName(const std::string& text, char16_t* out, size_t capacity) {
  size_t i = 0;
  // Names are ASCII in practice; anything else becomes '?'.
  for (; i + 1 < capacity && i < text.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    out[i] = c < 0x80 ? c : u'?';
  }
  out[i] = 0;
}

Result Scripted(Recorder& recorder, Call call) {
  Result result = kOk;
  return recorder.TakeScripted(call, &result) ? result : kOk;
}

}  // namespace

const AdapterSetup& Adapter::Setup() const { return GetRecorder().Adapters()[index_]; }

Result Adapter::GetDesc(AdapterDesc* out) {
  Result result = Scripted(GetRecorder(), Call::GetAdapterDesc);
  if (Succeeded(result) && out == nullptr) result = kInvalidArg;
  if (Succeeded(result)) {
    const AdapterSetup& s = Setup();
    *out = AdapterDesc{};
    CopyName(s.description, out->description, 128);
    out->vendorId = s.vendorId;
    out->deviceId = s.deviceId;
    out->subSysId = s.subSysId;
    out->revision = s.revision;
    out->dedicatedVideoMemory = s.dedicatedVideoMemory;
    out->dedicatedSystemMemory = s.dedicatedSystemMemory;
    out->sharedSystemMemory = s.sharedSystemMemory;
    out->luidLow = s.luidLow;
    out->luidHigh = s.luidHigh;
  }
  GetRecorder().Log(0, Call::GetAdapterDesc, result, {Id()}, "GetDesc(" + Label() + ")");
  return result;
}

Result Adapter::EnumOutputs(uint32_t index, Output** out) {
  Result result = Scripted(GetRecorder(), Call::EnumOutputs);
  if (Succeeded(result) && out == nullptr) result = kInvalidArg;
  if (Succeeded(result) && index >= Setup().outputs.size()) result = kErrorNotFound;
  Output* output = Succeeded(result) ? new Output(GetRecorder(), index_, index) : nullptr;
  if (out != nullptr) *out = output;
  GetRecorder().Log(0, Call::EnumOutputs, result, {Id()},
                    "EnumOutputs(" + Label() + ", " + std::to_string(index) + ")" +
                        (output != nullptr ? " -> " + output->Label() : ""));
  return result;
}

const OutputSetup& Output::Setup() const { return GetRecorder().Adapters()[adapter_].outputs[index_]; }

Result Output::GetDesc(OutputDesc* out) {
  Result result = Scripted(GetRecorder(), Call::GetOutputDesc);
  if (Succeeded(result) && out == nullptr) result = kInvalidArg;
  if (Succeeded(result)) {
    *out = OutputDesc{};
    CopyName(Setup().deviceName, out->deviceName, 32);
    out->attachedToDesktop = 1;
    out->monitor = Setup().monitor;
    if (!Setup().modes.empty()) {
      out->desktopRight = static_cast<int32_t>(Setup().modes.back().width);
      out->desktopBottom = static_cast<int32_t>(Setup().modes.back().height);
    }
  }
  GetRecorder().Log(0, Call::GetOutputDesc, result, {Id()}, "GetDesc(" + Label() + ")");
  return result;
}

Result Output::GetDisplayModeList(uint32_t format, uint32_t flags, uint32_t* count, ModeDesc* modes) {
  Result result = Scripted(GetRecorder(), Call::GetDisplayModeList);
  uint32_t written = 0;
  if (Succeeded(result) && count == nullptr) result = kInvalidArg;
  if (Succeeded(result)) {
    uint32_t matching = 0;
    for (const ModeDesc& m : Setup().modes) {
      const bool interlaced =
          m.scanlineOrdering == kScanlineUpperFieldFirst || m.scanlineOrdering == kScanlineLowerFieldFirst;
      if ((format != 0 && m.format != format) || (interlaced && (flags & kEnumModesInterlaced) == 0)) continue;
      if (modes != nullptr && matching < *count) modes[written++] = m;
      ++matching;
    }
    if (modes == nullptr) {
      *count = matching;
    } else {
      if (matching > *count) result = kErrorMoreData;
      *count = written;
    }
  }
  char text[128];
  std::snprintf(text, sizeof(text), "GetDisplayModeList(%s, format %u, flags %u, %s) -> %u", Label().c_str(), format,
                flags, modes == nullptr ? "count" : "list", count != nullptr ? *count : 0u);
  GetRecorder().Log(0, Call::GetDisplayModeList, result, {Id()}, text);
  return result;
}

Result Factory::EnumAdapters(uint32_t index, Adapter** out) {
  Result result = Scripted(GetRecorder(), Call::EnumAdapters);
  if (Succeeded(result) && out == nullptr) result = kInvalidArg;
  if (Succeeded(result) && index >= GetRecorder().Adapters().size()) result = kErrorNotFound;
  Adapter* adapter = Succeeded(result) ? new Adapter(GetRecorder(), index) : nullptr;
  if (out != nullptr) *out = adapter;
  GetRecorder().Log(
      0, Call::EnumAdapters, result, {Id()},
      "EnumAdapters(" + std::to_string(index) + ")" + (adapter != nullptr ? " -> " + adapter->Label() : ""));
  return result;
}

Result Factory::CreateSwapChain(Device* device, const SwapChainDesc* desc, SwapChain** out) {
  Result result = Scripted(GetRecorder(), Call::CreateSwapChain);
  if (out != nullptr) *out = nullptr;
  char text[256];
  if (desc != nullptr) {
    std::snprintf(text, sizeof(text),
                  "CreateSwapChain(%s, %ux%u, format %u, rate %u/%u, samples %u/%u, buffers %u, windowed %d, "
                  "flags %u)",
                  LabelOf(device).c_str(), desc->bufferDesc.width, desc->bufferDesc.height, desc->bufferDesc.format,
                  desc->bufferDesc.refreshRate.numerator, desc->bufferDesc.refreshRate.denominator,
                  desc->sampleDesc.count, desc->sampleDesc.quality, desc->bufferCount, desc->windowed, desc->flags);
  } else {
    std::snprintf(text, sizeof(text), "CreateSwapChain(null)");
  }
  if (Succeeded(result) && GetRecorder().RemovedReason() != 0) result = kErrorDeviceRemoved;
  if (Succeeded(result) && (device == nullptr || desc == nullptr || out == nullptr || desc->bufferCount == 0 ||
                            desc->bufferCount > 16 || desc->sampleDesc.count == 0 || desc->outputWindow == nullptr)) {
    result = kInvalidArg;
  }
  SwapChain* chain = nullptr;
  if (Succeeded(result)) {
    chain = new SwapChain(GetRecorder(), device, *desc);
    result = chain->MakeBackBuffer();
    if (!Succeeded(result)) {
      chain->Release();
      chain = nullptr;
    }
  }
  std::string line = text;
  if (chain != nullptr) line += " -> " + chain->Label();
  GetRecorder().Log(0, Call::CreateSwapChain, result, {chain != nullptr ? chain->Id() : 0u}, line);
  if (chain != nullptr) *out = chain;
  return result;
}

Result Factory::MakeWindowAssociation(void* window, uint32_t flags) {
  Result result = Scripted(GetRecorder(), Call::MakeWindowAssociation);
  GetRecorder().Log(0, Call::MakeWindowAssociation, result, {Id()},
                    std::string("MakeWindowAssociation(") + (window != nullptr ? "window" : "null") + ", " +
                        std::to_string(flags) + ")");
  return result;
}

Result CreateFactory(Factory** out) {
  Recorder* recorder = Installed();
  if (recorder == nullptr || out == nullptr) return kFail;
  Result result = Scripted(*recorder, Call::CreateFactory);
  Factory* factory = Succeeded(result) ? new Factory(*recorder) : nullptr;
  *out = factory;
  recorder->Log(0, Call::CreateFactory, result, {factory != nullptr ? factory->Id() : 0u},
                std::string("CreateFactory()") + (factory != nullptr ? " -> " + factory->Label() : ""));
  return result;
}

}  // namespace sd3d
