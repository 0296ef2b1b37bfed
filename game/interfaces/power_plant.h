// IPowerPlant and IPowerDistributor: a ship's power plant and the
// distributor that shares its output among the channels ("Engines" and the
// others), as the ship's components ask of them (declared minimal here for
// the ship modules' power plant to extend). Game thread.
#pragma once

#include <cstdint>

class IPowerDistributor {
 public:
  static constexpr const char* kInterfaceName = "IPowerDistributor";

  // Whether the channel can pay the energy cost now.
  virtual bool CanPay(int32_t channel, float cost) const = 0;
  // The channel's share of the distributor's output (0..1).
  virtual float GetShare(int32_t channel) const = 0;

 protected:
  ~IPowerDistributor() = default;
};

// A module's power state: whether it works and whether it is switched on
// (a ship's drive module answers for its engines).
class IModulePower {
 public:
  static constexpr const char* kInterfaceName = "IModulePower";

  virtual bool IsFunctional() const = 0;
  // Switched on.
  virtual bool IsEnabled() const = 0;

 protected:
  ~IModulePower() = default;
};

class IPowerPlant {
 public:
  static constexpr const char* kInterfaceName = "IPowerPlant";
  static constexpr const char* kEnginesChannel = "Engines";

  // The ship's distributor; null while it has none.
  virtual IPowerDistributor* GetDistributor() = 0;
  // The channel's id by name; -1 for a name the plant does not know.
  virtual int32_t GetChannelId(const char* name) const = 0;

 protected:
  ~IPowerPlant() = default;
};
