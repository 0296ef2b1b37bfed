// The application's debug-output sink: a ReportSink with ten links that
// writes every report it receives as one line of a file under "Logs/" and
// then hands the report to the framework's report handling.
//
// The application builds its one ReportStream (kApplicationDebugStreamName,
// kind kApplicationDebugStreamKind) and this sink; during start-up it sets the
// base name ("Logs/" joined with "debugOutput"), copies its date-stamp setting
// into the dated flag, opens the file and attaches the stream.
#pragma once

#include <cstdint>
#include <cstdio>

#include "src/core/diagnostics/report_stream.h"
#include "src/core/text/string.h"

constexpr const char* kApplicationDebugStreamName = "ApplicationDebugStream";
constexpr int32_t kApplicationDebugStreamKind = 3;
constexpr const char* kDebugOutputFolder = "Logs/";
constexpr const char* kDebugOutputName = "debugOutput";

// The framework's report handling: shows no dialogs; while
// InteractiveDebuggingFlag is 0 it writes the report's text as one line to
// the standard error stream (the process's debugger output), otherwise it
// leaves the report alone.
void HandleFrameworkReport(const ReportMessage& report);

class DebugOutputSink final : public ReportSink {
 public:
  // A dated file is closed and the next part opened once its line count
  // exceeds this.
  static constexpr uint32_t kLinesPerPart = 500000;

  DebugOutputSink();
  // Closes the file and releases the base name; the base destructor then
  // detaches every stream.
  ~DebugOutputSink() override;

  void SetBaseName(const oStringA& baseName) { baseName_ = baseName; }
  void SetDated(bool dated) { dated_ = dated ? 1 : 0; }

  // Opens base name + (when dated) the local time as ".%y%m%d%H%M" + the part
  // number as ".%02d.log" with mode "w+", closing a file already open. False
  // when the file could not be opened (the sink then writes nothing).
  bool Open();
  void Close();

  // Ignores a report already answered (response word set); otherwise
  // writes its text and a line feed to the open file, flushes it and counts
  // the line (a dated file rotates past the line limit), then hands the
  // report to the framework's report handling.
  void Receive(ReportMessage& report) override;

  bool IsOpen() const { return file_ != nullptr; }
  const oStringA& BaseName() const { return baseName_; }
  bool IsDated() const { return dated_ != 0; }
  uint32_t LineCount() const { return lineCount_; }
  uint32_t PartNumber() const { return partNumber_; }
  // The name the last Open used.
  const oStringA& FileName() const { return fileName_; }

  // Test hook: the line limit of a dated file (kLinesPerPart unless set).
  void SetLinesPerPartForTesting(uint32_t lines) { linesPerPart_ = lines; }

 private:
  FILE* file_ = nullptr;
  oStringA baseName_;
  uint8_t dated_ = 0;
  uint32_t lineCount_ = 0;
  uint32_t partNumber_ = 1;
  oStringA fileName_;
  uint32_t linesPerPart_ = kLinesPerPart;
};
