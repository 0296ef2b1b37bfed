#include "src/core/o3d/o3d_system.h"

#include <atomic>
#include <cstring>

#include "platform/d3d11/sd3d_device.h"
#include "platform/d3d11/sd3d_factory.h"
#include "src/core/memory/size_class_pool.h"
#include "src/core/o3d/o3d_check_result.h"
#include "src/core/o3d/o3d_format.h"
#include "src/core/platform/thread_context.h"
#include "src/core/text/symbol.h"
#include "src/core/text/utf.h"

namespace {

constexpr const char* kSystemSource = "src/core/o3d/o3d_system";
// A mode list that keeps growing between the count and the list is asked
// again, but not for ever.
constexpr int kModeListAttempts = 16;

std::atomic<o3dSystem*> gCurrentSystem{nullptr};

// UTF-16 text (NUL-terminated within `units`) as UTF-8 of at most
// capacity - 1 bytes, cut at a whole character, NUL-terminated.
void ToUtf8(const char16_t* text, size_t units, char* out, size_t capacity) {
  size_t length = 0;
  while (length < units && text[length] != 0) ++length;
  while (length > 0 && Utf16ToUtf8(text, length, nullptr, 0) > capacity - 1) {
    --length;
    if (length > 0 && text[length - 1] >= 0xD800 && text[length - 1] <= 0xDBFF) --length;
  }
  const size_t bytes = Utf16ToUtf8(text, length, out, capacity - 1);
  out[bytes <= capacity - 1 ? bytes : 0] = 0;
}

void ReleaseSymbolValue(uint16_t value) {
  if (oSymbolTable* table = oSymbolTable::Global()) table->Release(value);
}

}  // namespace

o3dSystem* o3dSystem::Create() { return new o3dSystem(); }
o3dSystem* o3dSystem::Current() { return gCurrentSystem.load(); }

uint32_t o3dSystem::AddFactoryReference() { return factory_ != nullptr ? factory_->AddRef() : 0; }

o3dSystem::o3dSystem() {
  gCurrentSystem.store(this);
  o3dSetDeviceThreadSerial(GetThreadSerial());
  o3dCheckResult(sd3d::CreateFactory(&factory_), nullptr, kSystemSource, __LINE__);
  if (factory_ != nullptr) EnumerateAdapters();
  oSymbolTable::Acquire();
  shaderElementPool_ = new SizeClassPool(8, 2, ReleaseSymbolValue);
}

o3dSystem::~o3dSystem() {
  delete shaderElementPool_;
  oSymbolTable::ReleaseGlobal();
  for (AdapterInfo& a : adapters_) {
    for (OutputInfo& o : a.outputs) o.output->Release();
    a.adapter->Release();
  }
  if (factory_ != nullptr) factory_->Release();
  o3dSystem* self = this;
  gCurrentSystem.compare_exchange_strong(self, nullptr);
}

void o3dSystem::EnumerateAdapters() {
  for (uint32_t index = 0;; ++index) {
    sd3d::Adapter* adapter = nullptr;
    if (!sd3d::Succeeded(factory_->EnumAdapters(index, &adapter)) || adapter == nullptr) break;
    AdapterInfo info{adapter, {}, 0, false};
    for (uint32_t o = 0;; ++o) {
      sd3d::Output* output = nullptr;
      if (!sd3d::Succeeded(adapter->EnumOutputs(o, &output)) || output == nullptr) break;
      info.outputs.push_back(OutputInfo{output, {}});
      EnumerateDisplayModes(&info.outputs.back());
    }
    uint32_t level = 0;
    o3dCheckResult(sd3d::CreateDevice(adapter, sd3d::kDriverTypeUnknown, nullptr, 0, nullptr, 0, sd3d::kSdkVersion,
                                      nullptr, &level, nullptr),
                   nullptr, kSystemSource, __LINE__);
    info.featureLevel = level;
    sd3d::Device* probe = nullptr;
    o3dCheckResult(sd3d::CreateDevice(adapter, sd3d::kDriverTypeUnknown, nullptr, 0, &level, 1, sd3d::kSdkVersion,
                                      &probe, nullptr, nullptr),
                   nullptr, kSystemSource, __LINE__);
    if (probe == nullptr) {
      // An adapter that cannot make a device is not listed.
      for (OutputInfo& out : info.outputs) out.output->Release();
      adapter->Release();
      continue;
    }
    sd3d::HardwareOptions options{};
    if (o3dCheckResult(probe->CheckFeatureSupport(sd3d::kFeatureD3D10XHardwareOptions, &options, sizeof(options)),
                       probe, kSystemSource, __LINE__)) {
      info.computeOn10 = options.computeShadersPlusRawAndStructuredBuffersViaShader4x != 0;
    }
    probe->Release();
    adapters_.push_back(std::move(info));
  }
}

