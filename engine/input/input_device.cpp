#include "engine/input/input_device.h"

#include <cmath>
#include <cstring>

#include "src/core/window/window_system.h"

sinput::WindowId GameWindowId() { return reinterpret_cast<sinput::WindowId>(WindowSystem::GetMainWindowHandle()); }
sinput::WindowId TopLevelWindowId() { return reinterpret_cast<sinput::WindowId>(WindowSystem::GetRootWindow()); }

DirectInputDevice::DirectInputDevice(uint32_t count, DirectInputDeviceSetup setup)
    : InputDevice(count),
      device_(std::move(setup.device)),
      instance_(setup.instance.instance),
      slotBits_(setup.slotBits),
      format_(setup.format),
      cooperativeFlags_(setup.cooperativeFlags) {
  // The product identifier's first word holds the product id high and the
  // vendor id low: the halves are swapped.
  const uint32_t word = setup.instance.product.data1;
  vendorProduct_ = (word << 16) | (word >> 16);
  std::memcpy(instanceName_, setup.instance.instanceName, sizeof(instanceName_));
  std::memcpy(productName_, setup.instance.productName, sizeof(productName_));
  instanceName_[sizeof(instanceName_) - 1] = '\0';
  productName_[sizeof(productName_) - 1] = '\0';
}

DirectInputDevice::~DirectInputDevice() {
  if (device_ != nullptr) device_->Unacquire();
}

uint32_t DirectInputDevice::StateRecords(const uint8_t* state, sinput::DeviceObjectData* out) const {
  uint32_t n = 0;
  auto add = [&](uint32_t offset) {
    uint32_t word = 0;
    std::memcpy(&word, state + offset, 4);
    out[n++] = {offset, word, 0, 0, 0};
  };
  switch (format_) {
    case sinput::DataFormat::kMouse:
      for (uint32_t offset : {0u, 4u, 8u}) add(offset);
      for (uint32_t b = 0; b < 8; ++b) add(sinput::kMouseButton0 + b);
      break;
    case sinput::DataFormat::kKeyboard:
      for (uint32_t key = 0; key < 256; ++key) add(key);
      break;
    case sinput::DataFormat::kJoystick:
      for (uint32_t offset = 0; offset < 48; offset += 4) add(offset);
      for (uint32_t b = 0; b < 32; ++b) add(sinput::kJoyButton0 + b);
      break;
    case sinput::DataFormat::kNone:
      break;
  }
  return n;
}

uint32_t DirectInputDevice::ReadEvents(sinput::DeviceObjectData* buffer) {
  if (device_ == nullptr) return 0;
  // 1. Without focus the buffered records of the unfocused time are dropped.
  if (!focus_) {
    if (acquired_) {
      uint32_t all = 0xFFFFFFFFu;
      device_->GetDeviceData(nullptr, &all);
      device_->Unacquire();
      acquired_ = false;
    }
    return 0;
  }
  // 2. Poll and read.
  uint32_t count = kMaxEvents;
  sinput::HResult result = device_->Poll();
  if (sinput::Succeeded(result)) result = device_->GetDeviceData(buffer, &count);
  if (sinput::Succeeded(result)) return count;
  // 3. A failed read clears the values.
  ClearValues();
  device_->Unacquire();
  acquired_ = false;
  if (result != sinput::kErrInputLost && result != sinput::kErrNotAcquired) return 0;
  // 4. Acquire again, setting the cooperative level again when needed.
  if (!sinput::Succeeded(device_->Acquire())) {
    if (!sinput::Succeeded(device_->SetCooperativeLevel(GameWindowId(), cooperativeFlags_))) {
      device_->SetCooperativeLevel(TopLevelWindowId(), cooperativeFlags_);
    }
    if (!sinput::Succeeded(device_->Acquire())) return 0;
  }
  // 5. Poll.
  if (!sinput::Succeeded(device_->Poll())) return 0;
  acquired_ = true;
  // 6. The full state, applied as resync records.
  const uint32_t size = sinput::DataFormatSize(format_);
  uint8_t state[256 + 8] = {};
  if (size != 0 && size <= 256 && sinput::Succeeded(device_->GetDeviceState(size, state))) {
    sinput::DeviceObjectData records[256 + 16];
    const uint32_t n = StateRecords(state, records);
    for (uint32_t i = 0; i < n; ++i) ApplyEvent(records[i], true);
  }
  // 7. The buffered records.
  count = kMaxEvents;
  return sinput::Succeeded(device_->GetDeviceData(buffer, &count)) ? count : 0;
}

