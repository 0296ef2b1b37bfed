/*
 * Picks a starting graphics preset by matching the machine's first adapter and its processor
 * against an XML table. The constructors only record the identities; the first lookup reads the
 * document. The document, the adapter match and the processor match are each remembered, failures
 * included, so one object does not notice a later change to the file. When both matches give a
 * known preset, the lower quality wins.
 */
#include "engine/graphics/start_preset_chooser.h"

#include "engine/graphics/graphics_setting_readers.h"
#include "engine/graphics/settings_files.h"
#include "src/core/o3d/o3d_system.h"

namespace {

struct Attribute {
  const char* name;
  oStringA value;
};

// The first child named `name` (without case) whose listed attributes,
// where present, equal the wanted values (without case).
const XmlElement* FindEntry(const XmlElement* parent, const char* name, const Attribute& wanted) {
  // A null parent gives null, so callers can chain lookups level by level and test only the last
  // result.
  if (parent == nullptr) return nullptr;
  const oStringA elementName(name);
  for (uint32_t i = 0; i < parent->Children().Count(); ++i) {
    const XmlElement* child = parent->Children().At(i);
    if (!oStringA::EqualsNoCase(child->GetNameField(), elementName)) continue;
    XmlAttribute* attribute = nullptr;
    // An entry without the attribute matches any value. The first match wins, so such a catch-all
    // hides every entry after it.
    if (!child->Attributes().Find(wanted.name, &attribute, false) || attribute == nullptr) return child;
    if (oStringA::EqualsNoCase(attribute->Value().AsString(), wanted.value)) return child;
  }
  return nullptr;
}

}  // namespace

StartPresetChooser::StartPresetChooser(const o3dSystem* system, const oStringA& path) : path_(path) {
  AdapterIdentity adapter;
  bool haveAdapter = false;
  o3dAdapterDesc desc{};
  if (system != nullptr && system->GetAdapterDesc(0, &desc)) {
    adapter.vendorId = desc.vendorId;
    adapter.deviceId = desc.deviceId;
    adapter.description = oStringA::FromCharsMax(desc.description, sizeof(desc.description) - 1);
    haveAdapter = true;
  }
  CpuInfo cpu;
  const bool haveCpu = cpu.Fill();
  Identify(haveAdapter ? &adapter : nullptr, haveCpu ? &cpu : nullptr);
}

StartPresetChooser::StartPresetChooser(const AdapterIdentity* adapter, const CpuInfo* cpu, const oStringA& path)
    : path_(path) {
  Identify(adapter, cpu);
}

void StartPresetChooser::Identify(const AdapterIdentity* adapter, const CpuInfo* cpu) {
  if (adapter != nullptr) adapter_ = *adapter;
  if (cpu != nullptr && cpu->valid) {
    cpuVendor_ = cpu->vendor;
    cpuFamily_ = cpu->family;
    cpuModel_ = cpu->model;
    processorCount_ = cpu->processorCount;
    cpuBrand_ = cpu->Brand();
  }
  // Choosing a preset needs both identities, though each one present is recorded above on its own.
  // GetMaxVerticalResolution does not consult this flag.
  identified_ = adapter != nullptr && cpu != nullptr && cpu->valid;
}

const XmlElement* StartPresetChooser::Root() {
  if (!loaded_) {
    // Set before the read, so a missing or broken document is not tried again on each call.
    loaded_ = true;
    std::vector<uint8_t> bytes;
    oStringA error;
    documentOk_ = ReadWholeFile(path_, bytes) && !bytes.empty() &&
                  document_.Parse(reinterpret_cast<const char*>(bytes.data()), bytes.size(), &error);
  }
  if (!documentOk_) return nullptr;
  XmlElement* root = nullptr;
  return document_.GetRoot(&root) ? root : nullptr;
}

