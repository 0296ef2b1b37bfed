// The application's late global hub as a service (the implementation
// pointer is the SubscriberHub itself), as the game phase hubs are: it runs
// beside the early hubs, just before GamePhaseHubE, with the previous
// frame's time.
#pragma once

struct LateGlobalHub {
  static constexpr const char* kInterfaceName = "LateGlobalHub";
};
