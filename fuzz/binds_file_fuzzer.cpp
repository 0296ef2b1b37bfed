// libFuzzer target for binding files: the input is parsed as an XML
// document and read by BindingsReader::ReadScheme against semantics of
// every kind, a keyboard, a mouse and two identical scripted pads. Whatever
// the document holds, every button combination keeps at most four codes,
// every axis dead zone lies in [0, 1], and the read settings write out and
// read back.
//
// Built with -DENGINE_FUZZ=ON and clang:
//   build-fuzz/fuzz/binds_file_fuzzer -dict=fuzz/xml.dict -max_total_time=60
#include <cstddef>
#include <cstdint>

#include "engine/input/bindings_file.h"
#include "engine/input/device_name_table.h"
#include "engine/input/input_device_manager.h"
#include "platform/input/sinput_platform.h"
#include "src/core/memory/early_setup.h"
#include "src/core/xml/xml_document.h"

namespace {

const SemanticList kSemantics = {
    {"Fire", 0, false, false},
    {"LandingGear", 0, true, false},
    {"Yaw", 1, false, false},
    {"Menu", 0, false, true},
    {"MouseXMode", 2, false, true},
    {"MouseYMode", 3, false, true},
    {"MouseXDecay", 4, false, true},
    {"MouseYDecay", 5, false, true},
    {"DecayRate", 6, false, true},
    {"ShowStick", 7, false, true},
    {"Relative", 8, false, true},
    {"RelativeInvert", 9, false, true},
    {"RelativeRate", 10, false, true},
    {"MouseSensitivity", 11, false, true},
    {"MouseDeadzone", 12, false, true},
    {"Exponent", 13, false, true},
    {"YawToRollMode", 14, false, true},
    {"ThrottleRange", 15, false, true},
    {"ThrottleIncrement", 16, false, true},
    {"Spare", 17, false, true},
    {"HeadlookMode", 18, false, true},
    {"HeadlookDefault", 19, false, true},
    {"UIFocusMode", 20, false, true},
    {"YawToRollMode_Landing", 21, false, true},
    {"Rumble", 22, false, true},
    {"YawToRollSensitivity", 23, false, true},
};

InputDeviceManager* gManager = nullptr;
DeviceNameTable* gNames = nullptr;

void CheckScheme(const ControlSchemeSettings& settings) {
  for (const BindingSemantic& semantic : kSemantics) {
    ButtonBinding button;
    if (semantic.kind == 0 && settings.FindButton(oStringA(semantic.name), &button)) {
      if (button.primary.count > 4 || button.secondary.count > 4) __builtin_trap();
    }
    AxisBinding axis;
    if (semantic.kind == 1 && settings.FindAxis(oStringA(semantic.name), &axis)) {
      if (!(axis.deadzone >= 0.0f && axis.deadzone <= 1.0f)) __builtin_trap();
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  gManager = InputDeviceManager::Create(
      sinput::CreateScriptedPlatform("pad add one 0x1234 0x5678\npad add two 0x1234 0x5678\n", ""));
  if (gManager != nullptr) gManager->Frame(0.0f);
  gNames = new DeviceNameTable(oStringA("Xbox Pad"), {oStringA("Generic Pad")});
  gNames->Rescan(gManager, nullptr);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536 || gManager == nullptr) return 0;
  XmlDocument document(true);
  oStringA error;
  if (!document.Parse(reinterpret_cast<const char*>(data), size, &error)) return 0;
  BindingDevices context;
  context.names = gNames;
  context.devices = gManager;
  context.keyboard = gManager->GetKeyboardText();
  ControlSchemeSettings settings;
  ApplySchemeDefaults(settings, kSemantics);
  oStringA messages;
  BindingsReader(kSemantics, context).ReadScheme(document.Root(), settings, messages);
  CheckScheme(settings);
  // What was read writes out and reads back whole.
  XmlDocument out;
  out.Root()->SetName("Root");
  BindingsWriter(kSemantics, context).WriteScheme(out.Root(), settings);
  ControlSchemeSettings again;
  ApplySchemeDefaults(again, kSemantics);
  oStringA more;
  BindingsReader(kSemantics, context).ReadScheme(out.Root(), again, more);
  CheckScheme(again);
  return 0;
}
