/*
 * Keeps two maps between device names and 32-bit ids, plus a count of connected devices per id,
 * and finds devices in the manager's list by id and position. Rescan fills them in a fixed order:
 * counts, mapping document, keyboard and mouse, connected ids, then placeholders for generic pad
 * names still without an entry. A plain insert keeps the entry already there, so this order
 * decides which name or id wins. SetName and InsertPadName are the two paths that give an existing
 * name a new id. Name lookups read the maps alone and so reflect the last fill, not the devices
 * present now.
 */
#include "engine/input/device_name_table.h"

#include <strings.h>
#include <cstring>

#include "engine/input/input_device.h"
#include "engine/input/input_device_manager.h"
#include "src/core/xml/xml_document.h"

namespace {

constexpr uint32_t kClassPCPadBits = 0x3000000u;
constexpr uint32_t kClassXB360PadBits = 0x7000000u;

// Four characters as a hexadecimal number: '0'-'9' count 0-9, 'a'-'f'
// 10-15, any other character its code minus 55 (so 'A'-'F' count 10-15).
uint32_t ReadHex4(const oStringA& text) {
  // Reads four characters unconditionally, so the caller checks the length first. "2B61" runs 2,
  // 43, 694, 11105, which is 0x2B61.
  uint32_t value = 0;
  for (int32_t i = 0; i < 4; ++i) {
    const auto c = static_cast<uint8_t>(text.Text()[i]);
    uint32_t digit;
    if (c >= '0' && c <= '9') {
      digit = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      digit = c - 'a' + 10u;
    } else {
      digit = static_cast<uint32_t>(c) - 55u;
    }
    value = value * 16u + digit;
  }
  return value;
}

// The text of a child element with the exact tag, or null.
const XmlElement* ExactChild(const XmlElement& element, const char* tag) {
  const XmlNodeArray& children = element.Children();
  for (uint32_t i = 0; i < children.Count(); ++i) {
    const XmlElement* child = children.At(i);
    if (child != nullptr && std::strcmp(child->GetNameField().Text(), tag) == 0) return child;
  }
  return nullptr;
}

}  // namespace

InputDevice* FindConnectedDevice(const InputDeviceManager* manager, uint32_t id, uint32_t n, uint32_t* slotBits) {
  if (slotBits != nullptr) *slotBits = 0;
  if (manager == nullptr) return nullptr;
  std::vector<InputDeviceManager::DeviceEntry> list;
  manager->ListDevices(list);
  uint32_t seen = 0;
  for (const InputDeviceManager::DeviceEntry& entry : list) {
    if (entry.device == nullptr || entry.device->GetVendorProduct() != id) continue;
    // The count rises on each match after the comparison, so n = 1 passes over the first match and
    // returns the second.
    if (seen++ == n) {
      if (slotBits != nullptr) *slotBits = entry.selector & 0x00FF0000u;
      return entry.device;
    }
  }
  return nullptr;
}

// The inverse of FindConnectedDevice for a listed device. One that is not in the list never ends
// the loop, so the result is then the number of all listed devices with its id.
uint32_t DeviceIndexOf(const InputDeviceManager* manager, const InputDevice* device) {
  if (manager == nullptr || device == nullptr) return 0;
  std::vector<InputDeviceManager::DeviceEntry> list;
  manager->ListDevices(list);
  uint32_t before = 0;
  for (const InputDeviceManager::DeviceEntry& entry : list) {
    if (entry.device == device) break;
    if (entry.device != nullptr && entry.device->GetVendorProduct() == device->GetVendorProduct()) ++before;
  }
  return before;
}

DeviceNameTable::DeviceNameTable(const oStringA& xb360PadName, std::vector<oStringA> genericPadNames)
    : xb360PadName_(xb360PadName), genericPadNames_(std::move(genericPadNames)) {}

// The output starts as kGenericPadWithoutDevice and every false return leaves it so. A true return
// can give the same value, for a generic pad name still on its placeholder, so the id alone does
// not tell failure.
bool DeviceNameTable::IdFromName(const oStringA& name, uint32_t* id) const {
  *id = kGenericPadWithoutDevice;
  if (name.EqualsCString(kNoDeviceName)) {
    *id = 0;
    return true;
  }
  if (name.EqualsCString(kUnknownDeviceName)) return false;
  const oStringA& key = name.EqualsCString(kXB360PadAlias) ? xb360PadName_ : name;
  const auto* node = nameToId_.Find(key);
  if (node == nullptr) return false;
  *id = node->value;
  return true;
}

bool DeviceNameTable::NameFromId(uint32_t id, oStringA* name) const {
  if (id == 0) {
    *name = kNoDeviceName;
    return true;
  }
  const auto* node = idToName_.Find(id);
  if (node == nullptr) {
    *name = kUnknownDeviceName;
    return false;
  }
  *name = node->value;
  return true;
}

uint32_t DeviceNameTable::ConnectedCount(uint32_t id) const {
  const auto* node = counts_.Find(id);
  return node != nullptr ? node->value : 0;
}

void DeviceNameTable::InsertName(const oStringA& name, uint32_t id) {
  // The two inserts are independent. When a name comes again with a second id, the name keeps
  // resolving to the first id, while both ids translate back to the name.
  nameToId_.Insert(name, id);
  idToName_.Insert(id, name);
}

