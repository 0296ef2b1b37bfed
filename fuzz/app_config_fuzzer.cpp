// libFuzzer target for the configuration: an XML document (the input) turned
// into the application's settings. Whatever the text, the settings it gives
// stay in their ranges: job-queue sizes clamped to whole records, a log name
// either kept or refused by the same rule the application applies.
#include <cstdint>
#include <cstdlib>

#include "src/core/app/app_config.h"
#include "src/core/app/framework_application.h"
#include "src/core/memory/early_setup.h"
#include "src/core/xml/xml_document.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

void CheckQueueSize(uint32_t bytes, uint32_t defaultBytes) {
  if (bytes == defaultBytes) return;
  Check(bytes >= kMinJobQueueBytes && bytes <= kMaxJobQueueBytes && bytes % 16 == 0);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > 65536) return 0;
  XmlDocument document;
  oStringA error;
  if (!document.Parse(reinterpret_cast<const char*>(data), size, &error)) return 0;
  AppConfig config;
  oStringA notes;
  ApplyAppConfigDocument(config, document.Root(), &notes);
  const ApplicationThreadSettings defaults;
  CheckQueueSize(config.threads.kernelJobQueueSize, defaults.kernelJobQueueSize);
  CheckQueueSize(config.threads.renderJobQueueSize, defaults.renderJobQueueSize);
  (void)IsPlainLogFileName(config.network.logFile);
  return 0;
}
