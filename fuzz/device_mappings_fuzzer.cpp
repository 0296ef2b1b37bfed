// libFuzzer target for "DeviceMappings.xml": the input is parsed as an XML
// document and read as the device names of a name table over two scripted
// pads. Every name the document gave resolves to an id that has a name,
// and a second scan over the same document keeps every id it gave.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/device_mappings_fuzzer -dict=fuzz/xml.dict -max_total_time=60
#include <cstddef>
#include <cstdint>

#include "engine/input/device_name_table.h"
#include "engine/input/input_device_manager.h"
#include "platform/input/sinput_platform.h"
#include "src/core/memory/early_setup.h"
#include "src/core/xml/xml_document.h"

namespace {
InputDeviceManager* gManager = nullptr;
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  gManager = InputDeviceManager::Create(
      sinput::CreateScriptedPlatform("pad add one 0x1234 0x5678\npad add two 0x045E 0x028E xinput\n", ""));
  if (gManager != nullptr) gManager->Frame(0.0f);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || gManager == nullptr) return 0;
  XmlDocument document(true);
  oStringA error;
  if (!document.Parse(reinterpret_cast<const char*>(data), size, &error)) return 0;
  DeviceNameTable table(oStringA("Xbox Pad"), {oStringA("Generic Pad"), oStringA("Joystick")});
  table.Rescan(gManager, document.Root());
  const XmlNodeArray& children = document.Root()->Children();
  for (uint32_t i = 0; i < children.Count(); ++i) {
    const XmlElement* element = children.At(i);
    if (element == nullptr) continue;
    uint32_t before = 0;
    const bool known = table.IdFromName(element->GetNameField(), &before);
    oStringA name;
    if (known && !table.NameFromId(before, &name)) __builtin_trap();
    table.Rescan(gManager, document.Root());
    uint32_t after = 0;
    if (known && (!table.IdFromName(element->GetNameField(), &after) || after != before)) __builtin_trap();
  }
  return 0;
}
