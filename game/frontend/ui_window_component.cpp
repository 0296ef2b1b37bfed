#include "game/frontend/ui_window_component.h"

#include "engine/ui/ui_interface_ref.h"
#include "src/core/window/window_system.h"

UiWindowComponent::UiWindowComponent(oWindow* window, IUiWindowProvider* provider, UIInterfaceRef* binding,
                                     IUiWindowRequests* requests)
    : window_(window), provider_(provider), binding_(binding), requests_(requests) {}

void UiWindowComponent::Send(oWindow* window, int32_t kind, uintptr_t setting) {
  if (window == nullptr) return;
  if (requests_ != nullptr) {
    requests_->Request(window, kind, 0, setting);
    return;
  }
  if (WindowSystem* system = WindowSystem::Get()) {
    system->SetCursorMode(window, kind, 0, reinterpret_cast<CursorHandle>(setting));
  }
}

bool UiWindowComponent::UpdatePresentation() {
  if (desired_ == (presentation_ == kNative)) return false;
  if (presentation_ == kNative) {
    Send(window_, IUiWindowRequests::kTakeAway, 0);
  } else if (binding_ != nullptr) {
    binding_->Close();
  }
  changed_ = false;
  presentation_ = desired_ ? kNative : kMovie;
  if (presentation_ == kNative) {
    if (provider_ != nullptr)
      Send(provider_->ProviderWindow(), IUiWindowRequests::kBringUp, provider_->ProviderSetting());
  } else if (binding_ != nullptr) {
    binding_->Open();
  }
  changed_ = true;
  return false;
}
