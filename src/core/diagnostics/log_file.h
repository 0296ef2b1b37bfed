// LogFile: the process log. Time-stamped text lines go to a file under the
// log folder; only the thread that opened the log writes the file, other
// threads' messages are queued and written by the owner once a frame
// (FlushQueued). A dated log is named with the date and time of its opening
// and a part number, and starts a new part after every 500000 lines.
//
// Every line is "{%H:%M:%S} " + text + "\r\n" in local time; a file starts
// with a header line "yy-mm-dd-HH:MM zone  (HH:MM GMT) - part N".
#pragma once

#include <cstdint>

#include "src/core/containers/array.h"
#include "src/core/file/file_system.h"
#include "src/core/platform/locks.h"
#include "src/core/text/string.h"

class oFile;

class LogFile {
 public:
  static constexpr uint32_t kRotationLines = 500000;
  static constexpr uint32_t kFileBufferBytes = 65536;
  // Open flags of a log file.
  static constexpr uint32_t kOpenFlags = kFileWrite;

  // The process log, created on the first call; null when it could not be
  // allocated.
  static LogFile* Instance();

  LogFile() = default;
  ~LogFile();
  LogFile(const LogFile&) = delete;
  LogFile& operator=(const LogFile&) = delete;

  // Stores the settings and the calling thread's job-thread mask as the
  // owner; with a base name, opens the first file.
  void Open(const oStringA& baseName, bool dated, uint32_t logToDebugger, uint32_t level);
  // On the owner thread: writes the line at once (when a file is open and
  // level does not exceed the log's level). On any other thread: queues the
  // message unless its level is too high.
  void Write(uint32_t level, const oStringA& message);
  // Writes every queued message (on the owner thread) and empties the queue.
  void FlushQueued();
  // Starts the next file (the next part of a dated log); replaces an
  // existing file of that name.
  void OpenNextFile();
  // Closes and frees the file.
  void Close();

  uint32_t Level() const { return level_; }
  uint32_t LogToDebugger() const { return logToDebugger_; }
  const oStringA& BaseName() const { return baseName_; }
  const oStringA& FileName() const { return fileName_; }
  uint32_t LineCount() const { return lineCount_; }
  uint32_t PartNumber() const { return partNumber_; }
  bool IsDated() const { return dated_; }
  uint32_t OwnerMask() const { return ownerMask_; }
  // True on the thread that opened the log.
  bool IsOwnerThread() const;
  bool HasFile() const { return file_ != nullptr; }
  // Messages waiting for FlushQueued.
  uint32_t QueuedCount();

  // Test hook: the line count after which a dated log moves to its next
  // part (kRotationLines unless changed).
  void SetRotationLinesForTesting(uint32_t lines) { rotationLines_ = lines; }

  // The file names of a log opened at a time given as seconds since
  // 1970-01-01 UTC: base + ".yymmddHHMM.NN.log" when dated, else base +
  // ".log".
  static oStringA MakeFileName(const oStringA& baseName, bool dated, int64_t unixSeconds, uint32_t partNumber);
  // The header line of a part opened at that time.
  static oStringA MakeHeader(int64_t unixSeconds, uint32_t partNumber);

 private:
  // Writes one stamped line to the open file (owner thread).
  void WriteLine(const oStringA& message);

  oFile* file_ = nullptr;
  uint32_t level_ = 0;
  uint32_t logToDebugger_ = 0;
  oStringA baseName_;
  oStringA fileName_;
  uint32_t lineCount_ = 0;
  uint32_t partNumber_ = 0;
  bool dated_ = false;
  oArray<oStringA> queue_;
  uint32_t ownerMask_ = 0;
  int32_t ownerSerial_ = -1;
  oCriticalSection lock_;
  uint32_t rotationLines_ = kRotationLines;
};
