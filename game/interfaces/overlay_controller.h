// IOverlayController: an object's full-screen overlay as the object's
// components drive it: the overlay's item data (given once it is loaded),
// its colour and its enabling, both handed over every frame it shows, and
// its shut down. Declared minimal here for the overlay's owner (the
// lighting) to implement. Game thread.
#pragma once

#include "game/interfaces/item_database.h"
#include "src/core/maths/vector.h"

class IOverlayController {
 public:
  static constexpr const char* kInterfaceName = "IOverlayController";

  virtual void SetItemData(const ItemDataRef& data) = 0;
  // When a new colour takes effect is the overlay's business.
  virtual void SetColour(const oVector4& colour) = 0;
  virtual void Enable() = 0;
  virtual void Shutdown() = 0;

 protected:
  ~IOverlayController() = default;
};