bool StartPresetChooser::FindAdapter() {
  // Below 0 means not looked up yet, 0 failed and 1 found. Storing 0 before the search lets every
  // early return leave a remembered failure.
  if (adapterLookup_ >= 0) return adapterLookup_ == 1;
  adapterLookup_ = 0;
  const XmlElement* graphics = GraphicsSettings::FindChild(Root(), "Graphics");
  // Ids are compared as decimal text, so 0x1002 must stand in the file as "4098". The device is
  // sought only inside the first matching vendor; a second block for the same vendor is not
  // reached.
  const XmlElement* vendor = FindEntry(graphics, "Vendor", {"id", oStringA::FromFormat("%u", adapter_.vendorId)});
  const XmlElement* device = FindEntry(vendor, "Device", {"id", oStringA::FromFormat("%u", adapter_.deviceId)});
  if (device == nullptr) return false;
  if (!GraphicsSettings::ReadSettingString(device, "Name", adapterName_)) adapterName_ = "Unknown device name";
  if (!GraphicsSettings::ReadSettingString(device, "Preset", adapterPreset_)) return false;
  // The limit is optional: without it the adapter still counts as found, and maxVResGiven_ tells a
  // missing limit from a given 0.
  maxVResGiven_ = GraphicsSettings::ReadSettingUIntClamped(device, "MaxVRes", maxVRes_, 0, kMaxVerticalResolution);
  if (!maxVResGiven_) maxVRes_ = 0;
  adapterLookup_ = 1;
  return true;
}

bool StartPresetChooser::FindProcessor() {
  if (processorLookup_ >= 0) return processorLookup_ == 1;
  processorLookup_ = 0;
  const XmlElement* processors = GraphicsSettings::FindChild(Root(), "Processors");
  const XmlElement* maker = FindEntry(processors, "Manufacturer", {"name", cpuVendor_});
  const XmlElement* family = FindEntry(maker, "Family", {"id", oStringA::FromFormat("%u", cpuFamily_)});
  const XmlElement* model = FindEntry(family, "Model", {"id", oStringA::FromFormat("%u", cpuModel_)});
  const XmlElement* entry = FindEntry(model, "CpuEntry", {"name", cpuBrand_});
  if (entry == nullptr) return false;
  // Cores is required as well as Preset; an entry lacking either counts as no match.
  if (!GraphicsSettings::ReadSettingUInt(entry, "Cores", cores_)) return false;
  if (!GraphicsSettings::ReadSettingString(entry, "Preset", processorPreset_)) return false;
  processorName_ = cpuBrand_;
  processorLookup_ = 1;
  return true;
}

// A higher index means lower quality, and -1 an unknown name; ChooseStartPreset depends on this
// direction.
int32_t StartPresetChooser::PresetQuality(const oStringA& name) {
  static const char* const kOrder[] = {"Ultra", "High", "Mid", "Low"};
  for (int32_t i = 0; i < 4; ++i) {
    if (oStringA::EqualsNoCase(name, oStringA(kOrder[i]))) return i;
  }
  return -1;
}

bool StartPresetChooser::ChooseStartPreset(oStringA& out) {
  if (!identified_) return false;
  const bool adapter = FindAdapter();
  const bool processor = FindProcessor();
  if (!adapter && !processor) return false;
  // With one match only, its preset is returned as written, without checking that the name is
  // known.
  if (adapter && !processor) {
    out = adapterPreset_;
    return true;
  }
  if (processor && !adapter) {
    out = processorPreset_;
    return true;
  }
  const int32_t a = PresetQuality(adapterPreset_);
  const int32_t p = PresetQuality(processorPreset_);
  if (a >= 0 && p >= 0) {
    // Adapter "High" (1) against processor "Low" (3) gives "Low", so the weaker part decides. On a
    // tie the two names differ at most in case.
    out = a > p ? adapterPreset_ : processorPreset_;
    return true;
  }
  // A known name beats an unknown one; if both are unknown, the answer is false and out is
  // untouched.
  if (a >= 0) {
    out = adapterPreset_;
    return true;
  }
  if (p >= 0) {
    out = processorPreset_;
    return true;
  }
  return false;
}

bool StartPresetChooser::GetMaxVerticalResolution(uint32_t& out) {
  if (!FindAdapter() || !maxVResGiven_) return false;
  out = maxVRes_;
  return true;
}
