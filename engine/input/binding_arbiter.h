// Binding arbitration: several running control groups may bind one key
// combination, and a group may claim a whole device class. Every binding
// and every capture carries a weight (normally its group's priority); a
// binding whose weight is below the highest weight that concerns its
// combination is told it is blocked, so only the strongest bindings of a
// combination produce presses.
//
// Two combinations match when their counts match and, position by
// position, their codes match: equal when both name a device (bits 16-23),
// equal once the device part is cleared when either names none. Weights
// compare unsigned.
//
// IBindingArbiter is the input manager's second interface;
// IControlGroupArbiter is what a running control group registers in its own
// registry (it adds the group's priority). Used on the update thread only.
#pragma once

#include <cstdint>
#include <map>
#include <unordered_map>
#include <vector>

#include "engine/input/control_code.h"

// Told whether it is blocked.
class BindingListener {
 public:
  virtual void SetBlocked(bool blocked) = 0;

 protected:
  ~BindingListener() = default;
};

// The key of a device-class capture: it answers the class code (class in
// bits 24-31).
class CaptureKey {
 public:
  virtual uint32_t DeviceClass() const = 0;

 protected:
  ~CaptureKey() = default;
};

class IBindingArbiter {
 public:
  static constexpr const char* kInterfaceName = "IBindingArbiter";
  virtual void Register(const KeyCombo& combo, BindingListener* listener, uint32_t weight) = 0;
  virtual void Unregister(const KeyCombo& combo, BindingListener* listener) = 0;
  virtual void CaptureDeviceClass(const CaptureKey* key, uint32_t weight) = 0;
  virtual void ReleaseDeviceClass(const CaptureKey* key) = 0;

 protected:
  ~IBindingArbiter() = default;
};

class IControlGroupArbiter {
 public:
  static constexpr const char* kInterfaceName = "IControlGroupArbiter";
  virtual uint32_t GetPriority() const = 0;
  virtual void RegisterBinding(const KeyCombo& combo, BindingListener* listener) = 0;
  virtual void UnregisterBinding(const KeyCombo& combo, BindingListener* listener) = 0;
  virtual void CaptureDeviceClass(const CaptureKey* key) = 0;
  virtual void ReleaseDeviceClass(const CaptureKey* key) = 0;

 protected:
  ~IControlGroupArbiter() = default;
};

class BindingArbiter final : public IBindingArbiter {
 public:
  void Register(const KeyCombo& combo, BindingListener* listener, uint32_t weight) override;
  void Unregister(const KeyCombo& combo, BindingListener* listener) override;
  void CaptureDeviceClass(const CaptureKey* key, uint32_t weight) override;
  void ReleaseDeviceClass(const CaptureKey* key) override;

  // The effective weight of a combination.
  uint32_t Weight(const KeyCombo& combo) const;
  uint32_t EntryCount() const;
  uint32_t CaptureCount() const { return static_cast<uint32_t>(captures_.size()); }
  void Clear();

  static bool CodesMatch(uint32_t a, uint32_t b);
  static bool CombosMatch(const KeyCombo& a, const KeyCombo& b);
  // Ignores bits 16-23, so matching combinations hash alike.
  static uint32_t Hash(const KeyCombo& combo);

 private:
  struct Entry {
    KeyCombo combo;
    std::vector<std::pair<BindingListener*, uint32_t>> listeners;  // in order of registration
  };
  Entry* Find(const KeyCombo& combo);
  const Entry* Find(const KeyCombo& combo) const;
  void Notify(const Entry& entry, uint32_t weight);
  void Rebuild();

  std::unordered_multimap<uint32_t, Entry> entries_;
  std::vector<std::pair<const CaptureKey*, uint32_t>> captures_;
  std::map<uint32_t, uint32_t> classWeights_;
};
