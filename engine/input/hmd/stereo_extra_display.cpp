#include "engine/input/hmd/stereo_extra_display.h"

#include "engine/objects/interface_names.h"
#include "src/core/app/app_config.h"
#include "src/core/app/framework_application.h"
#include "src/core/o3d/o3d_device.h"
#include "src/core/o3d/o3d_device_context.h"
#include "src/core/o3d/o3d_surface.h"
#include "src/core/o3d/o3d_swap_chain.h"
#include "src/core/serialisation/type_id.h"
#include "src/core/window/window_system.h"

namespace {

const UpdatePass<StereoExtraDisplayComponent, &StereoExtraDisplayComponent::showSlot_, float,
                 &StereoExtraDisplayComponent::ShowOrHide>
    kShowPass;
const UpdatePass<StereoExtraDisplayComponent, &StereoExtraDisplayComponent::clearSlot_, float,
                 &StereoExtraDisplayComponent::ClearWhileStereoOff>
    kClearPass;
const UpdatePass<StereoExtraDisplayComponent, &StereoExtraDisplayComponent::presentSlot_, float,
                 &StereoExtraDisplayComponent::Present>
    kPresentPass;

// Every colour target slot.
constexpr uint32_t kAllColourTargets = 0xFF;

}  // namespace

StereoExtraDisplayComponent::StereoExtraDisplayComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data) {}

StereoExtraDisplayComponent::~StereoExtraDisplayComponent() { LateStop(); }

void StereoExtraDisplayComponent::LateStart() {
  if (window_ != nullptr) return;
  graphics_ = LookupInterface<IGraphicsConfig>();
  RenderOutputHooks* output = graphics_ != nullptr ? graphics_->GetRenderOutput() : nullptr;
  if (output == nullptr) return;
  const auto* application = static_cast<const IApplication*>(LookupInterface(InterfaceIdOf<IApplication>()));
  if (application == nullptr) return;
  const StereoExtraDisplayConfig& config = application->GetConfig().stereoExtraDisplay;
  if (!config.enabled || !config.IsValid(WindowSystem::MonitorCount())) return;
  o3dDevice* device = o3dDevice::Current();
  if (device == nullptr) return;

  WindowDesc desc;
  desc.title = kWindowTitle;
  desc.width = static_cast<int32_t>(config.width);
  desc.height = static_cast<int32_t>(config.height);
  desc.monitor = static_cast<int32_t>(config.monitor);
  desc.visible = 0;  // shown below, without taking the focus
  int32_t status = 0;
  oWindow* window = oWindow::Create(desc, &status);
  if (window == nullptr) return;
  window->Show(oWindow::kShowNoActivate);

  o3dDisplayDesc display{};
  display.window = window->Handle();
  display.windowed = 1;
  display.format = kBackBufferFormat;
  display.width = config.width;
  display.height = config.height;
  display.vsync = config.vsync ? 1 : 0;
  display.presentInterval = 1;
  o3dSwapChain* swapChain = device->CreateSwapChain(display);
  if (swapChain == nullptr || swapChain->Surface() == nullptr) {
    if (swapChain != nullptr) swapChain->Release();
    window->Destroy();
    delete window;
    return;
  }

  backBuffer_ = swapChain->Surface();
  backBuffer_->AddRef();
  swapChain_ = swapChain;
  window_ = window;
  shown_ = true;
  behaviour_ = config.behaviour;
  output_ = output;
  output_->Add(this);

  switch (behaviour_) {
    case StereoExtraDisplayConfig::kBlack:
      clearSubscribed_ = SubscriberSlot::SubscribeFrameUpdate(clearSlot_, kClearPass) != nullptr;
      break;
    case StereoExtraDisplayConfig::kHideWindow:
      showSubscribed_ = SubscriberSlot::SubscribeFrameUpdate(showSlot_, kShowPass) != nullptr;
      break;
    default:
      break;
  }
  presentSubscribed_ = SubscriberSlot::SubscribeFrameUpdate(presentSlot_, kPresentPass) != nullptr;
}

void StereoExtraDisplayComponent::LateStop() {
  // Releases off the device's thread are deferred to it by the counting.
  if (backBuffer_ != nullptr) backBuffer_->Release();
  backBuffer_ = nullptr;
  if (swapChain_ != nullptr) swapChain_->Release();
  swapChain_ = nullptr;
  if (window_ != nullptr) {
    window_->Destroy();
    delete window_;
  }
  window_ = nullptr;
  if (showSubscribed_) SubscriberSlot::UnsubscribeFrameUpdate(showSlot_, kShowPass);
  if (clearSubscribed_) SubscriberSlot::UnsubscribeFrameUpdate(clearSlot_, kClearPass);
  if (presentSubscribed_) SubscriberSlot::UnsubscribeFrameUpdate(presentSlot_, kPresentPass);
  showSubscribed_ = clearSubscribed_ = presentSubscribed_ = false;
  if (output_ != nullptr) output_->Remove(this);
  output_ = nullptr;
  shown_ = false;
}

void StereoExtraDisplayComponent::CopyOutput(const IRenderTargetSet& targets, o3dDeviceContext* context) {
  if (backBuffer_ == nullptr || context == nullptr) return;
  o3dSurface* source = targets.GetTargetSurface(IRenderTargetSet::kOutputTargetSlot, 0);
  if (source == nullptr) return;
  context->CopySurface(source, nullptr, backBuffer_, nullptr);
  source->Release();
}

bool StereoExtraDisplayComponent::ShowOrHide(float /*dt*/) {
  if (window_ == nullptr) return false;
  const bool stereo = graphics_ != nullptr && graphics_->IsStereoOn();
  if (stereo != shown_) {
    window_->Show(stereo ? oWindow::kShowNoActivate : oWindow::kHide);
    shown_ = stereo;
  }
  return false;
}

bool StereoExtraDisplayComponent::ClearWhileStereoOff(float /*dt*/) {
  if (backBuffer_ == nullptr || graphics_ == nullptr || graphics_->IsStereoOn()) return false;
  o3dDeviceContext* context = graphics_->GetMainDeviceContext();
  if (context == nullptr) return false;
  context->SetRenderTarget(0, backBuffer_);
  context->Clear(kAllColourTargets, kOpaqueBlack, 1.0f, 0);
  context->SetRenderTarget(0, nullptr);
  return false;
}

bool StereoExtraDisplayComponent::Present(float /*dt*/) {
  if (swapChain_ != nullptr) swapChain_->Present();
  return false;
}
