// FailureSink: where the commander load reports why it failed, as
// query-shaped texts ("type=missingdata") under a 32-bit event code. The
// caller supplies it; a null sink means failures are not reported.
//
// Game thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class FailureSink {
 public:
  // Failures of the commander document and its save blob.
  static constexpr uint32_t kSaveEventCode = 0x2712F3EC;
  // Failures of the commander request itself ("type=inactive",
  // "type=connectionlost", "type=http&code=" and the status).
  static constexpr uint32_t kRequestEventCode = 0x71DD8F24;

  virtual void Report(uint32_t code, const char* text) = 0;
  virtual void ReportString(uint32_t code, const oStringA& text) = 0;

  // Reports through a sink that may be null.
  static void Send(FailureSink* sink, uint32_t code, const char* text) {
    if (sink != nullptr) sink->Report(code, text);
  }
  static void SendString(FailureSink* sink, uint32_t code, const oStringA& text) {
    if (sink != nullptr) sink->ReportString(code, text);
  }

 protected:
  ~FailureSink() = default;
};
