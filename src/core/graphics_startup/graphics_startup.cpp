#include "src/core/graphics_startup/graphics_startup.h"

#include <algorithm>
#include <cstdio>

#include "platform/d3d11/sd3d_recorder.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_log.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3dx/o3dx_effect_system.h"

const char kSystemErrorCaption[] = "System Error";
const char kNoAdapterMessage[] =
    "No 3D graphics adapter is available.\nPlease check that you have a DirectX11 compatible graphics card with "
    "suitable drivers installed.";
const char kNoDisplayModeMessage[] =
    "No 3D-accelerated display mode is available.\nPlease check that your display driver is up-to-date.";
const char kNoDeviceMessage[] = "Unable to create a 3D-accelerated display device.\nPlease check your display drivers.";

namespace {

GraphicsStartup* gCallbackOwner = nullptr;

bool GpuOutOfMemoryCallback(uint32_t bytes) {
  return gCallbackOwner != nullptr && gCallbackOwner->OnGpuOutOfMemory(bytes);
}
void IgnoreDeviceFailure(int32_t, uint32_t, const char*, int32_t) {}

}  // namespace

bool DisplayList::HasMode() const {
  for (const DisplayAdapter& a : adapters) {
    for (const DisplayOutput& o : a.outputs) {
      if (!o.resolutions.empty()) return true;
    }
  }
  return false;
}

DisplayList BuildDisplayList(o3dSystem* system) {
  DisplayList list;
  if (system == nullptr) return list;
  for (uint32_t a = 0; a < system->GetAdapterCount(); ++a) {
    o3dDeviceCaps caps;
    if (!system->GetCaps(a, &caps) || caps.featureLevel < 0xA000 || system->GetOutputCount(a) == 0) continue;
    DisplayAdapter adapter{a, {}, {}};
    system->GetAdapterDesc(a, &adapter.desc);
    for (uint32_t o = 0; o < system->GetOutputCount(a); ++o) {
      DisplayOutput output{o, {}, {}};
      system->GetOutputDesc(a, o, &output.desc);
      for (uint32_t m = 0; m < system->GetDisplayModeCount(a, o); ++m) {
        o3dDisplayMode mode;
        if (!system->GetDisplayMode(a, o, m, &mode)) continue;
        auto it = std::find_if(output.resolutions.begin(), output.resolutions.end(), [&](const DisplayResolution& r) {
          return r.width == mode.width && r.height == mode.height && r.format == mode.format;
        });
        if (it == output.resolutions.end()) {
          output.resolutions.push_back(DisplayResolution{mode.width, mode.height, mode.format, {}});
          it = output.resolutions.end() - 1;
        }
        it->rates.push_back(DisplayRate{mode.rate, mode.numerator, mode.denominator, m});
      }
      adapter.outputs.push_back(std::move(output));
    }
    list.adapters.push_back(std::move(adapter));
  }
  return list;
}

o3dDisplayDesc BuildDisplayDesc(void* window, const DisplayList& list, const DisplaySelection& selection,
                                const DisplaySettings& settings) {
  o3dDisplayDesc desc{};
  desc.window = window;
  desc.windowed = settings.fullScreen == 1 ? 0 : 1;
  desc.vsync = static_cast<uint8_t>(settings.vsync != 0 ? 1 : 0);
  desc.presentInterval = static_cast<uint8_t>(std::clamp(settings.presentInterval, 1, 4));
  if (selection.adapter >= list.adapters.size()) return desc;
  const DisplayAdapter& adapter = list.adapters[selection.adapter];
  if (adapter.outputs.empty()) return desc;
  const uint32_t o = selection.output < adapter.outputs.size() ? selection.output : 0;
  const DisplayOutput& output = adapter.outputs[o];
  desc.outputIndex = output.index;
  if (output.resolutions.empty()) return desc;
  const DisplayResolution& r =
      output.resolutions[selection.resolution < output.resolutions.size() ? selection.resolution : 0];
  desc.format = r.format;
  desc.width = r.width;
  desc.height = r.height;
  if (!r.rates.empty()) desc.modeIndex = r.rates[selection.rate < r.rates.size() ? selection.rate : 0].modeIndex;
  return desc;
}

GraphicsStartup::~GraphicsStartup() { GraphicsShutdown(); }

bool GraphicsStartup::HasDisplay(uint32_t monitorCount) {
  if (monitorCount == 0) o3dLog("No display: the graphics device is not created");
  return monitorCount != 0;
}

void GraphicsStartup::InstallDeviceCallbacks(o3dDevice* device, GraphicsStartup* owner) {
  gCallbackOwner = owner;
  device->SetOutOfMemoryCallback(GpuOutOfMemoryCallback);
  device->SetFailureCallback(IgnoreDeviceFailure);
}

