// IResourceService: the resource system's service as game code asks it:
// whether the resource system is ready for game requests. Game thread.
#pragma once

class IResourceService {
 public:
  static constexpr const char* kInterfaceName = "IResourceService";

  virtual bool IsReady() const = 0;

 protected:
  ~IResourceService() = default;
};
