// IFrontEndPanels: the front end's panel service as the galaxy map's input
// reaches it: the panel's items, appended to a list the caller keeps (the
// map's input fills its list when asked and empties it again). Declared
// here for the front-end screens to implement. Game thread.
#pragma once

#include <vector>

#include "engine/ui/ui_value.h"

class IFrontEndPanels {
 public:
  static constexpr const char* kInterfaceName = "IFrontEndPanels";

  // Appends the panel's items to *items (counted references).
  virtual void FillItemList(std::vector<UIValueRef>* items) = 0;

 protected:
  ~IFrontEndPanels() = default;
};
