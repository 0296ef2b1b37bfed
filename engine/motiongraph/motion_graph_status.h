// MotionGraphStateStatus: what decisions and transition conditions may ask
// of a running graph (the runtime implements it). Read in the decision job;
// it only reads the runtime's lists.
#pragma once

struct MotionGraphStateData;
struct MotionGraphTransitionDef;

class MotionGraphStateStatus {
 public:
  virtual ~MotionGraphStateStatus() = default;
  // Current equals target.
  virtual bool IsSettled() const = 0;
  virtual const MotionGraphStateData* CurrentState() const = 0;
  virtual const MotionGraphStateData* RequestedState() const = 0;
  virtual const MotionGraphStateData* TargetState() const = 0;
  virtual const MotionGraphTransitionDef* CurrentTransitionDefinition() const = 0;
  // Some running activity can end by itself.
  virtual bool IsMortal() const = 0;
  // Every mortal running activity is complete (true when none is mortal).
  virtual bool IsComplete() const = 0;
  // Mortal and complete, or every running activity may be interrupted.
  virtual bool IsReadyToLeave() const = 0;
  // The largest time to completion of the mortal running activities (0
  // when none).
  virtual float TimeToCompletion() const = 0;
};
