// An emitter manager for tests with two real emitters, "Hull" and "Vent"
// (names compared without case), ready as told.
#pragma once

#include <strings.h>

#include "engine/objects/readiness_reporter.h"
#include "game/audio/audio_emitter_interfaces.h"

namespace audio_test {

class TwoEmitters final : public IAudioEmitterManager {
 public:
  // The reason is added only while `ready` is false, since || stops at a true left side.
  bool IsReady(ReadinessReporter& reporter) override { return ready || reporter.AddReasonText("emitters wait"); }
  // Goes through FindEmitter, so null and letter case are treated alike in both.
  bool HasEmitter(const char* name) const override { return FindEmitter(name).Get() != nullptr; }
  bool HasGroup(const char*) const override { return false; }
  void PostEvent(const char*, const char*) override {}
  CountedPtr<AudioEmitter> AddEmitter(const AudioEmitterDesc&, const oMatrix44&) override { return {}; }
  CountedPtr<AudioEmitter> FindEmitter(const char* name) const override {
    // strcasecmp must not be given null, so a null name is answered first, as not found.
    if (name == nullptr) return {};
    if (strcasecmp(name, "Hull") == 0) return hull;
    if (strcasecmp(name, "Vent") == 0) return vent;
    return {};
  }
  CountedPtr<AudioEmitterGroup> FindGroup(const char*) const override { return {}; }
  oStringA EmitterSetName() const override { return oStringA(); }
  bool IsSilent() const override { return true; }

  bool ready = true;
  // Callers get counted references to these same two objects, so repeated lookups of "hull" or
  // "HULL" give one emitter.
  CountedPtr<AudioEmitter> hull{new AudioEmitter(nullptr, nullptr)};
  CountedPtr<AudioEmitter> vent{new AudioEmitter(nullptr, nullptr)};
};

}  // namespace audio_test
