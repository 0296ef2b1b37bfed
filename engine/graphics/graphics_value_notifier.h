// GraphicsValueNotifier: the graphics manager's value notifier. It keeps
// one 32-bit value; setting a different value stores it and tells every
// listener of its two lists (the first list first, each in the order
// added) the new value. Users whose renderer-side products depend on the
// graphics setup (captured environment maps) listen to it.
//
// Threads: the RunLoop thread. Adding a listener twice to one list, or
// removing one never added, does nothing; a listener removed while the
// lists are being told is not told afterwards.
#pragma once

#include <cstdint>
#include <vector>

class IGraphicsValueListener {
 public:
  virtual void OnGraphicsValue(uint32_t value) = 0;

 protected:
  ~IGraphicsValueListener() = default;
};

class GraphicsValueNotifier {
 public:
  static constexpr uint32_t kLists = 2;

  void AddListener(uint32_t list, IGraphicsValueListener* listener);
  void RemoveListener(uint32_t list, IGraphicsValueListener* listener);
  void SetValue(uint32_t value);
  uint32_t Value() const { return value_; }

 private:
  uint32_t value_ = 0;
  std::vector<IGraphicsValueListener*> lists_[kLists];
};
