// WebLog: the web services' log lines. They go to the process log and, when
// one is set, to a sink (tests read it). Secrets are never passed here.
//
// Any thread; the sink is set before use and outlives it.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

namespace oWeb {

class IWebLogSink {
 public:
  virtual void Line(uint32_t level, const oStringA& text) = 0;

 protected:
  ~IWebLogSink() = default;
};

void WebLog(uint32_t level, const oStringA& text);
// True when a line of that level would be written anywhere.
bool WebLogEnabled(uint32_t level);
void SetWebLogSink(IWebLogSink* sink);

}  // namespace oWeb
