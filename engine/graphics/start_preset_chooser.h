// StartPresetChooser: which quality preset suits this machine, from
// "DeviceDefaults.xml": known display adapters (by PCI vendor and device id,
// decimal "id" attributes) and processors (by CPUID vendor text, family,
// model and brand text), each entry naming a preset; adapter entries may
// limit the vertical resolution ("MaxVRes", 0..2160).
//
//   <...><Graphics><Vendor id=".."><Device id=".."><Name/><Preset/><MaxVRes/>
//   </Device></Vendor></Graphics>
//   <Processors><Manufacturer name=".."><Family id=".."><Model id="..">
//   <CpuEntry name=".."><Cores/><Preset/></CpuEntry></Model></Family>
//   </Manufacturer></Processors></...>
//
// Elements and attribute values match without case; an entry that lacks a
// listed attribute matches any value. With both found, the lower quality of
// "Ultra" < "High" < "Mid" < "Low" wins (the processor's on a tie; a name
// outside the list loses to one inside it). The document is outside data:
// a missing or broken document is a quiet "not found", loaded once.
//
// Built on demand by the options screen; RunLoop thread.
#pragma once

#include <cstdint>

#include "engine/graphics/cpu_info.h"
#include "src/core/text/string.h"
#include "src/core/xml/xml_document.h"

class o3dSystem;

constexpr const char* kDeviceDefaultsFile = "DeviceDefaults.xml";
constexpr uint32_t kMaxVerticalResolution = 2160;

struct AdapterIdentity {
  uint32_t vendorId = 0;
  uint32_t deviceId = 0;
  oStringA description;
};

class StartPresetChooser {
 public:
  // The first adapter of the system (none without a system) and this
  // processor.
  explicit StartPresetChooser(const o3dSystem* system, const oStringA& path = oStringA(kDeviceDefaultsFile));
  // Given identities (null: that identity could not be obtained).
  StartPresetChooser(const AdapterIdentity* adapter, const CpuInfo* cpu,
                     const oStringA& path = oStringA(kDeviceDefaultsFile));

  bool Identified() const { return identified_; }
  // The preset for this machine; false when none can be chosen.
  bool ChooseStartPreset(oStringA& out);
  // The adapter entry's MaxVRes when the adapter was found and the entry
  // gave one.
  bool GetMaxVerticalResolution(uint32_t& out);

  // The look-ups' results (each runs once).
  bool FindAdapter();
  bool FindProcessor();
  const oStringA& AdapterName() const { return adapterName_; }
  const oStringA& AdapterPreset() const { return adapterPreset_; }
  const oStringA& ProcessorName() const { return processorName_; }
  const oStringA& ProcessorPreset() const { return processorPreset_; }
  uint32_t ProcessorCores() const { return cores_; }

  // Position in "Ultra", "High", "Mid", "Low" (without case); -1 outside.
  static int32_t PresetQuality(const oStringA& name);

 private:
  void Identify(const AdapterIdentity* adapter, const CpuInfo* cpu);
  const XmlElement* Root();

  AdapterIdentity adapter_;
  oStringA cpuVendor_;
  uint32_t cpuFamily_ = 0;
  uint32_t cpuModel_ = 0;
  uint32_t processorCount_ = 0;
  oStringA cpuBrand_;
  bool identified_ = false;
  oStringA path_;
  XmlDocument document_;
  bool loaded_ = false;
  bool documentOk_ = false;
  int32_t adapterLookup_ = -1;  // -1 not run, 0 not found, 1 found
  int32_t processorLookup_ = -1;
  oStringA adapterName_;
  oStringA adapterPreset_;
  uint32_t maxVRes_ = 0;
  bool maxVResGiven_ = false;
  oStringA processorName_;
  uint32_t cores_ = 0;
  oStringA processorPreset_;
};
