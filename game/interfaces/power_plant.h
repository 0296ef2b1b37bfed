// IPowerPlant and IPowerDistributor: a ship's power plant and the
// distributor that shares its output among the channels ("Engines" and the
// others), as the ship's components ask of them (declared minimal here for
// the ship modules' power plant to extend). Game thread.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/replication/game_object_handle.h"

// The half-pips a distribution request asks of each of the three channels:
// a channel that is not set shares what the set ones leave.
struct PipDistribution {
  int32_t halfPips[3] = {0, 0, 0};
  bool set[3] = {false, false, false};
};

// A prioritised distribution request: it rules the distributor while it is
// held and no request of a greater priority (or a later one of the same)
// is; the distributor drops it when its last holder lets go.
class PowerDistributionRequest {
 public:
  virtual ~PowerDistributionRequest() = default;
  virtual int32_t Priority() const = 0;
  virtual const PipDistribution& Distribution() const = 0;
};

class IPowerDistributor {
 public:
  static constexpr const char* kInterfaceName = "IPowerDistributor";

  // Whether the channel can pay the energy cost now.
  virtual bool CanPay(int32_t channel, float cost) const = 0;
  // The channel's share of the distributor's output (0..1).
  virtual float GetShare(int32_t channel) const = 0;

  // The capacitor channels (0..2, passed through IPowerPlant::MapChannel).
  // Takes the amount when the charge is above it; false otherwise.
  virtual bool Consume(int32_t channel, float amount) {
    (void)channel, (void)amount;
    return false;
  }
  virtual void AddCharge(int32_t channel, float amount) { (void)channel, (void)amount; }
  virtual float Capacity(int32_t channel) const { return (void)channel, 0.0f; }
  virtual float Charge(int32_t channel) const { return (void)channel, 0.0f; }
  // The charge as it stood at the end of the last update (for displays).
  virtual float ShownCharge(int32_t channel) const { return (void)channel, 0.0f; }
  virtual float ChargeFraction(int32_t channel) const { return (void)channel, 0.0f; }
  virtual void SetCharge(int32_t channel, float value) { (void)channel, (void)value; }
  // The channel's half-pips × 0.125.
  virtual float PipFraction(int32_t channel) const { return (void)channel, 0.0f; }
  virtual uint32_t HalfPips(int32_t channel) const { return (void)channel, 0u; }
  virtual void SetHalfPips(int32_t channel, uint32_t value) { (void)channel, (void)value; }
  // The pilot's pip moves.
  virtual void PipUp(int32_t channel) { (void)channel; }
  virtual void PipDown(int32_t channel) { (void)channel; }
  virtual void MaxPips(int32_t channel) { (void)channel; }
  virtual void ResetPips() {}
  virtual uint32_t ChannelCount() const { return 0; }
  // Hands out a request that rules while the caller holds it; null when
  // the distributor takes none.
  virtual std::shared_ptr<PowerDistributionRequest> AddRequest(int32_t priority, const PipDistribution& pips) {
    (void)priority, (void)pips;
    return nullptr;
  }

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
  // The module's power request (the defence system keeps its shields'
  // requests in step).
  virtual void SetPowerRequest(bool on) { (void)on; }

 protected:
  ~IModulePower() = default;
};

class IPowerPlant;

// What a power source shows the plant: the plant reads the output and
// writes back the load fraction.
struct PowerSourceRecord {
  float output = 0.0f;
  bool enabled = true;
  float fuelFraction = 0.0f;  // 0..1
  float efficiency = 1.0f;    // 0..1
  float load = 0.0f;          // 0..1, written by the plant
};

// What the plant keeps in each registered consumer.
struct PowerConsumerLink {
  IPowerPlant* plant = nullptr;  // the plant that registered the consumer
  int32_t index = -1;            // the consumer's place in the plant's list
  bool powered = false;          // the plant's decision of the last update
  bool evaluated = false;
};

// A module that draws power from the plant.
class IPowerConsumer {
 public:
  static constexpr const char* kInterfaceName = "IPowerConsumer";

  // What the module draws now (0 while it is not active).
  virtual float Draw() const = 0;
  // What the module draws when it is active.
  virtual float BaseDraw() const = 0;
  virtual PowerConsumerLink& Link() = 0;
  // The module counts as unpowered while this is 0 or less.
  virtual float PowerFactor() const { return 1.0f; }
  // The module switches off while the ship is buttoned up.
  virtual bool OffWhenButtonedUp() const { return false; }
  // Energy from the module's distributor channel: taken only when the
  // charge is above the amount; the charge queries compare the amount
  // with the charge (or the shown charge). False without a distributor
  // or a channel.
  virtual bool ConsumeEnergy(float amount) { return (void)amount, false; }
  virtual bool HasCharge(float amount) const { return (void)amount, false; }
  virtual bool HasShownCharge(float amount) const { return (void)amount, false; }

 protected:
  ~IPowerConsumer() = default;
};

