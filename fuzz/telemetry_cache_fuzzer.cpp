// libFuzzer target for telemetry cache lines: every line of the input is
// parsed; a line that parses must write back to a line that parses to the
// same event.
//
// Built with -DENGINE_FUZZ=ON and clang (see fuzz/CMakeLists.txt):
//   ./telemetry_cache_fuzzer -max_total_time=30
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "engine/webservices/telemetry_queue.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  size_t at = 0;
  while (at < size) {
    const uint8_t* end = static_cast<const uint8_t*>(std::memchr(data + at, '\n', size - at));
    const size_t length = (end != nullptr ? static_cast<size_t>(end - data) : size) - at;
    oStringA line;
    line.AppendChars(reinterpret_cast<const char*>(data + at), static_cast<uint32_t>(length));
    oWeb::TelemetryEvent event;
    if (oWeb::TelemetryQueue::ParseCacheLine(line, event)) {
      oWeb::TelemetryEvent again;
      if (!oWeb::TelemetryQueue::ParseCacheLine(oWeb::TelemetryQueue::CacheLine(event), again) ||
          again.time != event.time || !(again.name == event.name) || !(again.data == event.data)) {
        abort();
      }
    }
    at += length + 1;
  }
  return 0;
}
