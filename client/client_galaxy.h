// ClientGalaxy: the galaxy in the running client. Once the application's
// module table has registered the galaxy module (client_modules.h), it
// spawns the stand-in galaxy object ("StandInGalaxy" of the base
// overlay: galaxy service, overrides, the faction stand-in, the generator
// data components, time lapse, the star-system generator and the star-system
// manager) under the root once the root is live, logs when
// its components are ready and then asks IKilnstar for "Sol" at detail
// level 2, logging the frame it became Ready. Once it is Ready it places the
// stand-in station icon ("StandInStationIcon" of the base overlay, under the
// galaxy object) at the system's first station body, logging
// "Galaxy: station icon at \"<name>\" (body <id>)".
//
// It is the client's object lookup (IObjectLookup): the bodies of its star
// systems by the body address a location refers to (none before the galaxy
// object is live).
//
// Game thread only (the client's frame and shutdown).
#pragma once

#include <cstdint>
#include <memory>

#include "engine/replication/game_object_handle.h"
#include "game/interfaces/label_meshes.h"

class ClientResources;
class ClientWorld;

class ClientGalaxy final : public IObjectLookup {
 public:
  ClientGalaxy(ClientWorld& world, ClientResources& resources);
  ~ClientGalaxy();
  ClientGalaxy(const ClientGalaxy&) = delete;
  ClientGalaxy& operator=(const ClientGalaxy&) = delete;

  // One step a frame once the root is live.
  void Frame(const GameObjectHandle& root);
  // Drops the system reference and the galaxy's handle before the objects go.
  void Release();

  // IObjectLookup.
  SystemBodyRef FindObject(uint64_t id) const override;

  static constexpr const char* kPrototypeName = "StandInGalaxy";
  static constexpr const char* kStationIconName = "StandInStationIcon";

 private:
  void PlaceStationIcon();
  struct State;
  std::unique_ptr<State> state_;
};