// --- Mouse ---------------------------------------------------------------------------

MouseDevice::MouseDevice(DirectInputDeviceSetup setup, bool swapButtons)
    : DirectInputDevice(11, std::move(setup)), swap_(swapButtons) {}

void MouseDevice::BeginUpdate() {
  SetValue(8, 0.0f);
  SetValue(9, 0.0f);
  SetValue(10, 0.0f);
}

void MouseDevice::ApplyEvent(const sinput::DeviceObjectData& event, bool resync) {
  const uint32_t offset = event.offset;
  if (offset == sinput::kMouseX || offset == sinput::kMouseY || offset == sinput::kMouseZ) {
    const uint32_t axis = offset / 4;
    SetValue(8 + axis, GetValue(8 + axis) + static_cast<float>(static_cast<int32_t>(event.data)) * factors_[axis]);
    return;
  }
  if (offset >= sinput::kMouseButton0 && offset < sinput::kMouseButton0 + 8) {
    uint32_t button = offset - sinput::kMouseButton0;
    // Button 1 is always the primary button of the system setting.
    if (swap_ && button < 2) button ^= 1u;
    SetValue(button, ((event.data & 0x80u) != 0 && !resync) ? 1.0f : 0.0f);
  }
}

// --- PC pad --------------------------------------------------------------------------

PCPadDevice::PCPadDevice(DirectInputDeviceSetup setup) : DirectInputDevice(56, std::move(setup)) {
  if (Native() == nullptr) return;
  for (uint32_t offset :
       {sinput::kJoyX, sinput::kJoyY, sinput::kJoyZ, sinput::kJoyRx, sinput::kJoyRy, sinput::kJoyRz}) {
    Native()->SetRange(offset, -1000, 1000);
  }
  Native()->SetRange(sinput::kJoySlider0, 0, 1000);
  Native()->SetRange(sinput::kJoySlider1, 0, 1000);
}

void PCPadDevice::ApplyEvent(const sinput::DeviceObjectData& event, bool resync) {
  const uint32_t offset = event.offset;
  if (offset >= sinput::kJoyButton0 && offset < sinput::kJoyButton0 + 32) {
    SetValue(offset - sinput::kJoyButton0, (event.data & 0x80u) != 0 ? 1.0f : 0.0f);
    return;
  }
  if (offset <= sinput::kJoyRz && offset % 4 == 0) {
    SetValue(48 + offset / 4, static_cast<float>(static_cast<int32_t>(event.data)) * 0.001f);
    return;
  }
  if (offset == sinput::kJoySlider0 || offset == sinput::kJoySlider1) {
    SetValue(48 + offset / 4, static_cast<float>(static_cast<int32_t>(event.data)) * 0.001f * 2.0f - 1.0f);
    return;
  }
  if (offset >= sinput::kJoyPov0 && offset <= sinput::kJoyPov0 + 12 && offset % 4 == 0) {
    const uint32_t first = 32 + (offset - sinput::kJoyPov0);  // 4 values a hat
    float up = 0.0f, right = 0.0f, down = 0.0f, left = 0.0f;
    const uint32_t angle = event.data;
    if (!resync && (angle & 0xFFFFu) != 0xFFFFu) {
      float r = static_cast<float>(angle) * 0.00017453294f;
      if (angle <= 8999) {
        up = std::cos(r);
        right = std::sin(r);
      } else if (angle <= 17999) {
        right = std::sin(r);
        down = -std::cos(r);
      } else if (angle <= 26999) {
        down = -std::cos(r);
        left = -std::sin(r);
      } else {
        if (r > 6.2831855f) r = 6.2831855f;
        up = std::cos(r);
        left = -std::sin(r);
      }
    }
    SetValue(first, up);
    SetValue(first + 1, right);
    SetValue(first + 2, down);
    SetValue(first + 3, left);
  }
}
