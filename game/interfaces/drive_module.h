// A ship's drive module as the flight controller and the ship's systems
// reach it: the performance factors it scales the flight characteristics
// by, the item values it runs on, the values it contributes to the ship,
// the sink of its running cost and the level its curves follow (minimal
// declarations for the ship modules to extend). Game thread.
#pragma once

#include <array>
#include <cstdint>

struct FlightCharacteristics;

// The drive module's values of its item record: the running cost rate
// (the first value of its cost record), the two contribution values, the
// three performance curves (six parameters each, in the order of
// PowerCurve3's x0, x1, x2, a, b, c), a further value handed out as is and
// the fuel it takes per unit of the fuel service's amount in supercruise.
struct DriveModuleItemValues {
  enum Curve : uint32_t { kFirstTripleCurve = 0, kSpeedPairCurve = 1, kSecondTripleCurve = 2 };

  float runningCostRate = 0.0f;
  float contribution[2] = {0.0f, 0.0f};
  float curves[3][6] = {};
  float furtherValue = 0.0f;
  float fuelRate = 0.0f;
};

class IDriveModule {
 public:
  static constexpr const char* kInterfaceName = "IDriveModule";

  // Scales the block by the three factors of the module's current level
  // (speeds by the speed-pair factor, words 6-8 by the first-triple factor,
  // words 11-13 by the second-triple factor) and keeps the factors.
  virtual void ApplyPerformance(FlightCharacteristics* block) = 0;
  // The factors of the last ApplyPerformance (1 before it).
  virtual float GetSpeedPairFactor() const = 0;
  virtual float GetFirstTripleFactor() const = 0;
  virtual float GetSecondTripleFactor() const = 0;
  virtual float GetFurtherValue() const = 0;

 protected:
  ~IDriveModule() = default;
};

// What a module contributes to its ship, six values in order.
class IModuleContribution {
 public:
  virtual std::array<float, 6> GetContributionValues() const = 0;

 protected:
  ~IModuleContribution() = default;
};

// The ship's list of module contributions; a part stays until removed.
class IModuleContributionRegistry {
 public:
  static constexpr const char* kInterfaceName = "IModuleContributionRegistry";

  virtual void AddContribution(IModuleContribution* part) = 0;
  virtual void RemoveContribution(IModuleContribution* part) = 0;

 protected:
  ~IModuleContributionRegistry() = default;
};

// Where a module's running cost goes, an amount each frame.
class IRunningCostSink {
 public:
  static constexpr const char* kInterfaceName = "IRunningCostSink";

  virtual void AddRunningCost(float amount) = 0;

 protected:
  ~IRunningCostSink() = default;
};

// The level a module's performance curves are read at.
class IModuleLevel {
 public:
  static constexpr const char* kInterfaceName = "IModuleLevel";

  virtual float GetLevel() const = 0;

 protected:
  ~IModuleLevel() = default;
};
