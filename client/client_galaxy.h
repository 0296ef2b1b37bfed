// ClientGalaxy: the galaxy in the running client. Once the application's
// module table has registered the galaxy module (client_modules.h), it
// spawns the stand-in galaxy object ("StandInGalaxy" of the base
// overlay: galaxy service, overrides, the faction stand-in, the generator
// data components, time lapse, the star-system generator and the star-system
// manager) under the root once the root is live, logs when
// its components are ready and then asks IKilnstar for "Sol" at detail
// level 2, logging the frame it became Ready.
//
// Game thread only (the client's frame and shutdown).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/replication/game_object_handle.h"

class ClientResources;
class ClientWorld;

class ClientGalaxy {
 public:
  ClientGalaxy(ClientWorld& world, ClientResources& resources);
  ~ClientGalaxy();
  ClientGalaxy(const ClientGalaxy&) = delete;
  ClientGalaxy& operator=(const ClientGalaxy&) = delete;

  // One step a frame once the root is live.
  void Frame(const GameObjectHandle& root);
  // Drops the system reference and the galaxy's handle before the objects go.
  void Release();

  static constexpr const char* kPrototypeName = "StandInGalaxy";

 private:
  struct State;
  std::unique_ptr<State> state_;
};
