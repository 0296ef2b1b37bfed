// IPropValue: the one float an object offers to the props that follow it
// (a mirrored prop reads it every frame). IPropMirror: such a prop, told
// which object to follow.
//
// Declared minimal here; the owners of such objects extend it. Game thread.
#pragma once

class GameObjectHandle;

class IPropValue {
 public:
  static constexpr const char* kInterfaceName = "IPropValue";

  virtual float GetPropValue() const = 0;

 protected:
  ~IPropValue() = default;
};

class IPropMirror {
 public:
  static constexpr const char* kInterfaceName = "IPropMirror";

  virtual void SetLinkedObject(const GameObjectHandle& object) = 0;

 protected:
  ~IPropMirror() = default;
};
