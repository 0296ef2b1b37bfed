// IStationModule: one module of a modular station as the layout and the
// module's children see it: its turn, its children, the station it belongs
// to and the station's orientation. Game thread.
#pragma once

#include <cstdint>

#include "src/core/maths/matrix.h"

class IStation;

class IStationModule {
 public:
  static constexpr const char* kInterfaceName = "IStationModule";

  // The module's "Rotation" control (0 when it does not turn).
  virtual float GetRotationAngle() const = 0;
  virtual uint32_t GetChildCount() const = 0;
  // The station the root module belongs to (asked of the parent by every
  // other module); null while none is found.
  virtual IStation* GetStationService() const = 0;
  // The station's axes: the root's location frame, else the parent's
  // answer (identity when no module above has a location).
  virtual oMatrix33 GetStationOrientation() const = 0;

 protected:
  ~IStationModule() = default;
};
