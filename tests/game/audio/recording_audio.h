// Audio fakes for tests: an audio service that records the global game
// parameters, the states, the bus effects set on it and the names of the
// audio objects asked for (making none), answers ready and its listener as
// told (the rest does nothing), and conditions that all hold while
// switched on.
#pragma once

#include <string>
#include <vector>

#include "game/audio/audio_condition.h"
#include "game/interfaces/audio_service.h"

namespace audio_test {

class RecordingAudio final : public IAudioService {
 public:
  bool IsReady() const override { return ready; }
  bool IsShutDown() const override { return false; }
  AudioObject* CreateAudioObject(const oStringA& name, uint32_t) override { return CreateAudioObject(name.Text(), 0); }
  AudioObject* CreateAudioObject(const char* name, uint32_t) override {
    objects.push_back(name != nullptr ? name : "");
    return nullptr;
  }
  // Records the name as CreateAudioObject does (and makes no object either).
  IAudioObject* CreateAudioObjectInterface(const char* name, uint32_t flags) override {
    CreateAudioObject(name, flags);
    return nullptr;
  }
  AudioObject* CreateAttachedAudioObject(const oStringA&, const GameObjectHandle&, const oStringA&, uint32_t) override {
    return nullptr;
  }
  AudioObject* CreateAttachedAudioObject(const char*, const GameObjectHandle&, const oStringA&, uint32_t) override {
    return nullptr;
  }
  void DestroyAudioObject(AudioObject*) override {}
  AudioObject* GetGlobalAudioObject() override { return nullptr; }
  void SetState(const oSymbol&, const oSymbol&) override {}
  void SetState(const oStringA& group, const oStringA& state) override {
    states.push_back(std::string(group.Text()) + "=" + state.Text());
  }
  void SetState(const char* group, const char* state) override { SetState(oStringA(group), oStringA(state)); }
  void SetGlobalRtpc(const oStringA& name, float value) override { SetGlobalRtpc(name.Text(), value); }
  void SetGlobalRtpc(const char* name, float value) override {
    rtpcs.push_back(std::string(name) + "=" + std::to_string(value));
  }
  void SetBusEffect(const oStringA& bus, uint32_t slot, const oStringA& shareSet) override {
    effects.push_back(std::string(bus.Text()) + "/" + std::to_string(slot) + "=" + shareSet.Text());
  }
  void ClearBusEffect(const oStringA& bus, uint32_t slot) override {
    effects.push_back(std::string(bus.Text()) + "/" + std::to_string(slot) + " cleared");
  }
  void SetListenerUsesPlayerOrientation(bool) override {}
  oVector4 GetListenerPosition() const override { return listenerPosition; }
  oVector4 GetListenerForward() const override { return listenerForward; }
  oVector4 GetListenerUp() const override { return oVector4::Zero(); }
  oVector4 GetListenerSide() const override { return oVector4::Zero(); }
  oVector4 GetListenerVelocity() const override { return oVector4::Zero(); }
  void PauseAudio() override {}
  void ResumeAudio() override {}
  bool ready = true;
  oVector4 listenerPosition = oVector4::Zero();
  oVector4 listenerForward = oVector4::Zero();
  // The names of the audio objects asked for (none is made), in order.
  std::vector<std::string> objects;
  // "<name>=<value>" of every global parameter set, in order.
  std::vector<std::string> rtpcs;
  // "<group>=<state>" of every state set through its counted strings.
  std::vector<std::string> states;
  // "<bus>/<slot>=<share set>" and "<bus>/<slot> cleared", in order.
  std::vector<std::string> effects;
};

// Conditions that all hold while `on` is set.
class SwitchConditions : public IAudioConditionManager {
 public:
  virtual ~SwitchConditions() = default;
  class Switch final : public AudioCondition {
   public:
    explicit Switch(const bool* on) : on_(on) {}
    bool Evaluate() override { return *on_; }

   private:
    const bool* on_;
  };
  bool IsReady() const override { return true; }
  AudioCondition* GetCondition(const char* text) override {
    asked.push_back(text);
    auto* condition = new Switch(&on);
    condition->AddRef();
    return condition;
  }
  bool on = false;
  std::vector<std::string> asked;
};

}  // namespace audio_test
