// ISkyUpdate: how the location flow hands a map object's sky components the
// game object it links that object to; each component copies what it
// draws from the same component on the linked object. Game thread.
#pragma once

class GameObjectHandle;

class ISkyUpdate {
 public:
  static constexpr const char* kInterfaceName = "ISkyUpdate";
  // Copies from the linked object when it is going live or later and
  // offers the component's data; nothing otherwise.
  virtual void SynchroniseFrom(const GameObjectHandle& linked) = 0;

 protected:
  ~ISkyUpdate() = default;
};
