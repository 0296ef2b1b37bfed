// The arrival customiser of objects built during a jump's arrival (set-up
// key 0xB968B485): the location container being built takes the local
// player's jump destination as its place (ISpaceLocationAdmin::SetLocation
// on the object's own registry). Without a local player character, a
// destination or a container on the object nothing is passed; the set-up
// entry is still accepted. ArrivalCustomisers registers it for as long as
// it lives.
//
// Game thread, while objects are built.
#pragma once

#include <cstdint>

#include "engine/objects/setup_handler.h"

class GameObject;

bool CustomiseArrivalDestination(GameObject* object, const char* argument);

class ArrivalCustomisers {
 public:
  static constexpr uint32_t kArrivalDestinationKey = 0xB968B485u;

  ArrivalCustomisers();
  bool IsRegistered() const { return registration_.IsRegistered(); }

 private:
  TextArgumentCustomiser destination_{&CustomiseArrivalDestination};
  SetupHandlerRegistration registration_;
};
