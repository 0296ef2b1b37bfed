// The client's start-up resources: the component type of the start-up
// resource manager (carried by the root object's prototype) and the
// resource type of its "Main" table. Made by ClientRoot::Start once the
// resource system runs, gone with the root before the system stops.
// RunLoop thread.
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
