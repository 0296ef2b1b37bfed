// An object's emitters for the audio fuzzers: "A" and "B", the group "All"
// of both and, when asked for, the group "FrameShift" of both too. Names
// match without regard to case; nothing is ever added.
#pragma once

#include <strings.h>

#include "game/audio/audio_emitter_interfaces.h"

// Answers name lookups from two emitters and two groups that it builds itself and holds as
// members. The Has methods go through the Find methods, so the two cannot disagree, and a null
// name finds nothing. Posting an event or adding an emitter has no effect, and the silent flag is
// only reported back.
class TwoEmitterManager final : public IAudioEmitterManager {
 public:
  explicit TwoEmitterManager(bool silent, bool frameShiftGroup = false)
      : silent_(silent), frameShiftGroup_(frameShiftGroup) {
    // The pointers are ready here because default member initialisers run before the constructor's
    // body. Both groups are filled whatever the flag says.
    for (AudioEmitterGroup* group : {all.Get(), frameShift.Get()}) {
      group->AddMember(hull.Get());
      group->AddMember(vent.Get());
    }
  }
  bool IsReady(ReadinessReporter&) override { return true; }
  bool HasEmitter(const char* name) const override { return FindEmitter(name).Get() != nullptr; }
  bool HasGroup(const char* name) const override { return FindGroup(name).Get() != nullptr; }
  void PostEvent(const char*, const char*) override {}
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc&, const oMatrix44&) override { return {}; }
  CountedPtr<AudioEmitter> FindEmitter(const char* name) const override {
    if (name != nullptr && strcasecmp(name, "A") == 0) return hull;
    if (name != nullptr && strcasecmp(name, "B") == 0) return vent;
    return {};
  }
  CountedPtr<AudioEmitterGroup> FindGroup(const char* name) const override {
    if (name != nullptr && strcasecmp(name, "All") == 0) return all;
    // The flag alone decides whether this group can be found: with it false, "frameshift" falls
    // through to the empty pointer and HasGroup answers false.
    if (frameShiftGroup_ && name != nullptr && strcasecmp(name, "FrameShift") == 0) return frameShift;
    return {};
  }
  oStringA EmitterSetName() const override { return oStringA(); }
  bool IsSilent() const override { return silent_; }

  CountedPtr<AudioEmitter> hull{new AudioEmitter(nullptr, nullptr)};
  CountedPtr<AudioEmitter> vent{new AudioEmitter(nullptr, nullptr)};
  CountedPtr<AudioEmitterGroup> all{new AudioEmitterGroup};
  CountedPtr<AudioEmitterGroup> frameShift{new AudioEmitterGroup};

 private:
  bool silent_;
  bool frameShiftGroup_;
};
