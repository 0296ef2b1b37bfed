// INpcNameGenerator: names for computer-controlled pilots and their ships,
// looked up on a ship's own object (a stand-in declaration for the AI
// traffic subsystem to implement). Game thread.
#pragma once

#include "src/core/text/string.h"

class INpcNameGenerator {
 public:
  static constexpr const char* kInterfaceName = "INpcNameGenerator";

  // A name for the key ("Pilot" for a ship's pilot); empty when it has none.
  virtual oStringA GenerateName(const char* key) = 0;

 protected:
  ~INpcNameGenerator() = default;
};
