// IFlightTransitionState: the flight-transition audio's answer to which
// flight state the object is in as audio hears it (1: the state in which
// every emitter is placed fully and kept active). Game thread.
#pragma once

#include <cstdint>

#include "src/core/app/subscriber_hub.h"

class IFlightTransitionState {
 public:
  static constexpr const char* kInterfaceName = "IFlightTransitionState";

  virtual int32_t GetState() const = 0;

 protected:
  ~IFlightTransitionState() = default;
};

// The flight-transition audio's three update hubs: each runs its
// subscribers once an audio frame with the frame time (float seconds).
class AudioUpdateHubA final : public SubscriberHub {
 public:
  static constexpr const char* kInterfaceName = "AudioUpdateHubA";
};
class AudioUpdateHubB final : public SubscriberHub {
 public:
  static constexpr const char* kInterfaceName = "AudioUpdateHubB";
};
class AudioUpdateHubC final : public SubscriberHub {
 public:
  static constexpr const char* kInterfaceName = "AudioUpdateHubC";
};
