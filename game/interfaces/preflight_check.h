// IPreflightCheck: the start-flow stage of the player character, through
// which the start flow paces the start of play (its stage activity sets
// it, finishing the pre-flight check raises it to 50), and the pre-flight
// check object that takes the player's input while it exists. The
// commander subsystem's PreflightCheckComponent implements it on the
// player character. Game thread.
#pragma once

#include <cstdint>

#include "engine/replication/game_object_handle.h"

class IPreflightCheck {
 public:
  static constexpr const char* kInterfaceName = "IPreflightCheck";
  // The stage of a character that never entered the start flow.
  static constexpr int32_t kNoStartFlow = 0x00FFFFFF;
  // The stage from which the start is complete.
  static constexpr int32_t kStartComplete = 50;

  virtual bool IsStartComplete() const = 0;
  virtual bool HasPreflightObject() const = 0;
  virtual GameObjectHandle GetPreflightObject() const = 0;
  // Creates the "PreFlightCheckManager" object on the character's ship
  // (once).
  virtual void StartPreflight() = 0;
  // With the flag: sets the current ship's flight assist mode to 2 and
  // raises the stage to 50. Always forgets the object.
  virtual void FinishPreflight(bool finished) = 0;
  virtual int32_t GetStage() const = 0;
  virtual void SetStage(int32_t stage) = 0;
  // The larger of the stage and the value.
  virtual void RaiseStage(int32_t stage) = 0;
  // The check runs: its object exists.
  virtual bool IsCheckRunning() const { return HasPreflightObject(); }

 protected:
  ~IPreflightCheck() = default;
};
