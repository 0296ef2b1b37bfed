#include "game/frontend/request_activities.h"

#include "engine/activities/activity_owner.h"
#include "engine/ui/ui_interface_ref.h"
#include "src/core/memory/ptr32.h"

namespace {

IUserInterface* UserInterfaceOf(IActivityOwner* owner) {
  return owner != nullptr ? owner->LookupInterface<IUserInterface>() : nullptr;
}

}  // namespace

MenuBackgroundActivity::MenuBackgroundActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), userInterface_(UserInterfaceOf(owner)) {
  if (userInterface_ == nullptr) return;
  userInterface_->RequestMenuBackground();
  requestHeld_ = userInterface_;
}

MenuBackgroundActivity::~MenuBackgroundActivity() {
  if (requestHeld_ != nullptr) requestHeld_->ReleaseMenuBackground();
  requestHeld_ = nullptr;
}

const char* MenuBackgroundActivity::ImageName() const {
  const char* text = Ptr32<const char>::FromOffset(Param(0)).Get();
  return text != nullptr ? text : "";
}

void MenuBackgroundActivity::Start() {
  if (userInterface_ == nullptr) return;
  const char* name = ImageName();
  // A counted copy of the name; an empty name hands over no string.
  userInterface_->SetImage(name[0] != '\0' ? oStringA(name) : oStringA());
}

MouseCursorActivity::MouseCursorActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), userInterface_(UserInterfaceOf(owner)) {}

MouseCursorActivity::~MouseCursorActivity() { Release(); }

void MouseCursorActivity::Release() {
  if (requestHeld_ != nullptr) requestHeld_->ReleaseMouseCursor();
  requestHeld_ = nullptr;
}

void MouseCursorActivity::Start() {
  Release();
  if (userInterface_ == nullptr) return;
  requestHeld_ = userInterface_;
  requestHeld_->RequestMouseCursor();
}

void MouseCursorActivity::Stop() { Release(); }

void CursorRequestHolder::Set(IUserInterface* userInterface) {
  if (held_ != nullptr) held_->ReleaseMouseCursor();
  held_ = userInterface;
  if (held_ != nullptr) held_->RequestMouseCursor();
}
