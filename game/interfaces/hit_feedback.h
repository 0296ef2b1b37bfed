// How a struck object shows that it was hit (minimal; the ship's feedback
// owner extends it): one hit at a world position and normal, or, for a
// continuous beam, a counted feedback the beam feeds every frame it rests on
// the object until the feedback says it has finished. Game thread.
#pragma once

#include <memory>

#include "engine/replication/game_object_handle.h"
#include "src/core/maths/vector.h"

class ContinuousHitFeedback {
 public:
  virtual ~ContinuousHitFeedback() = default;
  // The object that made it.
  virtual GameObjectHandle GetSource() const = 0;
  virtual bool IsFinished() const = 0;
  virtual void Feed(oVector4 position, oVector4 normal) = 0;
};
using ContinuousHitFeedbackRef = std::shared_ptr<ContinuousHitFeedback>;

class IHitFeedback {
 public:
  static constexpr const char* kInterfaceName = "IHitFeedback";

  virtual void OnHit(oVector4 position, oVector4 normal) = 0;
  // Null when the object shows no continuous hits.
  virtual ContinuousHitFeedbackRef GetContinuousFeedback() { return nullptr; }

 protected:
  ~IHitFeedback() = default;
};
