// Tweener: a movie's tweens of display properties and members, stepped by
// game code. A movie registers with its Tweener (native 0: the result is an
// object with a "tag" Number and the natives "addTween" (1) and
// "removeAllTweens" (2)) and then adds tweens:
//
//   addTween(target, duration, {member: end, ...}, easing, delay, onComplete)
//
// A member "_x", "_y", "_z", "_alpha", "_xscale", "_yscale", "_rotation",
// "_xrotation" or "_yrotation" moves that display property of the target;
// any other name a plain member, as a Number. Each Advance steps every
// tween by 1/30 s: a delay runs out first, then the start values are read
// and the eased values written; the advance after elapsed reaches the
// duration writes the exact end values and calls the completions (last
// collected first).
//
// Guards: an easing index outside the table (0-40) adds no tween; a
// duration that is not above 0 ends the tween on its first advance with its
// end values (the equations divide by it); fewer than three arguments add
// nothing.
//
// The stand-in kit's display information has no rotation about x or y:
// those two properties read 0 and are not written.
//
// The records hold kit values of the movie's clips: Clear the Tweener
// before its movie goes.
//
// Threads: the movie's advancing thread (natives and Advance alike).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/ui/ui_transitions.h"
#include "platform/uikit/sui_object.h"
#include "platform/uikit/sui_value.h"

struct UITweenProperty {
  // Display properties by kind; kMember is a plain member.
  enum Kind : uint32_t {
    kX,
    kY,
    kZ,
    kAlpha,
    kXScale,
    kYScale,
    kRotation,
    kXRotation,
    kYRotation,
    kMember,
  };
  // The kind of a member name.
  static uint32_t KindOf(const char* name);

  // The target's current value of the property.
  float Read() const;
  // Writes one value into the target.
  void Apply(float value) const;

  sui::Value target;
  std::string name;
  uint32_t kind = kMember;
  bool hasStart = false;
  float start = 0;
  float end = 0;
  float change = 0;
};

struct UITween {
  // Frees the record: the tag goes to 0 and the values are let go.
  void Finish();

  UITransition easing = nullptr;
  sui::Value completion;
  uint32_t tag = 0;  // 0: a free record
  float duration = 0;
  float delay = 0;
  float elapsed = 0;
  std::vector<UITweenProperty> properties;
};

// "tag" of a movie object: Int and UInt as they are, a Number truncated
// toward zero, anything else 0.
uint32_t UIObjectTag(const sui::Value& object);

class Tweener final : public sui::FunctionHandler {
 public:
  // Seconds of one step.
  static constexpr float kStep = 0.033333335f;

  Tweener() = default;

  // Natives by user word: 0 registration, 1 "addTween", 2
  // "removeAllTweens"; others do nothing.
  void Call(const sui::CallParams& params) override;

  // A record for a new tween: the last free one, else a new one at the end;
  // null for an easing index outside the table.
  UITween* AllocateTween(uint32_t easing, uint32_t tag, float duration, float delay);
  // "addTween" for the tag; false when nothing was added.
  bool CreateTween(uint32_t tag, const sui::Value* args, uint32_t count);
  // Frees every tween of the tag, without end values or completions.
  void StopByTag(uint32_t tag);
  // One step of every tween (with the Tweener disabled: every record is
  // dropped without its completion).
  void Advance();
  // Frees every record and empties the array.
  void Clear();

  void SetEnabled(bool enabled) { enabled_ = enabled; }
  bool Enabled() const { return enabled_; }
  const std::vector<UITween>& Tweens() const { return tweens_; }
  uint32_t NextTag() const { return nextTag_; }
  // The next registration's tag (after 4294967295 comes 1).
  uint32_t TakeTag();

 protected:
  ~Tweener() override { Clear(); }

 private:
  std::vector<UITween> tweens_;
  uint32_t nextTag_ = 1;
  bool enabled_ = false;  // the UI layer turns it on with the movie
};
