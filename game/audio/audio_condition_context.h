// AudioConditionContext: the component that answers the audio code's
// questions about the game's state. It offers IAudioConditionManager (the
// question side: condition texts to shared condition objects) and
// IAudioConditionData (the report side).
//
// A condition text is a name and optional argument words separated by
// blanks (runs of blanks make no empty words). The name is matched without
// regard to letter case against the table of condition factories, filled
// when the object's components exist (OnAttached); the condition is bound
// once with its argument words joined by single blanks and cached under the
// caller's text (compared ignoring case), so later asks share it. Names the
// table does not hold all share one "AlwaysFalse", cached under their text
// and logged once each. Phase 2 sets the ready flag; phase 4 clears it and
// empties the cache and the table. Game thread, no locks.
#pragma once

#include <map>
#include <string>

#include "engine/objects/component_base.h"
#include "game/audio/audio_condition.h"

class AudioConditionContext final : public ComponentBase, public IAudioConditionData, public IAudioConditionManager {
 public:
  static constexpr const char* kClassName = "AudioConditionContext";
  static constexpr uint32_t kClassKey = 0xA8A098D9u;
  using Factory = AudioCondition* (*)();

  AudioConditionContext(GameObject* owner, const void* data);
  ~AudioConditionContext() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  // Fills the name table (again: every factory is replaced).
  void OnAttached() override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;

  bool IsReady() const override { return ready_; }
  AudioCondition* GetCondition(const char* text) override;

  // Puts a factory in the name table under a name (matched ignoring case),
  // replacing the one there.
  void RegisterFactory(const char* name, Factory factory);

  size_t CachedCount() const { return cache_.size(); }
  size_t NameCount() const { return names_.size(); }

 private:
  void BindNames();
  void Clear();

  std::map<std::string, Factory> names_;          // lower-cased name
  std::map<std::string, AudioCondition*> cache_;  // lower-cased text
  AudioCondition* unknown_ = nullptr;             // the shared "AlwaysFalse"
  bool ready_ = false;
};
