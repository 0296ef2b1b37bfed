// IScoopable: an object a ship's cargo scoop can pick up (a minimal
// declaration; the scooped objects' owners implement it). Game thread.
#pragma once

class IScoopable {
 public:
  static constexpr const char* kInterfaceName = "IScoopable";
  // Where it runs, the object is killed.
  virtual void OnCollected() = 0;

 protected:
  ~IScoopable() = default;
};
