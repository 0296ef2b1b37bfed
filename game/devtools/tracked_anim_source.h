// TrackedAnimSource: a pointer to a playing animation source that the
// source clears itself when it stops or goes. Neither copied nor moved
// (the source holds the pointer's address); letting it go, or tracking
// another source, leaves the old source's handles.
//
// Game thread, as the sources it tracks.
#pragma once

#include "engine/animation/anim_source.h"

class TrackedAnimSource {
 public:
  TrackedAnimSource() = default;
  ~TrackedAnimSource() { Reset(); }
  TrackedAnimSource(const TrackedAnimSource&) = delete;
  TrackedAnimSource& operator=(const TrackedAnimSource&) = delete;

  // Tracks the source (null: tracks nothing).
  void Track(omAnimSource* source) {
    if (source == source_) return;
    Reset();
    if (source != nullptr) source->AddHandle(&source_);
  }
  void Reset() {
    if (source_ != nullptr) source_->RemoveHandle(&source_);
    source_ = nullptr;
  }
  omAnimSource* Get() const { return source_; }
  explicit operator bool() const { return source_ != nullptr; }
  omAnimSource* operator->() const { return source_; }
  // The slot a player fills (PlaySource's handle); it must be empty.
  omAnimSource** Slot() {
    Reset();
    return &source_;
  }

 private:
  omAnimSource* source_ = nullptr;
};
