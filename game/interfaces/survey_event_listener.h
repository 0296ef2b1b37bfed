// ISurveyEventListener: told by the survey client about a body the player
// has just discovered (survey bit 0), on the current location object, where
// the stellar ambience listens. Declared here for the ambience to
// implement; a location without it is told nothing. Game thread.
#pragma once

#include <cstdint>

class ISurveyEventListener {
 public:
  static constexpr const char* kInterfaceName = "ISurveyEventListener";

  virtual void OnBodyDiscovered(uint64_t body) = 0;

 protected:
  ~ISurveyEventListener() = default;
};
