#include "engine/webservices/web_log.h"

#include <atomic>

#include "src/core/diagnostics/log_file.h"

namespace oWeb {

namespace {
std::atomic<IWebLogSink*> g_sink{nullptr};
}  // namespace

void SetWebLogSink(IWebLogSink* sink) { g_sink.store(sink, std::memory_order_release); }

bool WebLogEnabled(uint32_t level) {
  if (level == 0 || g_sink.load(std::memory_order_acquire) != nullptr) return true;
  LogFile* log = LogFile::Instance();
  return log != nullptr && log->Level() >= level;
}

void WebLog(uint32_t level, const oStringA& text) {
  if (IWebLogSink* sink = g_sink.load(std::memory_order_acquire)) sink->Line(level, text);
  if (LogFile* log = LogFile::Instance()) log->Write(level, text);
}

}  // namespace oWeb