void o3dSystem::EnumerateDisplayModes(OutputInfo* output) {
  const uint32_t format = o3dFormatViewFormat(o3dFormat_B8G8R8A8un_In8);
  for (int attempt = 0; attempt < kModeListAttempts; ++attempt) {
    uint32_t count = 0;
    if (!o3dCheckResult(output->output->GetDisplayModeList(format, sd3d::kEnumModesInterlaced, &count, nullptr),
                        nullptr, kSystemSource, __LINE__)) {
      output->modes.clear();
      return;
    }
    output->modes.resize(count);
    const sd3d::Result r =
        output->output->GetDisplayModeList(format, sd3d::kEnumModesInterlaced, &count, output->modes.data());
    if (r == sd3d::kErrorMoreData) continue;
    if (!o3dCheckResult(r, nullptr, kSystemSource, __LINE__)) count = 0;
    output->modes.resize(count);
    return;
  }
  output->modes.clear();
}

bool o3dSystem::GetAdapterDesc(uint32_t adapter, o3dAdapterDesc* out) const {
  if (adapter >= adapters_.size() || out == nullptr) return false;
  std::memset(out, 0, sizeof(*out));
  sd3d::AdapterDesc desc{};
  o3dCheckResult(adapters_[adapter].adapter->GetDesc(&desc), nullptr, kSystemSource, __LINE__);
  ToUtf8(desc.description, 128, out->description, sizeof(out->description));
  out->vendorId = desc.vendorId;
  out->deviceId = desc.deviceId;
  out->subSysId = desc.subSysId;
  out->revision = desc.revision;
  out->luidLow = desc.luidLow;
  out->luidHigh = desc.luidHigh;
  out->dedicatedVideoMemory = desc.dedicatedVideoMemory;
  out->dedicatedSystemMemory = desc.dedicatedSystemMemory;
  out->sharedSystemMemory = desc.sharedSystemMemory;
  return true;
}

uint32_t o3dSystem::GetOutputCount(uint32_t adapter) const {
  return adapter < adapters_.size() ? static_cast<uint32_t>(adapters_[adapter].outputs.size()) : 0;
}

bool o3dSystem::GetOutputDesc(uint32_t adapter, uint32_t output, o3dOutputDesc* out) const {
  if (output >= GetOutputCount(adapter) || out == nullptr) return false;
  std::memset(out, 0, sizeof(*out));
  sd3d::OutputDesc desc{};
  o3dCheckResult(adapters_[adapter].outputs[output].output->GetDesc(&desc), nullptr, kSystemSource, __LINE__);
  ToUtf8(desc.deviceName, 32, out->deviceName, sizeof(out->deviceName));
  out->monitor = desc.monitor;
  return true;
}

uint32_t o3dSystem::GetDisplayModeCount(uint32_t adapter, uint32_t output) const {
  return output < GetOutputCount(adapter) ? static_cast<uint32_t>(adapters_[adapter].outputs[output].modes.size()) : 0;
}

