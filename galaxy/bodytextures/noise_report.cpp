#include "galaxy/bodytextures/noise_report.h"

#include <cstdarg>
#include <cstdio>

#include "src/core/o3d/o3d_log.h"

namespace {

thread_local NoiseReportSink* tSink = nullptr;

}  // namespace

void NoiseReport(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  o3dLog("%s\n", text);
  if (tSink != nullptr) tSink->Report(text);
}

ScopedNoiseReportSink::ScopedNoiseReportSink(NoiseReportSink* sink) : previous_(tSink) { tSink = sink; }

ScopedNoiseReportSink::~ScopedNoiseReportSink() { tSink = previous_; }
