// IHyperspaceArrival: how far the ship's drive is from the threshold of a
// hyperspace arrival, as the supercruise sound reads it (what it measures
// belongs to the drive). Game thread.
#pragma once

class IHyperspaceArrival {
 public:
  static constexpr const char* kInterfaceName = "IHyperspaceArrival";

  virtual float GetValue() const = 0;

 protected:
  ~IHyperspaceArrival() = default;
};