bool GraphicsStartup::DeviceCreationJob() {
  system_ = o3dSystem::Create();
  if (system_ == nullptr) return false;
  list_ = BuildDisplayList(system_);
  const char* problem = list_.adapters.empty() ? kNoAdapterMessage : !list_.HasMode() ? kNoDisplayModeMessage : nullptr;
  if (problem != nullptr) {
    host_->ShowMessage(kSystemErrorCaption, problem);
    system_->Release();
    system_ = nullptr;
    return false;
  }
  if (!CreateDisplayDevice()) return false;
  backBuffer_ = device_->GetBackBufferSurface();
  backBuffer_->AddRef();
  // The effect layer of the device, with its global constant storage.
  effects_ = o3dxEffectSystem::Create(device_, o3dxEffectSystem::kDefaultGlobalStorageBytes);
  if (effects_ == nullptr) o3dLog("The effect system could not be created");
  InstallDeviceCallbacks(device_, this);
  // The first frame: every target opaque black, depth 1, stencil 0.
  device_->BeginFrame();
  device_->GetImmediateContext()->Clear(0xFF, 0xFF000000u, 1.0f, 0);
  device_->EndFrame();
  device_->PresentFrame();
  return true;
}

bool GraphicsStartup::CreateDisplayDevice() {
  window_ = host_->CreateGameWindow();
  DisplaySettings first = host_->ReadDisplaySettings();
  first.fullScreen = 0;
  first.vsync = 0;
  o3dDisplayDesc desc = BuildDisplayDesc(window_, list_, selection_, first);
  const uint32_t adapter = selection_.adapter < list_.adapters.size() ? list_.adapters[selection_.adapter].number : 0;
  device_ = window_ != nullptr ? o3dDevice::Create(system_, adapter, window_, desc) : nullptr;
  if (device_ == nullptr) {
    host_->ShowMessage(kSystemErrorCaption, kNoDeviceMessage);
    return false;
  }
  RequestDisplayChange(host_->SavedSelection(list_));
  return true;
}

bool GraphicsStartup::ApplyDisplaySettings(const DisplaySelection& selection) {
  if (device_ == nullptr) return false;
  const DisplaySettings settings = host_->ReadDisplaySettings();
  o3dDisplayDesc desc = BuildDisplayDesc(window_, list_, selection, settings);
  bool fullScreenPossible = false;
  if (selection.adapter < list_.adapters.size()) {
    for (const DisplayOutput& o : list_.adapters[selection.adapter].outputs) {
      if (o.index == desc.outputIndex && !o.resolutions.empty()) fullScreenPossible = true;
    }
  }
  if (settings.fullScreen == 0 || settings.fullScreen == 2 || !fullScreenPossible) desc.windowed = 1;
  host_->AdjustDisplayDesc(&desc);
  return device_->ApplyDisplayDesc(&desc);
}

void GraphicsStartup::RequestDisplayChange(const DisplaySelection& selection) {
  pendingSelection_ = selection;
  pending_ = true;
}

bool GraphicsStartup::ApplyDisplayChange(const DisplaySelection& selection) {
  if (!ApplyDisplaySettings(selection)) return false;
  selection_ = selection;
  pending_ = false;
  return true;
}

void GraphicsStartup::DisplayChangeJob() {
  if (!pending_) return;
  if (ApplyDisplaySettings(pendingSelection_)) {
    selection_ = pendingSelection_;
    pending_ = false;
  }
}

void GraphicsStartup::PresentFrameJob() {
  if (device_ != nullptr && host_->IsRunning()) {
    device_->PresentFrame();
    host_->ScheduleNextFrame();
  }
}

bool GraphicsStartup::OnGpuOutOfMemory(uint32_t bytes) {
  ++failures_;
  const uint32_t total = device_ != nullptr ? device_->GetTotalMemory() : 0;
  const uint32_t peak = device_ != nullptr ? device_->GetPeakMemory() : 0;
  const double now = host_->NowSeconds();
  if (now - lastTelemetry_ >= telemetryInterval_) {
    char parameters[160];
    std::snprintf(parameters, sizeof(parameters), "Alloc=%i&Failures=%i&Commit=%i&HWM=%i&Fatal=%s",
                  static_cast<int32_t>(bytes), static_cast<int32_t>(failures_), static_cast<int32_t>(total),
                  static_cast<int32_t>(peak), fatalOutOfMemory_ ? "true" : "false");
    if (host_->SendTelemetry("OutOfGPUMemory", parameters)) {
      lastTelemetry_ = now;
      telemetryInterval_ *= 2.0;
      failures_ = 0;
    }
  }
  if (fatalOutOfMemory_) host_->EndApplication();
  return false;
}

void GraphicsStartup::GraphicsShutdown() {
  if (device_ != nullptr) {
    device_->SetOutOfMemoryCallback(nullptr);
    device_->SetFailureCallback(nullptr);
  }
  if (gCallbackOwner == this) gCallbackOwner = nullptr;
  if (effects_ != nullptr) effects_->Release();
  effects_ = nullptr;
  if (backBuffer_ != nullptr) backBuffer_->Release();
  backBuffer_ = nullptr;
  const bool made = system_ != nullptr;
  if (device_ != nullptr) {
    device_->BeginFrame();  // drain what others released
    device_->Release();
  }
  device_ = nullptr;
  if (system_ != nullptr) system_->Release();
  system_ = nullptr;
  if (made) {
    if (sd3d::Recorder* recorder = sd3d::Installed()) {
      o3dLog("Graphics device calls: %s", recorder->Summary().c_str());
    }
  }
}
