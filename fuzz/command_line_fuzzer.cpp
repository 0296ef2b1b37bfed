// libFuzzer target for the command line: splitting at blanks into at most
// 128 arguments in a 2048-byte buffer, switch look-ups in any case, and the
// thread switches the application reads from it.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "src/core/app/command_line.h"
#include "src/core/jobs/application_jobs.h"
#include "src/core/memory/early_setup.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 16384) return 0;
  const std::string text(reinterpret_cast<const char*>(data), size);  // stops at the first zero byte
  CommandLine::Parse(text.c_str());
  const uint32_t count = CommandLine::Count();
  Check(count <= CommandLine::kMaxArguments);
  Check(CommandLine::BufferBytesUsed() <= CommandLine::kBufferBytes);
  for (uint32_t i = 0; i < count; ++i) {
    const char* argument = CommandLine::Get(i);
    Check(argument != nullptr);
    Check(std::strchr(argument, ' ') == nullptr);
    Check(CommandLine::Find(argument, 0) <= i);
  }
  Check(CommandLine::Get(count) == nullptr || count == CommandLine::kMaxArguments);
  for (const char* name : {"-noninteractive", "-NoPerfOpt", "-LimitWorkers", "-MultipleClients"}) {
    Check(CommandLine::Find(name, 0) <= count);
  }
  const ApplicationThreadSwitches switches = FindThreadSwitches(CommandLine::Arguments(), static_cast<int32_t>(count));
  (void)switches;
  return 0;
}