class IPowerPlant {
 public:
  static constexpr const char* kInterfaceName = "IPowerPlant";
  static constexpr const char* kEnginesChannel = "Engines";

  // The ship's distributor; null while it has none.
  virtual IPowerDistributor* GetDistributor() = 0;
  // The channel's id by name; -1 for a name the plant does not know.
  virtual int32_t GetChannelId(const char* name) const = 0;
  // The docking computer has taken over the ship (its power plant module
  // is told).
  virtual void OnDockingComputerEngaged() {}
  // The module that carries the ship's distributor: setting it keeps the
  // one before as the previous; clearing empties whichever of the two
  // equals the handle.
  virtual void SetDistributorModule(const GameObjectHandle& module) { (void)module; }
  virtual void ClearDistributorModule(const GameObjectHandle& module) { (void)module; }
  virtual GameObjectHandle GetDistributorModule() const { return GameObjectHandle(); }
  // The distributor while its module is live; null otherwise.
  virtual IPowerDistributor* LiveDistributor() { return GetDistributorModule().IsLive() ? GetDistributor() : nullptr; }
  // Moves the module's power priority one step towards last served
  // (Increment) or first served (Decrement), wrapping at the ends.
  virtual void IncrementPriority(const GameObjectHandle& module) { (void)module; }
  virtual void DecrementPriority(const GameObjectHandle& module) { (void)module; }

  // Sources and consumers. A consumer's module must offer IPowerConsumer
  // and IModulePriority; the list is kept in priority order.
  virtual void AddSource(PowerSourceRecord* source) { (void)source; }
  virtual void RemoveSource(PowerSourceRecord* source) { (void)source; }
  virtual void RegisterConsumer(const GameObjectHandle& module) { (void)module; }
  virtual void UnregisterConsumer(const GameObjectHandle& module) { (void)module; }
  virtual uint32_t ConsumerCount() const { return 0; }
  // The distributor channels by name.
  virtual uint32_t ChannelCount() const { return 0; }
  virtual const char* ChannelName(uint32_t index) const { return (void)index, nullptr; }
  virtual int32_t MapChannel(int32_t index) const { return index; }
  virtual int32_t FindChannel(const char* name) const { return GetChannelId(name); }
  // The pips of channel 1 were raised within the raise window.
  virtual bool RecentlyRaised() const { return false; }
  // Sum of efficiency × output, of output, and of the consumers' base draws.
  virtual float Capacity() const { return 0.0f; }
  virtual float MaxOutput() const { return 0.0f; }
  virtual float Demand() const { return 0.0f; }

 protected:
  ~IPowerPlant() = default;
};

// The factor on a power plant's output (1.0 normal): a generator fault
// lowers it and gives 1.0 back when it ends. The plant shares out its
// capacity times the factor.
class IPowerPlantOutput {
 public:
  static constexpr const char* kInterfaceName = "IPowerPlantOutput";
  static constexpr float kNormalFactor = 1.0f;

  virtual void SetOutputFactor(float factor) = 0;
  virtual float OutputFactor() const = 0;

 protected:
  ~IPowerPlantOutput() = default;
};

// The switch and power state of a module that can be switched on and off.
// The setters act only on the module's authority.
class IModulePowerState {
 public:
  static constexpr const char* kInterfaceName = "IModulePowerState";
  enum State : int32_t {
    kDestroyed = 0,
    kHeld = 1,
    kOff = 2,
    kHeatShutdown = 3,
    kUnpowered = 4,
    kBooting = 5,
    kOn = 6,
  };

  virtual int32_t State() const = 0;
  bool IsOn() const { return State() == kOn; }
  // Leaves Held, then sets the pilot's switch.
  virtual void SetSwitch(bool on) = 0;
  // Freezes the state at Held with the switch off.
  virtual void Hold() = 0;
  // Leaves Held as SetSwitch does and inverts the switch; answers the new
  // switch (false off the authority).
  virtual bool ToggleSwitch() { return false; }
  virtual bool IsSwitchedOn() const { return false; }
  // Unpowered, Booting or On.
  bool IsActive() const { return State() >= kUnpowered && State() <= kOn; }

 protected:
  ~IModulePowerState() = default;
};

// Offered by a module that produces power; the pilot's toggle leaves a
// live one switched as it is.
class IPowerSource {
 public:
  static constexpr const char* kInterfaceName = "IPowerSource";

  virtual void SetEnabled(bool enabled) { (void)enabled; }
  // Inverts the enabled flag; answers the new value.
  virtual bool ToggleEnabled() { return false; }
  virtual bool IsEnabled() const { return false; }
  // Clamped to 0..1.
  virtual void SetFuelFraction(float fraction) { (void)fraction; }
  // Efficiency × output, raised by the overdrive factor while the ship
  // runs in overdrive.
  virtual float Output() const { return 0.0f; }
  virtual void SetEfficiency(float efficiency) { (void)efficiency; }
  // The plant's load fraction while enabled, else 0.
  virtual float Load() const { return 0.0f; }

 protected:
  ~IPowerSource() = default;
};
