// The input platform: what the input subsystem asks of the operating
// system, in the shape it calls. One object holds:
//   - the buffered device interface: enumeration of attached devices by
//     type, devices with a data format, a cooperative level, a buffer size
//     and axis ranges, acquire and poll, buffered 20-byte records and the
//     full state;
//   - the management query that lists the "DeviceID" of every
//     "Win32_PNPEntity" (a pad that speaks the polled pad interface carries
//     "IG_" in it);
//   - the polled pad interface (four users: get state, set vibration);
//   - the keyboard and window services: key state, scan code and virtual
//     key translation, Unicode translation with dead keys, layouts and
//     locale names, the tick count, swapped mouse buttons, whether the
//     application has the focus, and the messages the system posts to the
//     application's window (focus, input language, device change, keys and
//     characters).
//
// Back ends (CreatePlatform): "none" (no devices, a fixed US layout),
// "scripted" (a script drives every shape; every call is recorded) and
// "evdev" (the real devices of a Linux machine).
//
// Threads: Pump, TakeMessage, the device calls and the pad calls from the
// thread that updates the input (one at a time); the layout calls from any
// thread (they take the platform's lock). The platform and its devices are
// owned by the caller; a device must be destroyed before its platform.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/input/sinput_types.h"

namespace sinput {

// An opaque window of the application (0: none).
using WindowId = uintptr_t;

// One buffered device.
class Device {
 public:
  virtual ~Device() = default;
  virtual HResult SetDataFormat(DataFormat format) = 0;
  // A null window is accepted (a process without windows).
  virtual HResult SetCooperativeLevel(WindowId window, uint32_t flags) = 0;
  virtual HResult SetBufferSize(uint32_t records) = 0;
  // The range an absolute axis reports in, by object offset.
  virtual HResult SetRange(uint32_t objectOffset, int32_t minimum, int32_t maximum) = 0;
  virtual HResult Acquire() = 0;
  virtual HResult Unacquire() = 0;
  virtual HResult Poll() = 0;
  // Reads up to *count records (records null: discards them); *count gets
  // the number read. kErrNotAcquired while not acquired, kErrInputLost once
  // the device was lost.
  virtual HResult GetDeviceData(DeviceObjectData* records, uint32_t* count) = 0;
  // The full state in the data format (size must be the format's).
  virtual HResult GetDeviceState(uint32_t size, void* state) = 0;
};

// The enumeration callback: false stops the enumeration.
using EnumDevicesCallback = bool (*)(const DeviceInstance& instance, void* context);

// Whether a named state machine is in a named state (the scripted back end
// waits on it).
using StateQuery = bool (*)(void* context, const char* machine, const char* state);

// The calls the layer records, one line each ("Acquire Keyboard", ...).
class CallLog {
 public:
  void Add(const std::string& line);
  std::vector<std::string> Lines() const;
  // Lines that start with prefix.
  std::vector<std::string> LinesStartingWith(const std::string& prefix) const;
  void Clear();

 private:
  mutable std::mutex lock_;
  std::vector<std::string> lines_;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // --- Buffered devices ---
  // kErrGeneric when the interface cannot be created.
  virtual HResult CreateDirectInput() = 0;
  // Attached devices of the type (0: every type), in the system's order.
  virtual HResult EnumDevices(uint32_t devType, EnumDevicesCallback callback, void* context) = 0;
  virtual HResult CreateDevice(const Guid& instance, std::unique_ptr<Device>* out) = 0;

  // --- The management query ---
  // The property of every instance of the class, asked batch objects a
  // request with the time-out; false when any step fails.
  virtual bool QueryInstances(const char* nameSpace, const char* className, const char* property, uint32_t batch,
                              uint32_t timeoutMs, std::vector<std::string>* values) = 0;

  // --- Polled pads ---
  virtual uint32_t XInputGetState(uint32_t user, XInputState* state) = 0;
  virtual uint32_t XInputSetState(uint32_t user, const XInputVibration* vibration) = 0;

  // --- Keyboard and window services ---
  // The system's key state by virtual key; false when it cannot be read.
  virtual bool GetKeyboardState(uint8_t state[256]) = 0;
  // The state of a key as of the message taken last (bit 7 down, bit 0
  // toggled): the modifier keys as they were when it was posted, other
  // keys as they are now.
  uint8_t GetKeyState(uint32_t virtualKey);
  virtual LayoutHandle GetKeyboardLayout() = 0;
  virtual uint32_t MapVirtualKey(uint32_t code, uint32_t mapType, LayoutHandle layout) = 0;
  // Characters written (capacity at most), -1 for a dead key (its
  // character is written), 0 for none.
  virtual int32_t ToUnicode(uint32_t virtualKey, uint32_t scan, const uint8_t keyState[256], char16_t* buffer,
                            int32_t capacity, uint32_t flags, LayoutHandle layout) = 0;
  // The same as one or two 8-bit characters (Latin-1); 0 for none.
  virtual int32_t ToAscii(uint32_t virtualKey, uint32_t scan, const uint8_t keyState[256], uint16_t* out,
                          uint32_t flags, LayoutHandle layout) = 0;
  // The loaded layouts (at most max); their count.
  virtual int32_t GetKeyboardLayoutList(int32_t max, LayoutHandle* list) = 0;
  // A layout by its identifier text ("00000407"); 0 when it is unknown.
  virtual LayoutHandle LoadKeyboardLayout(const char* identifier, uint32_t flags) = 0;
  virtual bool UnloadKeyboardLayout(LayoutHandle layout) = 0;
  // The locale name of a language identifier (characters written, 0 when
  // unknown); the language of a locale name (0 when unknown).
  virtual int32_t LocaleNameOf(uint32_t language, char16_t* buffer, int32_t capacity) = 0;
  virtual uint32_t LanguageOfLocaleName(const char16_t* name) = 0;
  virtual uint32_t GetTickCount() = 0;
  virtual bool SwapMouseButtons() = 0;
  // False while another application has the input focus.
  virtual bool ApplicationHasFocus() = 0;

  // The system's delivery between two updates: devices gather their
  // events, the clock moves, messages are queued. The scripted back end
  // advances its clock by the elapsed time.
  virtual void Pump(float elapsedSeconds) = 0;
  // The next queued message for the application's window; false when none.
  bool TakeMessage(Message* out);

  // --- Set-up and inspection ---
  virtual void SetStateQuery(StateQuery query, void* context) = 0;
  // "none", "scripted" or "evdev".
  virtual const char* BackendName() const = 0;
  // Why the back end runs nothing (a refused script, a missing library);
  // empty when it runs.
  virtual std::string Error() const = 0;
  CallLog& Calls() { return calls_; }

 protected:
  // Queues a message with the modifiers down now.
  void Post(uint32_t message, uintptr_t wParam, intptr_t lParam);

  CallLog calls_;

 private:
  std::mutex messageLock_;
  std::deque<Message> messages_;
  uint16_t messageModifiers_ = 0;
  bool messageTaken_ = false;
};

// Makes a back end: "none" (also for an empty name), "scripted" (scriptPath
// names the script file) or "evdev". layout: the keyboard layout to start
// with as an identifier text ("00000407"; empty: US English). Null with the
// reason for an unknown back end or one that cannot exist here.
std::unique_ptr<Platform> CreatePlatform(const std::string& backend, const std::string& scriptPath,
                                         const std::string& layout, std::string* error);
// The scripted back end over a script text (tests).
std::unique_ptr<Platform> CreateScriptedPlatform(const std::string& scriptText, const std::string& layout);
// True when the evdev back end was built.
bool EvdevAvailable();

}  // namespace sinput
