// Reads a text file one line at a time: the file is read in 4096-byte
// chunks, and the text after the last line returned waits for the next call.
// A line ends at the first "\n"; a "\r" just before it is dropped, so both
// "\r\n" and "\n" line ends are accepted. Zero bytes are kept as text.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class oFile;

class TextFileLineReader {
 public:
  static constexpr uint32_t kChunkSize = 4096;

  // Opens the file for reading; nothing is pending.
  explicit TextFileLineReader(const oStringA& path);
  ~TextFileLineReader();
  TextFileLineReader(const TextFileLineReader&) = delete;
  TextFileLineReader& operator=(const TextFileLineReader&) = delete;

  // True while there is a file and it is good.
  bool IsOpen() const;
  // The next line, without its line end. False when no line is left (a
  // missing or unreadable file gives false at once).
  bool ReadLine(oStringA& line);

 private:
  void ReleaseFile();

  oFile* file_ = nullptr;
  uint32_t ownsFile_ = 0;
  uint32_t pendingLength_ = 0;
  char pending_[kChunkSize];
};

// The line reader under its other name.
using TextLineReader = TextFileLineReader;
