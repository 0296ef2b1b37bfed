/*
 * Creates a virtual keyboard through the kernel's uinput, sends one key press and expects it as a
 * single record from the evdev back end's system keyboard.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/input/sinput_platform.h"

#if SINPUT_HAVE_EVDEV
#include <libevdev/libevdev-uinput.h>
#include <libevdev/libevdev.h>
#endif

namespace sinput {
namespace {

#if SINPUT_HAVE_EVDEV
// A keyboard made through uinput is found, read and aggregated into the
// system keyboard. Needs a writable /dev/uinput (absent in containers).
TEST(EvdevUinput, AVirtualKeyboardIsReadThroughTheSystemKeyboard) {
  // Only a probe for access, closed at once; without it the test is skipped, not failed.
  const int fd = open("/dev/uinput", O_RDWR | O_CLOEXEC);
  if (fd < 0) GTEST_SKIP() << "/dev/uinput is not writable here (" << std::strerror(errno) << ")";
  close(fd);
  libevdev* dev = libevdev_new();
  libevdev_set_name(dev, "sinput test keyboard");
  libevdev_enable_event_type(dev, EV_KEY);
  // A uinput device can send only the codes enabled here; 17 is W, pressed below.
  for (unsigned code : {30u, 57u, 17u}) libevdev_enable_event_code(dev, EV_KEY, code, nullptr);
  libevdev_uinput* uinput = nullptr;
  ASSERT_EQ(libevdev_uinput_create_from_device(dev, LIBEVDEV_UINPUT_OPEN_MANAGED, &uinput), 0);
  // Leaves time for the new device node to appear before the platform looks for keyboards.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  std::string error;
  auto platform = CreatePlatform("evdev", "", "", &error);
  ASSERT_NE(platform, nullptr) << error;
  ASSERT_EQ(platform->CreateDirectInput(), kOk);
  std::unique_ptr<Device> keyboard;
  ASSERT_EQ(platform->CreateDevice(kGuidSysKeyboard, &keyboard), kOk);
  ASSERT_EQ(keyboard->SetDataFormat(DataFormat::kKeyboard), kOk);
  ASSERT_EQ(keyboard->SetBufferSize(64), kOk);
  ASSERT_EQ(keyboard->Acquire(), kOk);
  libevdev_uinput_write_event(uinput, EV_KEY, 17, 1);
  // The report marks the end of the event group; readers get the key press with it.
  libevdev_uinput_write_event(uinput, EV_SYN, SYN_REPORT, 0);
  DeviceObjectData records[64];
  uint32_t count = 0;
  // Real events arrive in their own time, so this polls for about two seconds at most.
  for (int i = 0; i < 200 && count == 0; ++i) {
    platform->Pump(0.01f);
    count = 64;
    keyboard->GetDeviceData(records, &count);
    if (count == 0) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(count, 1u);
  EXPECT_EQ(records[0].offset, 0x11u);
  EXPECT_EQ(records[0].data, 0x80u);
  // The readers go first, then the virtual device they read from.
  keyboard.reset();
  platform.reset();
  libevdev_uinput_destroy(uinput);
  libevdev_free(dev);
}
#endif

}  // namespace
}  // namespace sinput
