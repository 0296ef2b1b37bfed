// ICockpitMessages: shows a localisation token on one of the cockpit's
// message channels (0 information, 1 denials and warnings, 2 emergencies);
// registered on the ship by a cockpit component (declared minimal here for
// the cockpit's issue to extend). Game thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class ICockpitMessages {
 public:
  static constexpr const char* kInterfaceName = "ICockpitMessages";

  virtual void ShowMessage(int32_t kind, const oStringA& text) = 0;

 protected:
  ~ICockpitMessages() = default;
};
