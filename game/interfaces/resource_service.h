// IResourceService: the resource system's service as game code asks it:
// whether the resource system is ready for game requests, and the resource
// group in which game code looks up resources by name (null while the
// service offers none). Game thread.
#pragma once

class ResourceObject;

class IResourceService {
 public:
  static constexpr const char* kInterfaceName = "IResourceService";

  virtual bool IsReady() const = 0;
  virtual ResourceObject* GetResourceGroup() const { return nullptr; }

 protected:
  ~IResourceService() = default;
};
