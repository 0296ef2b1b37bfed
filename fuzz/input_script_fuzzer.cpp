// libFuzzer target for the scripted input back end's scripts: the input is
// a script text. A refused script must say which line and why and run
// nothing; an accepted one is played for a few updates (its devices made,
// acquired and read, its pads polled, its messages taken) without fault.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/input/sinput_platform.h"
#include "platform/input/sinput_script.h"
#include "src/core/memory/early_setup.h"

namespace {

// Callback for EnumDevices: context is the caller's Guid vector. It returns true even when the
// list is full, so a ninth device is passed over without an error.
bool EnumerateOne(const sinput::DeviceInstance& instance, void* context) {
  auto* list = static_cast<std::vector<sinput::Guid>*>(context);
  if (list->size() < 8) list->push_back(instance.instance);
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);
  sinput::InputScript script;
  std::string error;
  const bool parsed = sinput::ParseInputScript(text, &script, &error);
  // The error text has to begin with the prefix (rfind at position 0 matches only there), and a
  // refused script must leave no lines behind.
  if (!parsed && (error.rfind("Input script line ", 0) != 0 || !script.lines.empty())) std::abort();
  auto platform = sinput::CreateScriptedPlatform(text, "");
  // The platform gets the same text, and its error must be empty exactly when the parse above
  // succeeded. A refused script is not dropped here: it goes through the same calls below.
  if (parsed != platform->Error().empty()) std::abort();
  platform->SetStateQuery([](void*, const char*, const char*) { return true; }, nullptr);
  std::vector<sinput::Guid> instances;
  platform->EnumDevices(0, &EnumerateOne, &instances);
  std::vector<std::unique_ptr<sinput::Device>> devices;
  for (const sinput::Guid& guid : instances) {
    std::unique_ptr<sinput::Device> device;
    if (!sinput::Succeeded(platform->CreateDevice(guid, &device)) || device == nullptr) continue;
    const sinput::DataFormat format = guid == sinput::kGuidSysMouse      ? sinput::DataFormat::kMouse
                                      : guid == sinput::kGuidSysKeyboard ? sinput::DataFormat::kKeyboard
                                                                         : sinput::DataFormat::kJoystick;
    device->SetDataFormat(format);
    device->SetCooperativeLevel(0, sinput::kCoopNonExclusive | sinput::kCoopForeground);
    // Same count as the records array that GetDeviceData fills below.
    device->SetBufferSize(64);
    device->SetRange(sinput::kJoyX, -1000, 1000);
    device->Acquire();
    devices.push_back(std::move(device));
  }
  // Eight steps of 0.25 play 2 seconds of script time.
  for (int update = 0; update < 8; ++update) {
    platform->Pump(0.25f);
    sinput::Message message;
    while (platform->TakeMessage(&message)) platform->GetKeyState(sinput::kVkControl);
    for (auto& device : devices) {
      sinput::DeviceObjectData records[64];
      // Passed by address, so the capacity is set anew for each device and update.
      uint32_t count = 64;
      // A failed read acquires the device again, so the next update can try once more.
      if (!sinput::Succeeded(device->GetDeviceData(records, &count))) device->Acquire();
      uint8_t state[256];
      // The keyboard format's size is used for mice and joysticks too; state must hold at least
      // that many bytes.
      device->GetDeviceState(sinput::DataFormatSize(sinput::DataFormat::kKeyboard), state);
    }
    for (uint32_t user = 0; user < 4; ++user) {
      sinput::XInputState state;
      platform->XInputGetState(user, &state);
    }
  }
  return 0;
}
