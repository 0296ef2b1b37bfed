/*
 * Passes control of a unit from one duty to another. Register and Unregister tie a duty to its
 * unit, and the destructor withdraws one that is still registered. DutyChoice::Choose scores the
 * running duty against the offered ones and stops the loser before starting the winner, while
 * Remove falls back to builtIn when the running duty goes. Display rows may be absent, so their
 * users check for null.
 */
#include "game/ai_pilots/duty.h"

#include <new>

#include "game/interfaces/unit_controller.h"

Duty::Duty(IUnitController* unit) : unit_(unit) {
  display_ = new (std::nothrow) DebugLabelValueRow(DebugLabelValueRow::Value::kBox);
  if (DebugLabelValueRow* row = display_.Get()) {
    row->SetSharedFloat(8.0f);
    row->SetValueSize(8.0f);
    row->SetSharedInt(kGrey);
  }
}

Duty::~Duty() {
  // Set before RemoveMotivation, so that a DutyChoice::Remove reached from there skips Name and
  // Stop, whose overrides are already gone.
  unwinding_ = true;
  if (registered_) {
    registered_ = false;
    if (unit_ != nullptr) unit_->RemoveMotivation(this);
  }
  if (DebugLabelValueRow* row = display_.Get()) row->DetachFromParent();
}

void Duty::Register() {
  if (registered_) return;
  if (unit_ != nullptr) unit_->AddMotivation(this);
  registered_ = true;
}

void Duty::Unregister() {
  if (!registered_) return;
  registered_ = false;
  if (unit_ != nullptr) unit_->RemoveMotivation(this);
}

void Duty::SetUnitState(const char* name) const {
  if (unit_ != nullptr) unit_->SetState(name);
}

IdleFlightMotivation::IdleFlightMotivation(IUnitController* unit) : Duty(unit) {
  if (Display() != nullptr) Display()->SetText(Name());
}

namespace {

void Show(Duty* duty, float score) {
  if (DebugLabelValueRow* row = duty->Display()) row->SetBoxWidth(score * 15.0f);
}

void Colour(Duty* duty, uint32_t colour) {
  if (DebugLabelValueRow* row = duty->Display()) row->SetSharedInt(colour);
}

}  // namespace

bool DutyChoice::Choose(float dt) {
  if (running == nullptr) running = builtIn;
  Duty* current = running;
  if (current == nullptr) return false;
  float best = current->Evaluate(dt).x();
  Show(current, best);
  lastScores.Clear();
  lastScores.Append({current, best});
  Duty* chosen = current;
  for (uint32_t i = 0; i < offered.Count(); ++i) {
    Duty* duty = offered[i];
    // The running duty can be in offered too; it was scored above and must not be scaled by its
    // own factor.
    if (duty == current) continue;
    const float factor = current->InterruptFactor(duty->Key()).x();
    const float score = duty->Evaluate(dt).x() * factor;
    Show(duty, score);
    lastScores.Append({duty, score});
    // With best at 0.5 and a factor of 0.5, a challenger scoring 0.9 counts 0.45 and one scoring
    // 1.0 only ties, so neither takes over.
    if (best < score) {
      best = score;
      chosen = duty;
    }
  }
  if (chosen == current) return false;
  Colour(current, Duty::kGrey);
  previousName = current->Name();
  current->Stop();
  // Changed between Stop and Start, so running already names the new duty while its Start runs.
  running = chosen;
  chosen->Start();
  Colour(chosen, Duty::kWhite);
  return true;
}

void DutyChoice::Remove(Duty* duty) {
  offered.Remove(duty);
  // Runs from the back so that an erase does not move entries still to be checked.
  for (uint32_t i = lastScores.Count(); i > 0; --i) {
    if (lastScores[i - 1].duty == duty) lastScores.EraseAt(i - 1);
  }
  if (running != duty) return;
  Colour(duty, Duty::kGrey);
  if (!duty->IsUnwinding()) {
    previousName = duty->Name();
    duty->Stop();
  }
  running = builtIn;
  if (builtIn != nullptr) builtIn->Start();
}
