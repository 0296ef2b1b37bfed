/*
 * Keeps one situation record per subject and target and recomputes it only when something has
 * cleared computed_. Evaluate first settles subject, target and combat target, since a change in
 * each can clear that flag, and only then decides between copying the cache and gathering anew.
 */
#include "game/ai_groups/situation_assessment_logic.h"

void SituationAssessmentLogic::SetSubject(const SituationView& view, const GameObjectHandle& subject) {
  if (subject == subject_ && view.IsGoingLive(subject_)) return;
  // Damage the ship already carries becomes the baseline: one taken over at 0.3 and next seen at
  // 0.35 has taken 0.05, not 0.35.
  damage_.Restart(view.IsGoingLive(subject) ? view.DamageOf(subject) : 0.0f);
  subject_ = subject;
  computed_ = false;
}

void SituationAssessmentLogic::SetTarget(const SituationView& view, const GameObjectHandle& target) {
  if (target == target_ && view.IsGoingLive(target_)) return;
  target_ = target;
  computed_ = false;
}

void SituationAssessmentLogic::Evaluate(const SituationView& view, SituationRecord* record,
                                        const GameObjectHandle& subject, const GameObjectHandle& target,
                                        const GameObjectHandle& combatTarget) {
  if (!view.IsFullyLive(subject) || !view.IsFullyLive(target)) {
    subject_ = GameObjectHandle();
    target_ = GameObjectHandle();
    computed_ = false;
    return;
  }
  SetSubject(view, subject);
  SetTarget(view, target);
  if (!(combatTarget == target) && !(combatTarget == combatTarget_)) {
    combatTarget_ = combatTarget;
    computed_ = false;
  }
  if (computed_) {
    *record = cached_;
    return;
  }
  SituationInputs in;
  view.Gather(subject, target, combatTarget, &in);
  const double now = view.Now();
  // Subtracting in double before narrowing keeps short steps exact on a long-running clock.
  ComputeSituation(in, static_cast<float>(now - lastEvaluation_), &damage_, record->values);
  cached_ = *record;
  computed_ = true;
  lastEvaluation_ = now;
}
