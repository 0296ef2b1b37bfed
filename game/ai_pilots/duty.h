// Duty: one assignment an AI-flown ship can be given, and the choice among
// the duties offered to a unit. A duty has a display name, a class key, a
// score for the frame (Evaluate), the factor by which it, while running,
// scales the score of a challenger of a given key (InterruptFactor), and a
// start and a stop for when it becomes or stops being the running duty.
// Register offers it to its unit; Unregister withdraws it (each once).
//
// DutyChoice is the unit's side of the contract: each frame the running
// duty is scored as it is, every other offered duty scaled by the running
// duty's factor for its key; a strictly higher score wins, ties keep the
// running duty and the first of equal challengers wins. Each duty's display
// row shows its score times 15. Game thread.
#pragma once

#include <cstdint>

#include "engine/devtools/debug_message_node.h"
#include "src/core/containers/array.h"
#include "src/core/text/string.h"

class IUnitController;

class Duty {
 public:
  static constexpr uint32_t kGrey = 0xFF808080u;
  static constexpr uint32_t kWhite = 0xFFFFFFFFu;

  explicit Duty(IUnitController* unit);
  virtual ~Duty();
  Duty(const Duty&) = delete;
  Duty& operator=(const Duty&) = delete;

  virtual oStringA Name() const = 0;
  // Only the first lane is used.
  virtual oVector4 Evaluate(float dt) = 0;
  virtual uint32_t Key() const = 0;
  virtual oVector4 InterruptFactor(uint32_t challengerKey) const = 0;
  virtual void Start() = 0;
  virtual void Stop() = 0;

  void Register();
  void Unregister();
  bool IsRegistered() const { return registered_; }
  // True once the duty's destructor runs: its own operations are gone, so
  // the unit neither stops it nor asks its name.
  bool IsUnwinding() const { return unwinding_; }

  float Weight() const { return weight_; }
  void SetWeight(float weight) { weight_ = weight; }
  IUnitController* Unit() const { return unit_; }
  DebugLabelValueRow* Display() const { return display_.Get(); }

 protected:
  // Sets the unit's state (nothing without a unit).
  void SetUnitState(const char* name) const;
  float weight_ = 0.0f;

 private:
  IUnitController* unit_;
  bool registered_ = false;
  bool unwinding_ = false;
  DebugRef<DebugLabelValueRow> display_;
};

// The running duty, the offered ones, the fall-back and the name of the
// duty that last lost control: what a unit keeps for the choice.
struct DutyChoice {
  // A duty's score as the last choice compared it (the running duty's
  // unscaled and first, the challengers' scaled by its factor).
  struct Score {
    Duty* duty = nullptr;
    float score = 0.0f;
  };
  Duty* running = nullptr;
  Duty* builtIn = nullptr;
  oArray<Duty*> offered;
  oStringA previousName;
  oArray<Score> lastScores;

  // One frame's choice; true when the unit switched duties.
  bool Choose(float dt);
  // Takes a duty out of the set; a running one gives way to the fall-back.
  void Remove(Duty* duty);
};

// The unit's built-in motivation: key 0, score 0.01, yields to anything.
class IdleFlightMotivation final : public Duty {
 public:
  explicit IdleFlightMotivation(IUnitController* unit);
  oStringA Name() const override { return oStringA("IdleFlight"); }
  oVector4 Evaluate(float) override { return oVector4(0.01f, 0.0f, 0.0f, 0.0f); }
  uint32_t Key() const override { return 0; }
  oVector4 InterruptFactor(uint32_t) const override { return oVector4::Splat(1.0f); }
  void Start() override { SetUnitState("IdleFlight"); }
  void Stop() override {}
};
