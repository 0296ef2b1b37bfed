// IAnimManagerProvider: the animation instance an object's animated model
// runs, offered to the object's other components (the cinematic actor,
// the cameras that follow its bones). Game thread.
#pragma once

class omAnimInstance;

class IAnimManagerProvider {
 public:
  static constexpr const char* kInterfaceName = "IAnimManagerProvider";

  // The instance, null while the provider has none yet. The provider owns
  // it.
  virtual omAnimInstance* GetAnimInstance() const = 0;

 protected:
  ~IAnimManagerProvider() = default;
};
