// Reports of the noise graph: document items it skipped, cycles it cut,
// curves it shortened and pass loops it capped. Every report goes to the
// graphics log; while a sink is installed on the calling thread (the graph
// whose document loads or whose passes run), it is handed the text too.
//
// Any thread; a sink serves the thread that installed it.
#pragma once

#include <string>

class NoiseReportSink {
 public:
  virtual void Report(const std::string& text) = 0;

 protected:
  ~NoiseReportSink() = default;
};

void NoiseReport(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Installs a sink for its scope (the previous one comes back afterwards).
class ScopedNoiseReportSink {
 public:
  explicit ScopedNoiseReportSink(NoiseReportSink* sink);
  ~ScopedNoiseReportSink();
  ScopedNoiseReportSink(const ScopedNoiseReportSink&) = delete;
  ScopedNoiseReportSink& operator=(const ScopedNoiseReportSink&) = delete;

 private:
  NoiseReportSink* previous_;
};