bool o3dSystem::GetDisplayMode(uint32_t adapter, uint32_t output, uint32_t mode, o3dDisplayMode* out) const {
  if (mode >= GetDisplayModeCount(adapter, output) || out == nullptr) return false;
  const sd3d::ModeDesc& m = adapters_[adapter].outputs[output].modes[mode];
  out->format = o3dFormat_B8G8R8A8un_In8;
  out->width = m.width;
  out->height = m.height;
  out->numerator = m.refreshRate.numerator;
  out->denominator = m.refreshRate.denominator;
  out->rate = m.refreshRate.denominator != 0
                  ? static_cast<float>(m.refreshRate.numerator) / static_cast<float>(m.refreshRate.denominator)
                  : 0.0f;
  out->interlaced =
      m.scanlineOrdering == sd3d::kScanlineUpperFieldFirst || m.scanlineOrdering == sd3d::kScanlineLowerFieldFirst ? 1
                                                                                                                   : 0;
  return true;
}

sd3d::Output* o3dSystem::GetOutput(uint32_t adapter, uint32_t output) const {
  if (output >= GetOutputCount(adapter)) return nullptr;
  sd3d::Output* o = adapters_[adapter].outputs[output].output;
  o->AddRef();
  return o;
}

bool o3dSystem::GetCaps(uint32_t adapter, o3dDeviceCaps* out) const {
  if (adapter >= adapters_.size() || out == nullptr) return false;
  o3dFillDeviceCaps(adapter, adapters_[adapter].featureLevel, adapters_[adapter].computeOn10, out);
  return true;
}

void o3dFillDeviceCaps(uint32_t adapterIndex, uint32_t level, bool computeOn10, o3dDeviceCaps* caps) {
  std::memset(caps, 0, sizeof(*caps));
  caps->adapterIndex = adapterIndex;
  const int32_t fixedA[5] = {0, -2, 127, -66, 127};
  std::memcpy(caps->fixedA, fixedA, sizeof(fixedA));
  caps->queryKindCount = 6;
  caps->queryKinds = 3;
  caps->maxAnisotropy = 16;
  caps->fixedC[1] = 1;
  caps->maxRenderTargets = 8;
  caps->maxVertexStreams = 16;
  caps->fixedD[0] = -1;
  caps->fixedE[0] = caps->fixedE[1] = caps->fixedE[2] = 2048;
  caps->vertexTextureSlots = 16;
  caps->pixelTextureSlots = 16;
  const uint8_t bytes[8] = {1, 1, 1, 1, 0, 1, 1, 1};
  std::memcpy(caps->fixedBytes, bytes, 8);
  caps->fixedH = 6;
  caps->featureLevel = level;
  const bool nine =
      level == sd3d::kFeatureLevel9_1 || level == sd3d::kFeatureLevel9_2 || level == sd3d::kFeatureLevel9_3;
  const bool ten = level == sd3d::kFeatureLevel10_0 || level == sd3d::kFeatureLevel10_1;
  const bool eleven = level == sd3d::kFeatureLevel11_0;
  if (!nine && !ten && !eleven) return;
  const uint32_t texture = level == sd3d::kFeatureLevel9_3 ? 4096 : nine ? 2048 : ten ? 8192 : 16384;
  caps->maxTextureWidth = caps->maxTextureHeight = texture;
  caps->maxVolumeExtent = nine ? 256 : 2048;
  caps->shaderModel = caps->shaderModelCopy = nine ? 768 : ten ? 1024 : 1280;
  caps->levelSizes[0] = caps->levelSizes[1] = nine ? 256 : 2048;
  caps->levelSize = nine ? 512 : 2048;
  caps->maxPrimitives[0] = level == sd3d::kFeatureLevel9_1 ? 65535 : nine ? 1048575 : 4294967295u;
  caps->computeLevel = nine ? 0 : ten ? (computeOn10 ? 1 : 0) : 2;
}
