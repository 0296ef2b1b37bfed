// IStreamWait: a location object's wait for the resource streams, begun by
// Start once the location's start-up reaches it. Game thread.
#pragma once

class IStreamWait {
 public:
  static constexpr const char* kInterfaceName = "IStreamWait";

  virtual void Start() = 0;

 protected:
  ~IStreamWait() = default;
};
