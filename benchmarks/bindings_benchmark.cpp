// Reading a control scheme as a reload does when a pad is plugged in: the
// device names rescanned, a binding file of 200 semantics (120 buttons
// with a modifier on every third, 60 axes, 20 options) parsed and read
// against one connected pad and the keyboard. Budget: 5 ms, inside the
// frame in which the pad arrives; "budget_share" reports the share of it.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "engine/input/bindings_file.h"
#include "engine/input/device_name_table.h"
#include "engine/input/input_device_manager.h"
#include "platform/input/sinput_platform.h"
#include "src/core/xml/xml_document.h"

namespace {

void ReadBindingFile(benchmark::State& state) {
  InputDeviceManager* devices =
      InputDeviceManager::Create(sinput::CreateScriptedPlatform("pad add one 0x1234 0x5678\n", ""));
  if (devices == nullptr) {
    state.SkipWithError("no device manager");
    return;
  }
  devices->Frame(0.0f);
  DeviceNameTable names(oStringA("Xbox Pad"), {oStringA("Generic Pad")});
  names.Rescan(devices, nullptr);
  BindingDevices context;
  context.names = &names;
  context.devices = devices;
  context.keyboard = devices->GetKeyboardText();

  std::vector<std::string> storage;
  for (uint32_t i = 0; i < 200; ++i) storage.push_back("Semantic" + std::to_string(i));
  SemanticList semantics;
  for (uint32_t i = 0; i < 200; ++i) {
    const uint32_t kind = i < 120 ? 0 : i < 180 ? 1 : 2 + (i - 180) % 22;
    semantics.push_back({storage[i].c_str(), kind, i % 10 == 0, false});
  }
  // The scheme: keys (with a modifier on every third), pad buttons and axes.
  ControlSchemeSettings settings;
  ApplySchemeDefaults(settings, semantics);
  uint32_t slot = 0;
  FindConnectedDevice(devices, 0x12345678u, 0, &slot);
  uint32_t axis = 0;
  ControlCode::FindPCPadCode(oStringW(u"Joy_XAxis"), &axis);
  uint32_t button = 0;
  ControlCode::FindPCPadCode(oStringW(u"Joy_1"), &button);
  for (uint32_t i = 0; i < 120; ++i) {
    const uint32_t key = ControlCode::Make(ControlCode::kClassKeyboard, 0, 0, 0, 16 + i % 40);
    const uint32_t shift = ControlCode::Make(ControlCode::kClassKeyboard, 0, 0, 0, 42);
    ButtonBinding binding{i % 3 == 0 ? KeyCombo::Build(shift, key) : KeyCombo::Build(key),
                          i % 2 == 0 ? KeyCombo::Build(button | slot) : KeyCombo(), i % 10 == 0};
    settings.SetButton(oStringA(storage[i].c_str()), binding);
  }
  for (uint32_t i = 120; i < 180; ++i) settings.SetAxis(oStringA(storage[i].c_str()), {axis | slot, i % 2 == 0, 0.1f});
  XmlDocument written;
  written.Root()->SetName("Root");
  BindingsWriter(semantics, context).WriteScheme(written.Root(), settings);
  oStringA text;
  written.SaveToString(text);

  bool ok = true;
  for (auto _ : state) {
    names.Rescan(devices, nullptr);
    XmlDocument document(true);
    oStringA error;
    ok = ok && document.Parse(text, &error);
    ControlSchemeSettings read;
    ApplySchemeDefaults(read, semantics);
    oStringA messages;
    ok = ok && BindingsReader(semantics, context).ReadScheme(document.Root(), read, messages);
    benchmark::DoNotOptimize(read);
  }
  if (!ok) state.SkipWithError("the scheme did not read back");
  state.counters["file_bytes"] = static_cast<double>(text.Length());
  state.counters["budget_share"] = benchmark::Counter(static_cast<double>(state.iterations()) * 5e-3,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  InputDeviceManager::Destroy();
}
BENCHMARK(ReadBindingFile)->Unit(benchmark::kMillisecond);

}  // namespace
