/*
 * Ties requests on the owner's user interface to the lifetime or the running time of an activity.
 * Each activity looks the interface up once, in its constructor, and keeps the pointer; without
 * one, starting requests nothing and the readiness check adds a wait reason. The background
 * request spans construction to destruction, while the cursor and spinner requests go from Start
 * to Stop, with destruction as the fallback.
 */
#include "game/frontend/request_activities.h"

#include "engine/activities/activity_owner.h"
#include "engine/objects/game_object.h"
#include "engine/objects/readiness_reporter.h"
#include "src/core/memory/ptr32.h"

namespace {

IUserInterface* UserInterfaceOf(IActivityOwner* owner) {
  return owner != nullptr ? owner->LookupInterface<IUserInterface>() : nullptr;
}

// A parameter's text: empty unless it ends in readable memory of the arena.
const char* TextAt(uint32_t offset) {
  const char* text = SlotText(Ptr32<const char>::FromOffset(offset));
  return text != nullptr ? text : "";
}

// The wait on the owner's user interface.
bool WaitForUserInterface(const Activity& activity, ReadinessReporter& reporter, bool bound) {
  // An interface that was found but whose owner has no game object is also reported as not bound,
  // since there is no object name to give.
  const GameObject* object = activity.Owner() != nullptr ? activity.Owner()->GetGameObject() : nullptr;
  return reporter.AddReason(bound && object != nullptr
                                ? Reason::InterfaceOnObject("IUserInterface", object->Name().Text())
                                : Reason::InterfaceNotBound("IUserInterface"));
}

}  // namespace

MenuBackgroundActivity::MenuBackgroundActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), userInterface_(UserInterfaceOf(owner)) {
  if (userInterface_ == nullptr) return;
  userInterface_->RequestMenuBackground();
  // Remembers which interface was asked, so the destructor releases a request only if one was
  // made.
  requestHeld_ = userInterface_;
}

MenuBackgroundActivity::~MenuBackgroundActivity() {
  if (requestHeld_ != nullptr) requestHeld_->ReleaseMenuBackground();
  requestHeld_ = nullptr;
}

bool MenuBackgroundActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (userInterface_ != nullptr && userInterface_->IsMenuBackgroundReady()) return true;
  return WaitForUserInterface(*this, reporter, userInterface_ != nullptr);
}

const char* MenuBackgroundActivity::ImageName() const { return TextAt(Param(0)); }

void MenuBackgroundActivity::Start() {
  if (userInterface_ == nullptr) return;
  const char* name = ImageName();
  // A counted copy of the name; an empty name hands over no string.
  userInterface_->SetImage(name[0] != '\0' ? oStringA(name) : oStringA());
}

MouseCursorActivity::MouseCursorActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), userInterface_(UserInterfaceOf(owner)) {}

// The request_ member's own destructor calls Set(nullptr), which releases a cursor request still
// held.
MouseCursorActivity::~MouseCursorActivity() = default;

bool MouseCursorActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (userInterface_ == nullptr) return WaitForUserInterface(*this, reporter, false);
  // The movie is asked for on each check and before the test.
  userInterface_->ShowMouseCursorMovie();
  if (userInterface_->IsMouseCursorMovieReady()) return true;
  return WaitForUserInterface(*this, reporter, true);
}

// A start again without a stop moves the one request (release, then ask).
void MouseCursorActivity::Start() { request_.Set(userInterface_); }

void MouseCursorActivity::Stop() { request_.Set(nullptr); }

LoadingSpinnerActivity::LoadingSpinnerActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words), userInterface_(UserInterfaceOf(owner)) {
  request_.text = oStringA(TextAt(Param(0)));
  // The parameter word is taken as signed: 0xFFFFFFFF gives priority -1.
  request_.priority = static_cast<int32_t>(Param(1));
  request_.flag = true;
}

// The interface was handed the address of request_, so the request has to be withdrawn before that
// member is destroyed.
LoadingSpinnerActivity::~LoadingSpinnerActivity() { Remove(); }

bool LoadingSpinnerActivity::IsReadyToStart(ReadinessReporter& reporter) {
  if (userInterface_ == nullptr) return WaitForUserInterface(*this, reporter, false);
  userInterface_->ShowLoadingSpinner();
  if (userInterface_->IsLoadingSpinnerReady()) return true;
  return WaitForUserInterface(*this, reporter, true);
}

void LoadingSpinnerActivity::Remove() {
  if (listedWith_ != nullptr) listedWith_->RemoveSpinnerRequest(&request_);
  // Clearing the pointer makes a Stop followed by destruction remove the request once, not twice.
  listedWith_ = nullptr;
}

void LoadingSpinnerActivity::Start() {
  // Removing first keeps a second Start from listing the same request twice.
  Remove();
  if (userInterface_ == nullptr) return;
  listedWith_ = userInterface_;
  listedWith_->AddSpinnerRequest(&request_);
}

void LoadingSpinnerActivity::Stop() { Remove(); }

void CursorRequestHolder::Set(IUserInterface* userInterface) {
  // The release comes first even when the same interface is passed again, so requests and releases
  // stay paired one to one.
  if (held_ != nullptr) held_->ReleaseMouseCursor();
  held_ = userInterface;
  if (held_ != nullptr) held_->RequestMouseCursor();
}
