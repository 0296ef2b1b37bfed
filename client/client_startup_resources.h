// The client's start-up resources: the component types of the start-up
// resource manager and the resource directory (carried by the root
// object's prototype) and the audio module's (its service, callback
// registry and condition context sit beside the manager on the root), the resource type of the "Main" table and, until
// the modules register their own, the types of the three module tables. Made by ClientRoot::Start once the resource
// system runs, gone with the root before the system stops. RunLoop thread.
#pragma once

#include <memory>

class ClientStartupResources {
 public:
  ClientStartupResources();
  ~ClientStartupResources();
  ClientStartupResources(const ClientStartupResources&) = delete;
  ClientStartupResources& operator=(const ClientStartupResources&) = delete;

 private:
  struct State;
  std::unique_ptr<State> state_;
};
