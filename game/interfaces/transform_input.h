// ITransformInput: the transform input of an object's animated model (what
// its animation is driven from). Declared here for the animation owner to
// extend; nothing calls it yet. Game thread.
#pragma once

class ITransformInput {
 public:
  static constexpr const char* kInterfaceName = "ITransformInput";

 protected:
  ~ITransformInput() = default;
};
