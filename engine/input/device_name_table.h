// DeviceNameTable: how a control scheme names its devices. A binding names
// its device by a stable text, turned into a 32-bit DeviceId (vendor id in
// bits 16-31, product id in bits 0-15, as the device reports it) and back:
//
//   "{NoDevice}"       id 0
//   "{UnknownDevice}"  a device without a name (never resolves)
//   "XB360 Pad"        an alias of the definition's XB360 pad name
//   "Keyboard", "Mouse"  the system keyboard 0x2B616F1D and mouse 0x2B606F1D
//   names from "ControlSchemes/DeviceMappings.xml" (an element per name
//   with "VID" and "PID" children of four hexadecimal characters, and
//   "Alternative" children with more ids for the same name)
//   "%04X%04X"         a connected device no other rule names
//   the generic pad names: the first connected PC pad, else 0xFFFFFFFF
//                      (a placeholder that the first pad to arrive
//                      replaces; a pad's id, once given, stays)
//
// The name maps only grow (a name or id keeps its first entry unless a
// rule says otherwise); Rescan rebuilds the connected counts from the
// device manager's list and adds names. With several identical devices a
// binding picks one by its "DeviceIndex" (0: the first in device-list
// order). Owner's thread (the bindings component's); not shared.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/containers/hash_map.h"
#include "src/core/text/string.h"
#include "src/core/text/string_keys.h"

class InputDevice;
class InputDeviceManager;
class XmlElement;

constexpr uint32_t kKeyboardDeviceId = 0x2B616F1Du;
constexpr uint32_t kMouseDeviceId = 0x2B606F1Du;
constexpr uint32_t kGenericPadWithoutDevice = 0xFFFFFFFFu;
constexpr const char* kNoDeviceName = "{NoDevice}";
constexpr const char* kUnknownDeviceName = "{UnknownDevice}";
constexpr const char* kXB360PadAlias = "XB360 Pad";
constexpr const char* kDeviceMappingsFile = "ControlSchemes/DeviceMappings.xml";

// The n-th device (from 0) in the manager's list whose vendor and product
// id is `id`, with its slot bits (bits 16-23 of its codes); null when there
// are fewer (or no manager).
InputDevice* FindConnectedDevice(const InputDeviceManager* manager, uint32_t id, uint32_t n, uint32_t* slotBits);
// The number of devices before it in the manager's list with the same id.
uint32_t DeviceIndexOf(const InputDeviceManager* manager, const InputDevice* device);

class DeviceNameTable {
 public:
  DeviceNameTable() = default;
  DeviceNameTable(const oStringA& xb360PadName, std::vector<oStringA> genericPadNames);
  // The names the component definition gives (before the first rescan).
  void SetPadNames(const oStringA& xb360PadName, std::vector<oStringA> genericPadNames) {
    xb360PadName_ = xb360PadName;
    genericPadNames_ = std::move(genericPadNames);
  }

  // False (and 0xFFFFFFFF) when the name resolves to no id.
  bool IdFromName(const oStringA& name, uint32_t* id) const;
  // False (and "{UnknownDevice}") for an id without a name.
  bool NameFromId(uint32_t id, oStringA* name) const;
  bool HasSeveral(uint32_t id) const { return ConnectedCount(id) > 1; }
  // The number of connected devices that report the id (0: none).
  uint32_t ConnectedCount(uint32_t id) const;
  bool HasConnectedCount(uint32_t id) const { return counts_.Find(id) != nullptr; }
  // The device manager's pad count when the counts were last taken.
  uint32_t StoredPadCount() const { return storedPadCount_; }

  // Rebuilds the connected counts from the manager's devices (none without
  // a manager) and adds the names: those of the mappings document (null:
  // none), the keyboard and mouse, the connected devices' own.
  void Rescan(const InputDeviceManager* manager, const XmlElement* mappingsRoot);
  // The mappings of one document's root (every child element but those
  // named like a generic pad).
  void ReadMappings(const XmlElement* root);

  const oStringA& XB360PadName() const { return xb360PadName_; }
  const std::vector<oStringA>& GenericPadNames() const { return genericPadNames_; }

 private:
  void InsertName(const oStringA& name, uint32_t id);
  void SetName(const oStringA& name, uint32_t id);
  void InsertPadName(const oStringA& name, uint32_t id);
  void ReadMapping(const XmlElement& element, const oStringA& name);

  oStringA xb360PadName_;
  std::vector<oStringA> genericPadNames_;
  oHashMap<oStringA, uint32_t> nameToId_;
  oHashMap<uint32_t, oStringA> idToName_;
  oHashMap<uint32_t, uint32_t> counts_;
  uint32_t storedPadCount_ = 0;
};
