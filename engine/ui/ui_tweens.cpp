/*
 * Moves display properties and members of movie objects towards end values in fixed time steps.
 * Call serves the script natives and finds the tweens of a registration by the tag stored on its
 * object. CreateTween fills a record with one property for each member of the end-value object,
 * and Advance steps the records and writes through UITweenProperty::Apply. Finished records stay
 * in the array with tag 0 and are reused, so adding a tween may fill a gap or grow the array,
 * which moves the records.
 */
#include "engine/ui/ui_tweens.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/ui/ui_value.h"
#include "platform/uikit/sui_movie.h"

namespace {

// Lives only for one VisitMembers call: it holds the target by reference and a pointer into the
// tween array. The start value is left unread here; Advance reads it later.
struct Visitor final : sui::ObjectVisitor {
  explicit Visitor(UITween* tween, const sui::Value& target) : tween_(tween), target_(target) {}
  void Visit(const char* name, const sui::Value& value) override {
    UITweenProperty property;
    property.target = target_;
    property.name = name != nullptr ? name : "";
    property.kind = UITweenProperty::KindOf(property.name.c_str());
    property.end = static_cast<float>(KitValue::ToNumber(value));
    tween_->properties.push_back(std::move(property));
  }
  UITween* tween_;
  const sui::Value& target_;
};

}  // namespace

uint32_t UIObjectTag(const sui::Value& object) {
  sui::Value tag;
  if (!object.GetMember("tag", &tag)) return 0;
  switch (tag.Type()) {
    case sui::kValueInt:
      return static_cast<uint32_t>(tag.GetInt());
    case sui::kValueUInt:
      return tag.GetUInt();
    case sui::kValueNumber: {
      const double n = std::trunc(tag.GetNumber());
      // Written as a negated "less than" so that NaN also gives 0; the bound keeps the cast to
      // int64_t in range. The low 32 bits are then kept: -1 becomes 4294967295 and 4294967297
      // becomes 1.
      if (!(std::fabs(n) < 9.2e18)) return 0;
      return static_cast<uint32_t>(static_cast<int64_t>(n));
    }
    default:
      return 0;
  }
}

// ---------------------------------------------------------------------------
// Properties.

uint32_t UITweenProperty::KindOf(const char* name) {
  // The order must match the Kind enumerators, because the index found is returned as the kind:
  // "_alpha" matches entry 3, which is kAlpha. The comparison is case-sensitive, and a name
  // without the underscore is a plain member.
  static const char* const kWords[] = {"x",      "y",        "z",         "alpha",    "xscale",
                                       "yscale", "rotation", "xrotation", "yrotation"};
  if (name == nullptr || name[0] != '_') return kMember;
  for (uint32_t i = 0; i < kMember; ++i) {
    if (std::strcmp(name + 1, kWords[i]) == 0) return i;
  }
  return kMember;
}

float UITweenProperty::Read() const {
  if (kind == kMember) {
    // A member that is missing or not a number reads as 0, so its tween starts from 0.
    sui::Value value;
    target.GetMember(name.c_str(), &value);
    return static_cast<float>(KitValue::ToNumber(value));
  }
  sui::DisplayInfo info;
  if (!target.GetDisplayInfo(&info)) return 0.0f;
  switch (kind) {
    case kX:
      return static_cast<float>(info.x);
    case kY:
      return static_cast<float>(info.y);
    case kZ:
      return static_cast<float>(info.z);
    case kAlpha:
      return static_cast<float>(info.alpha);
    case kXScale:
      return static_cast<float>(info.xscale);
    case kYScale:
      return static_cast<float>(info.yscale);
    case kRotation:
      return static_cast<float>(info.rotation);
    default:
      return 0.0f;  // no rotation about x or y in the kit's display information
  }
}

void UITweenProperty::Apply(float value) const {
  if (kind == kMember) {
    target.SetMember(name.c_str(), sui::Value(static_cast<double>(value)));
    return;
  }
  // The current values are fetched first and one field is replaced. has is assigned, not combined,
  // so it names just that field whatever the fetch left in it.
  sui::DisplayInfo info;
  if (!target.GetDisplayInfo(&info)) return;
  const double v = value;
  switch (kind) {
    case kX:
      info.x = v, info.has = sui::DisplayInfo::kX;
      break;
    case kY:
      info.y = v, info.has = sui::DisplayInfo::kY;
      break;
    case kZ:
      info.z = v, info.has = sui::DisplayInfo::kZ;
      break;
    case kAlpha:
      info.alpha = v, info.has = sui::DisplayInfo::kAlpha;
      break;
    case kXScale:
      info.xscale = v, info.has = sui::DisplayInfo::kXScale;
      break;
    case kYScale:
      info.yscale = v, info.has = sui::DisplayInfo::kYScale;
      break;
    case kRotation:
      info.rotation = v, info.has = sui::DisplayInfo::kRotation;
      break;
    default:
      return;
  }
  target.SetDisplayInfo(info);
}

void UITween::Finish() {
  easing = nullptr;
  completion = sui::Value();
  tag = 0;
  duration = delay = elapsed = 0;
  // clear keeps the vector's capacity for the record's next tween. The properties go with their
  // hasStart flags, so a reused record reads fresh start values.
  properties.clear();
}

// ---------------------------------------------------------------------------
// The Tweener.

uint32_t Tweener::TakeTag() {
  const uint32_t tag = nextTag_;
  // The wrap skips 0, which marks a free record and is also what UIObjectTag gives for an object
  // without a usable tag.
  nextTag_ = nextTag_ == UINT32_MAX ? 1 : nextTag_ + 1;
  return tag;
}