// Writes the name-to-id direction only, so NameFromId for the pad still gives its mapped name or
// its hexadecimal text.
void DeviceNameTable::InsertPadName(const oStringA& name, uint32_t id) {
  // The placeholder of a generic pad name without a pad gives way to the
  // first pad that arrives later; a real pad's id stays.
  const auto result = nameToId_.Insert(name, id);
  if (!result.inserted && result.node != nullptr && result.node->value == kGenericPadWithoutDevice) {
    result.node->value = id;
  }
}

void DeviceNameTable::SetName(const oStringA& name, uint32_t id) {
  if (auto* node = nameToId_.FindOrInsert(name)) node->value = id;
}

void DeviceNameTable::ReadMapping(const XmlElement& element, const oStringA& name) {
  const XmlElement* vid = ExactChild(element, "VID");
  const XmlElement* pid = ExactChild(element, "PID");
  if (vid == nullptr || pid == nullptr) return;
  const oStringA& vidText = vid->GetTextValue().Text();
  const oStringA& pidText = pid->GetTextValue().Text();
  if (vidText.Length() != 4 || pidText.Length() != 4) return;
  // "2B61" and "6F1D" give 0x2B616F1D. The mask keeps a product value that outgrew 16 bits, as
  // "GGGG" does with 16 per digit, out of the vendor half.
  const uint32_t id = (ReadHex4(vidText) << 16) | (ReadHex4(pidText) & 0xFFFFu);
  InsertName(name, id);
}

void DeviceNameTable::ReadMappings(const XmlElement* root) {
  if (root == nullptr) return;
  const XmlNodeArray& children = root->Children();
  for (uint32_t i = 0; i < children.Count(); ++i) {
    const XmlElement* element = children.At(i);
    if (element == nullptr) continue;
    const oStringA name = element->GetNameField();
    bool generic = false;
    for (const oStringA& padName : genericPadNames_) generic = generic || oStringA::Equals(padName, name);
    // Generic pad names are left to Rescan, which ties them to connected pads; an entry from the
    // document would block the placeholder.
    if (generic || name.IsEmpty()) continue;
    // The element's own pair goes in before its alternatives, so it is the id a new name resolves
    // to. Without a usable pair the first usable alternative takes that place.
    ReadMapping(*element, name);
    const XmlNodeArray& alternatives = element->Children();
    for (uint32_t j = 0; j < alternatives.Count(); ++j) {
      const XmlElement* alternative = alternatives.At(j);
      if (alternative != nullptr && strcasecmp(alternative->GetNameField().Text(), "Alternative") == 0) {
        ReadMapping(*alternative, name);
      }
    }
  }
}

void DeviceNameTable::Rescan(const InputDeviceManager* manager, const XmlElement* mappingsRoot) {
  // Only the counts start afresh. The name maps stay, so a device that has been unplugged keeps
  // its name and id.
  counts_.ClearNodes();
  storedPadCount_ = 0;
  if (manager != nullptr) {
    std::vector<InputDeviceManager::DeviceEntry> list;
    manager->ListDevices(list);
    for (const InputDeviceManager::DeviceEntry& entry : list) {
      if (entry.device == nullptr) continue;
      if (auto* node = counts_.FindOrInsert(entry.device->GetVendorProduct())) ++node->value;
    }
    storedPadCount_ = manager->GetPadCount();
  }
  ReadMappings(mappingsRoot);
  InsertName(oStringA("Keyboard"), kKeyboardDeviceId);
  InsertName(oStringA("Mouse"), kMouseDeviceId);
  // The ids first, so the pad names below see every connected id.
  std::vector<uint32_t> ids;
  for (const auto* node = counts_.First(); node != nullptr; node = counts_.Next(node)) ids.push_back(node->key);
  for (uint32_t id : ids) {
    const oStringA text = oStringA::FromFormat("%04X%04X", id >> 16, id & 0xFFFFu);
    if (const auto* named = idToName_.Find(id)) {
      const oStringA name = named->value;
      // A connected id takes its name over from one that is absent: if a name maps to A with
      // alternative B and only B is connected, the name now resolves to B. With both connected,
      // the later in ids wins.
      SetName(name, id);
      SetName(text, id);
      continue;
    }
    InsertName(text, id);
    InputDevice* first = FindConnectedDevice(manager, id, 0, nullptr);
    const uint32_t deviceClass = first != nullptr ? first->GetClassCode() : 0;
    if (deviceClass == kClassPCPadBits) {
      for (const oStringA& padName : genericPadNames_) InsertPadName(padName, id);
    } else if (deviceClass == kClassXB360PadBits && !xb360PadName_.IsEmpty()) {
      // A plain insert, so the first such pad keeps the name, and without one the name gets no
      // placeholder here.
      nameToId_.Insert(xb360PadName_, id);
    }
  }
  // Ids that already had a name left the loop above early, without reaching InsertPadName. This
  // pass offers them too, including pads named by the document or by an earlier rescan.
  for (const oStringA& padName : genericPadNames_) {
    for (uint32_t id : ids) {
      InputDevice* first = FindConnectedDevice(manager, id, 0, nullptr);
      if (first != nullptr && first->GetClassCode() == kClassPCPadBits) {
        InsertPadName(padName, id);
        break;
      }
    }
    // Takes effect only if no pad has claimed the name, now or in an earlier rescan.
    nameToId_.Insert(padName, kGenericPadWithoutDevice);
  }
}
