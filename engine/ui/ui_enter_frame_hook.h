// A movie's frame hook: the companion that hears every frame of the movie.
// It installs a native function as the "enterFrame" listener of the
// movie's "_root"; from then on each frame the movie plays calls it, and it
// calls the frame callbacks registered with it (the companions that step
// with the movie's frames), in registration order.
//
// Threads: the movie's advancing thread (installation and the calls);
// callbacks are added and removed there too.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/uikit/sui_object.h"

namespace sui {
class Movie;
}  // namespace sui

class UIFrameCallback {
 public:
  virtual bool OnFrame() = 0;

 protected:
  ~UIFrameCallback() = default;
};

class UIEnterFrameHook {
 public:
  UIEnterFrameHook();
  // The movie may keep its listener: it calls nothing from then on.
  ~UIEnterFrameHook();
  UIEnterFrameHook(const UIEnterFrameHook&) = delete;
  UIEnterFrameHook& operator=(const UIEnterFrameHook&) = delete;

  // Listens on the movie's "_root"; false while the root offers no
  // "addEventListener" (asked again later).
  bool Initialise(sui::Movie* movie);
  void AddCallback(UIFrameCallback* callback);
  void RemoveCallback(UIFrameCallback* callback);
  // Frames the movie has reported.
  uint32_t Frames() const { return frames_; }

 private:
  class Native final : public sui::FunctionHandler {
   public:
    explicit Native(UIEnterFrameHook* owner) : owner_(owner) {}
    void Call(const sui::CallParams& params) override;
    UIEnterFrameHook* owner_;
  };
  void OnEnterFrame();

  Native* native_;
  std::vector<UIFrameCallback*> callbacks_;
  uint32_t frames_ = 0;
};
