// TransportHost: what the application framework does with the transport. It
// reads the "Network" section of "AppConfig.xml" and then "AppConfigLocal.xml"
// into a NetworkConfig, creates and starts the transport after the settings
// are read, updates it once a frame (clearing the address-changed flag
// after the update) and destroys it at shutdown.
//
// The framework sits below the transport, so the program installs a host
// behind the framework's hooks; every call comes from the RunLoop thread.
// A transport that cannot start is destroyed and reported; the frame then
// runs without one.
#pragma once

#include <cstdint>

#include "engine/net/network_config.h"
#include "engine/net/transport.h"

class XmlElement;

namespace oNet2 {

class TransportHost {
 public:
  TransportHost() = default;
  ~TransportHost() { Shutdown(); }
  TransportHost(const TransportHost&) = delete;
  TransportHost& operator=(const TransportHost&) = delete;

  // Applies one configuration document's "Network" section (null: none).
  void ReadConfig(const XmlElement* documentRoot, oStringA* log);
  NetworkConfig& Config() { return config_; }

  // Creates and starts the transport from the configuration. False (and no
  // transport) when the socket cannot be opened.
  bool Start(uint32_t bindAddress = 0);
  // The frame's transport step: Update with the frame time, then the
  // address-changed flag is cleared.
  void Frame(float dt);
  void Shutdown();

  Transport* Get() const { return transport_; }

 private:
  NetworkConfig config_;
  Transport* transport_ = nullptr;
};

}  // namespace oNet2