UITween* Tweener::AllocateTween(uint32_t easing, uint32_t tag, float duration, float delay) {
  // Checked before a record is taken, so a refused easing leaves the array as it was.
  const UITransition function = UITransitionAt(easing);
  if (function == nullptr) return nullptr;
  UITween* tween = nullptr;
  for (size_t i = tweens_.size(); i-- > 0;) {
    if (tweens_[i].tag == 0) {
      tween = &tweens_[i];
      break;
    }
  }
  // emplace_back may move the records: the pointer returned is good only until the next tween is
  // added.
  if (tween == nullptr) tween = &tweens_.emplace_back();
  tween->Finish();
  tween->easing = function;
  tween->tag = tag;
  // A duration not above 0 ends at once with the end values.
  tween->duration = duration > 0.0f ? duration : 0.0f;
  // A NaN fails the comparison and becomes 0, as it does for the duration.
  tween->delay = delay > 0.0f ? delay : 0.0f;
  tween->elapsed = 0.0f;
  return tween;
}

bool Tweener::CreateTween(uint32_t tag, const sui::Value* args, uint32_t count) {
  if (args == nullptr || count < 3) return false;
  const float duration = static_cast<float>(KitValue::ToNumber(args[1]));
  double easing = count > 3 ? KitValue::ToNumber(args[3]) : 0.0;
  // Truncated before the range test, so 3.9 selects entry 3. The test is phrased so that NaN fails
  // it, and it must precede the cast, which is undefined for values outside uint32_t.
  easing = std::trunc(easing);
  if (!(easing >= 0.0 && easing < kUITransitionCount)) return false;
  const float delay = count > 4 ? static_cast<float>(KitValue::ToNumber(args[4])) : 0.0f;
  UITween* tween = AllocateTween(static_cast<uint32_t>(easing), tag, duration, delay);
  if (tween == nullptr) return false;
  if (count > 5) tween->completion = args[5];
  Visitor visitor(tween, args[0]);
  args[2].VisitMembers(&visitor);
  return true;
}

void Tweener::StopByTag(uint32_t tag) {
  for (UITween& tween : tweens_) {
    if (tween.tag != 0 && tween.tag == tag) tween.Finish();
  }
}

void Tweener::Clear() {
  for (UITween& tween : tweens_) tween.Finish();
  tweens_.clear();
}

void Tweener::Advance() {
  if (!enabled_) {
    if (!tweens_.empty()) Clear();
    return;
  }
  // Completions are collected and not called in the loop: one that adds a tween could move the
  // array under the reference held there. Tweens they add take their first step in the next
  // Advance.
  std::vector<sui::Value> completions;
  for (size_t i = 0; i < tweens_.size(); ++i) {
    UITween& tween = tweens_[i];
    if (tween.tag == 0) continue;
    if (tween.delay > 0.0f) {
      // The advance that uses up the delay does not move the tween. A delay of 0.05 goes to about
      // 0.017, then to 0, and the third advance makes the first step.
      tween.delay = std::max(tween.delay - kStep, 0.0f);
      continue;
    }
    // The exact comparison works because std::min sets elapsed to duration itself at the end. A
    // duration of 0.05 steps to 0.033, then to 0.05, and the third advance finishes the tween. A
    // duration of 0 is equal from the start, so the easing function, which divides by it, is not
    // called.
    if (tween.elapsed != tween.duration) {
      tween.elapsed = std::min(tween.elapsed + kStep, tween.duration);
      for (UITweenProperty& property : tween.properties) {
        // Read at the first moving step, not at creation, so the tween starts from where the
        // target stands once the delay is over.
        if (!property.hasStart) {
          property.start = property.Read();
          property.change = property.end - property.start;
          property.hasStart = true;
        }
        property.Apply(
            static_cast<float>(tween.easing(tween.elapsed, property.start, property.change, tween.duration)));
      }
      continue;
    }
    for (UITweenProperty& property : tween.properties) {
      // Still unset here only for a duration of 0, which never took the branch above.
      if (!property.hasStart) {
        property.start = property.Read();
        property.change = property.end - property.start;
        property.hasStart = true;
      }
      // The easing is left out here, which also removes the small offset the exponential entries
      // have at their end.
      property.Apply(property.start + property.change);
    }
    // The completion is copied out before Finish lets go of the record's value.
    if (!tween.completion.IsUndefined() && !tween.completion.IsNull()) completions.push_back(tween.completion);
    tween.Finish();
  }
  // A completion may add tweens: it runs after every record was stepped.
  for (size_t i = completions.size(); i-- > 0;) {
    sui::Value ignored;
    completions[i].Call(&ignored, nullptr, 0);
  }
}

void Tweener::Call(const sui::CallParams& params) {
  // userData carries a small number and not an address; the cases match the words given to
  // CreateFunction below.
  switch (reinterpret_cast<uintptr_t>(params.userData)) {
    case 0: {
      if (params.movie == nullptr || params.result == nullptr) return;
      params.movie->CreateObject(params.result);
      params.result->SetMember("tag", sui::Value(static_cast<double>(TakeTag())));
      sui::Value add, remove;
      params.movie->CreateFunction(&add, this, reinterpret_cast<void*>(uintptr_t{1}));
      params.movie->CreateFunction(&remove, this, reinterpret_cast<void*>(uintptr_t{2}));
      params.result->SetMember("addTween", add);
      params.result->SetMember("removeAllTweens", remove);
      return;
    }
    case 1:
      // The tag comes from the object the native was called on, so each registration adds and
      // removes its own tweens. For an object without a tag it is 0, and the record filled still
      // counts as free: Advance skips it.
      CreateTween(UIObjectTag(params.thisValue), params.args, params.argCount);
      return;
    case 2:
      StopByTag(UIObjectTag(params.thisValue));
      return;
    default:
      return;
  }
}
