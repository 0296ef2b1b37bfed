/*
 * Hooks a native function into a movie's frame event and passes each call on to the registered
 * callbacks. The function object is counted on its own and may outlive the hook; owner_ is its
 * link back.
 */
#include "engine/ui/ui_enter_frame_hook.h"

#include <algorithm>

#include "platform/uikit/sui_movie.h"
#include "platform/uikit/sui_value.h"

UIEnterFrameHook::UIEnterFrameHook() : native_(new Native(this)) {}

UIEnterFrameHook::~UIEnterFrameHook() {
  // Cleared before the reference goes: a movie still holding the function may call it later, and
  // Call then does nothing.
  native_->owner_ = nullptr;
  native_->Release();
}

void UIEnterFrameHook::Native::Call(const sui::CallParams&) {
  if (owner_ != nullptr) owner_->OnEnterFrame();
}

bool UIEnterFrameHook::Initialise(sui::Movie* movie) {
  if (movie == nullptr) return false;
  sui::Value root;
  if (!movie->GetVariable(&root, "_root") || !root.HasMember("addEventListener")) return false;
  sui::Value function;
  movie->CreateFunction(&function, native_, nullptr);
  const sui::Value args[2] = {sui::Value::MakeString("enterFrame"), function};
  sui::Value result;
  return root.Invoke("addEventListener", &result, args, 2);
}

void UIEnterFrameHook::AddCallback(UIFrameCallback* callback) {
  if (callback != nullptr) callbacks_.push_back(callback);
}

void UIEnterFrameHook::RemoveCallback(UIFrameCallback* callback) {
  callbacks_.erase(std::remove(callbacks_.begin(), callbacks_.end(), callback), callbacks_.end());
}

void UIEnterFrameHook::OnEnterFrame() {
  ++frames_;
  // A callback may leave while the list runs: the walk uses a copy.
  const std::vector<UIFrameCallback*> callbacks = callbacks_;
  for (UIFrameCallback* callback : callbacks) {
    // Checked against the live list, so a callback removed by an earlier one in this frame is not
    // called through a dead pointer. One added now waits for the next frame.
    if (std::find(callbacks_.begin(), callbacks_.end(), callback) != callbacks_.end()) callback->OnFrame();
  }
}
