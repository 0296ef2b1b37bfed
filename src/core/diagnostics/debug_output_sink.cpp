#include "src/core/diagnostics/debug_output_sink.h"

#include "src/core/diagnostics/interactive_debugging.h"
#include "src/core/platform/time.h"

void HandleFrameworkReport(const ReportMessage& report) {
  if (InteractiveDebuggingFlag != 0) return;
  std::fprintf(stderr, "%s\n", report.text.Text());
  std::fflush(stderr);
}

DebugOutputSink::DebugOutputSink() : ReportSink(kInlineLinkCount) {}

DebugOutputSink::~DebugOutputSink() {
  Close();
  baseName_ = oStringA();
}

void DebugOutputSink::Close() {
  if (file_ != nullptr) std::fclose(file_);
  file_ = nullptr;
}

bool DebugOutputSink::Open() {
  Close();
  oStringA name(baseName_);
  if (dated_ != 0) {
    const oDateTime now = oDateTime::FromTime(oTime(false), oDateTime::kLocal);
    name.Append(oStringA::FromFormat(".%02d%02d%02d%02d%02d", static_cast<int>(now.year % 100), now.month + 1, now.day,
                                     now.hour, now.minute));
  }
  name.Append(oStringA::FromFormat(".%02d.log", static_cast<int>(partNumber_)));
  fileName_ = name;
  file_ = std::fopen(name.Text(), "w+");
  return file_ != nullptr;
}

void DebugOutputSink::Receive(ReportMessage& report) {
  if (report.response != 0) return;
  if (file_ != nullptr) {
    std::fprintf(file_, "%s\n", report.text.Text());
    std::fflush(file_);
    ++lineCount_;
    if (lineCount_ > linesPerPart_ && dated_ != 0) {
      Close();
      ++partNumber_;
      lineCount_ = 0;
      Open();
    }
  }
  HandleFrameworkReport(report);
}
