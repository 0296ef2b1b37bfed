/*
 * Switches a pointer between the window system's cursor and a movie binding. One call leaves the
 * current presentation first and then enters the desired one; a call that finds the two in
 * agreement changes nothing.
 */
#include "game/frontend/ui_window_component.h"

#include "engine/ui/ui_interface_ref.h"

UiWindowComponent::UiWindowComponent(oWindow* window, IUiWindowProvider* provider, UIInterfaceRef* binding,
                                     IUiWindowRequests* requests)
    : window_(window), provider_(provider), binding_(binding), requests_(requests) {}

bool UiWindowComponent::UpdatePresentation() {
  // Compares "wants native" with "is native": desired true and presentation 0 give true == true,
  // so the call ends here.
  if (desired_ == (presentation_ == kNative)) return false;
  if (presentation_ == kNative) {
    SendWindowRequest(requests_, window_, IUiWindowRequests::kTakeAway, 0);
  } else if (binding_ != nullptr) {
    binding_->Close();
  }
  changed_ = false;
  presentation_ = desired_ ? kNative : kMovie;
  if (presentation_ == kNative) {
    if (provider_ != nullptr)
      SendWindowRequest(requests_, provider_->ProviderWindow(), IUiWindowRequests::kBringUp,
                        provider_->ProviderSetting());
  } else if (binding_ != nullptr) {
    binding_->Open();
  }
  changed_ = true;
  return false;
}
