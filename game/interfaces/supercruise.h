// ISupercruise: a ship's supercruise state, asked program-wide through the
// ship object (the supercruise component answers it only while the ship is
// in supercruise). Game thread.
#pragma once

class ISupercruise {
 public:
  static constexpr const char* kInterfaceName = "ISupercruise";

  virtual bool IsSupercruising() const = 0;
  // How far ahead the drive looks over the span (seconds), in metres; 0
  // when the drive does not say.
  virtual float GetLookAheadDistance(float span) const {
    (void)span;
    return 0.0f;
  }

 protected:
  ~ISupercruise() = default;
};
