/*
 * Keeps the overlay node and the blank texture reference that Install passes on through the
 * formatter; Withdraw takes both back from the UI kit system before the destructor releases the
 * node.
 */
#include "engine/ui/ui_resource_set.h"

#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_number_formatter.h"
#include "src/core/resource/resource_overlay_node.h"

// The node must come first, as nullTexture_ is constructed with it; members initialise in
// declaration order.
UIResourceSet::UIResourceSet()
    : node_(new ResourceOverlayNode(kGroupCount)), nullTexture_(oStringA(kNullTexture), node_) {}

UIResourceSet::~UIResourceSet() {
  Withdraw();
  node_->Clear();
  node_->Release();
}

void UIResourceSet::SetGroup(uint32_t group, ResourceObject* object) {
  if (group >= kGroupCount) return;
  node_->SetSlot(group, object);
  nullTexture_.Resolve();
}

bool UIResourceSet::Install(UINumberFormatter* formatter) {
  if (formatter == nullptr || UIKitSystem::Get() == nullptr) return false;
  nullTexture_.Resolve();
  if (!formatter->Install(node_, &nullTexture_)) return false;
  installed_ = true;
  return true;
}

void UIResourceSet::Withdraw() {
  if (!installed_) return;
  // Cleared first, so a second call, such as the destructor's after an explicit Withdraw, does
  // nothing.
  installed_ = false;
  UIKitSystem* system = UIKitSystem::Get();
  if (system == nullptr) return;
  // The blank texture is a copy of this set's reference: it goes with the set.
  system->SetDefaultTexture(nullptr);
  system->ReleaseResourceObject(node_);
}
