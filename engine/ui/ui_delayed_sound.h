// Delayed movie sounds. A UIDelayedSound holds one sound event and the
// delay left before it plays; the movie manager steps it with the frame
// time before each advance of its movie and posts the event the step
// returns. While armed the delay runs down by frameTime / 0.055 a step,
// while not armed by frameTime / 0.4 (never below 0); the event plays at
// the armed step that brings the delay to exactly 0, which disarms it.
//
// UIStreamingListener: which movies the stream groups need. A group is
// ready when every movie it needs is loaded (a group nobody needs is
// ready); the movie manager answers for each movie by name.
//
// Threads: a delayed sound on the game thread; the streaming listener's
// needs from any thread (its own critical section), its readiness on the
// thread that may ask the manager about its movies (the game thread).
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <set>

#include "src/core/platform/locks.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class UIDelayedSound {
 public:
  static constexpr float kArmedStep = 0.055f;
  static constexpr float kIdleStep = 0.4f;

  // Arms the event to play once `delay` has run down.
  void Arm(const char* event, float delay);
  // The event when it plays at this step; null otherwise.
  const char* Step(float frameTime);
  bool Armed() const { return armed_; }
  float Remaining() const { return remaining_; }

 private:
  oStringA event_;
  float remaining_ = 0;
  bool armed_ = false;
};

class UIStreamingListener {
 public:
  static constexpr const char* kDebugName = "<Vantor Stream Manager>";
  static constexpr const char* kTag = "streamed";
  // Whether the movie of a name is loaded.
  using IsLoaded = std::function<bool(const oSymbol& movie)>;

  explicit UIStreamingListener(IsLoaded isLoaded);
  UIStreamingListener(const UIStreamingListener&) = delete;
  UIStreamingListener& operator=(const UIStreamingListener&) = delete;

  // The group needs the movie (once however often it is said).
  void AddNeed(const oSymbol& movie, uint32_t group);
  void RemoveNeed(const oSymbol& movie, uint32_t group);
  bool IsGroupReady(uint32_t group) const;

 private:
  IsLoaded isLoaded_;
  mutable oCriticalSection lock_;
  struct Needs {
    oSymbol movie;
    std::set<uint32_t> groups;
  };
  std::map<uint16_t, Needs> needs_;
};
