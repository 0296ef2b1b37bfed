// Audio conditions: named questions about the game's state ("AtGalaxyMap")
// that audio code evaluates. The condition manager (the audio condition
// context) turns a condition text into a shared, counted AudioCondition:
// every caller holds one reference and releases it when done. A condition
// keeps a plain pointer to its manager and must not outlive it. Game
// thread; counts are plain.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"
#include "src/core/text/string.h"

class IAudioConditionManager;

class AudioCondition {
 public:
  AudioCondition() = default;
  virtual ~AudioCondition() = default;
  AudioCondition(const AudioCondition&) = delete;
  AudioCondition& operator=(const AudioCondition&) = delete;

  void AddRef() { ++references_; }
  // The last release deletes the condition.
  void Release() {
    if (--references_ <= 0) delete this;
  }
  int32_t References() const { return references_; }

  void SetOwner(IAudioConditionManager* owner) { owner_ = owner; }
  IAudioConditionManager* Owner() const { return owner_; }
  // Called once, with the argument words of the condition text joined by
  // single blanks (empty when none).
  virtual void Bind(const oStringA& arguments) { (void)arguments; }
  virtual bool Holds() const = 0;

 private:
  int32_t references_ = 0;
  IAudioConditionManager* owner_ = nullptr;
};

class IAudioConditionManager {
 public:
  static constexpr const char* kInterfaceName = "IAudioConditionManager";

  virtual bool IsReady() const = 0;
  // The condition of the text with one reference for the caller (never
  // null: unknown names answer a condition that never holds).
  virtual AudioCondition* GetCondition(const char* text) = 0;
  // The object the player has targeted (the game-state item
  // "PlayersCurrentTarget"); the empty handle while there is none or the
  // manager does not hold that item.
  virtual GameObjectHandle GetPlayersCurrentTarget() const { return GameObjectHandle(); }

 protected:
  ~IAudioConditionManager() = default;
};

// The report side, through which game and audio components tell the
// conditions the game's state.
class IAudioConditionData {
 public:
  static constexpr const char* kInterfaceName = "IAudioConditionData";

 protected:
  ~IAudioConditionData() = default;
};
