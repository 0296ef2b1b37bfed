// The services the start-up resource manager waits for: the audio service
// and the rendering service. Their subsystems implement them; the manager
// only asks whether they are ready (start-up) and whether they let the
// resource groups go (shutdown). Game thread.
#pragma once

class IAudioService {
 public:
  static constexpr const char* kInterfaceName = "IAudioService";
  virtual bool IsReady() const = 0;
  virtual bool LetsResourcesGo() const = 0;

 protected:
  ~IAudioService() = default;
};

class IRenderingService {
 public:
  static constexpr const char* kInterfaceName = "IRenderingService";
  virtual bool IsReady() const = 0;
  virtual bool LetsResourcesGo() const = 0;

 protected:
  ~IRenderingService() = default;
};
