// UiBackgroundComponent: a scrolling UI background. Each update moves its
// two offsets by their velocities (lanes 2 and 3 stay 0), keeps every lane
// in [0, 1) by its fractional part, passes the component's stored value to
// the render object's current material, takes in the listeners added since
// the last update and gives every listener the value the render object
// makes of its two states, the stored value and the offsets. The update
// never moves the component to its other update list.
//
// Threads: the game thread (the component's update system).
#pragma once

#include <cstdint>
#include <vector>

// The render side of the background.
class IUiBackgroundRenderObject {
 public:
  virtual bool HasCurrentMaterial() const = 0;
  virtual void SetMaterialValue(int32_t value) = 0;
  // The object's two state values.
  virtual float StateA() const = 0;
  virtual float StateB() const = 0;
  virtual float Evaluate(float stateA, float stateB, int32_t storedValue, const float firstOffset[4],
                         const float secondOffset[4]) const = 0;

 protected:
  ~IUiBackgroundRenderObject() = default;
};

class IUiBackgroundListener {
 public:
  virtual void OnBackgroundValue(float value) = 0;

 protected:
  ~IUiBackgroundListener() = default;
};

class UiBackgroundComponent {
 public:
  explicit UiBackgroundComponent(IUiBackgroundRenderObject* renderObject) : renderObject_(renderObject) {}

  // The two velocities (offsets per second) of the component's data
  // record; lanes that are not finite count as 0.
  void SetVelocities(const float first[2], const float second[2]);
  void SetStoredValue(int32_t value) { storedValue_ = value; }
  // Heard from the next update on; a listener is heard once however often
  // it is added.
  void AddListener(IUiBackgroundListener* listener);
  void RemoveListener(IUiBackgroundListener* listener);

  // Always false.
  bool Update(float seconds);

  const float* FirstOffset() const { return first_; }
  const float* SecondOffset() const { return second_; }

  // x - floor(x), where magnitudes of 2^23 and more (and values that are
  // not finite) count as whole numbers.
  static float FractionalPart(float x);

 private:
  IUiBackgroundRenderObject* renderObject_;
  float first_[4] = {0, 0, 0, 0};
  float second_[4] = {0, 0, 0, 0};
  float firstVelocity_[2] = {0, 0};
  float secondVelocity_[2] = {0, 0};
  int32_t storedValue_ = 0;
  std::vector<IUiBackgroundListener*> listeners_;
  std::vector<IUiBackgroundListener*> pending_;
};
