// DeflateStream: a byte stream that compresses what is written to it into a
// sink stream (raw deflate, level 9 unless the constructor is given another)
// and inflates what is read from it out of the same sink. The two flag bytes of oStream are given to the
// constructor. One thread at a time; the sink must outlive the stream.
//
// Corrupt compressed input ends a read with the bytes produced so far; the
// failure is kept (Failed) and noted once.
#pragma once

#include <cstdint>

#include "src/core/file/stream.h"

struct z_stream_s;

class DeflateStream : public oStream {
 public:
  static constexpr uint32_t kNoLimit = 0xFFFFFFFFu;
  static constexpr uint32_t kInputBufferBytes = 4096;

  static constexpr int kDefaultLevel = 9;

  // inputLimit: bytes that reads may still take from the sink (kNoLimit: any).
  // level: the zlib compression level of writes (-1: zlib's default).
  DeflateStream(bool swapBytes, bool memoryBacked, oStream* sink, uint32_t inputLimit, int level = kDefaultLevel);
  ~DeflateStream() override;

  // Compresses the data into the sink; answers count (0 when the compressor
  // could not be created).
  uint64_t Write(const void* data, uint64_t count) override;
  // Inflates up to count bytes; at the end of a compressed stream answers the
  // bytes produced, and the next read that finds input starts a new stream.
  // Output the inflater still holds is given out even when the sink is dry.
  uint64_t Read(void* buffer, uint64_t count) override;
  // True when no inflate is in progress, no read input is held, and the sink
  // is at its end or the input limit is 0.
  bool AtEnd() override;
  // Completes the compressed stream into the sink and flushes the sink.
  void Flush() override { Finish(); }
  void Finish();

  bool Failed() const { return failed_; }
  uint32_t TotalIn() const { return totalIn_; }
  uint32_t TotalOut() const { return totalOut_; }
  uint32_t InputLimit() const { return inputLimit_; }

 private:
  void EndInflate();
  void RecordFailure(const char* what, int code);

  oStream* sink_;
  z_stream_s* deflater_ = nullptr;
  z_stream_s* inflater_ = nullptr;
  uint8_t input_[kInputBufferBytes];
  uint32_t inputStart_ = 0;
  uint32_t inputCount_ = 0;
  uint32_t inputLimit_;
  int level_;
  uint32_t totalIn_ = 0;
  uint32_t totalOut_ = 0;
  bool failed_ = false;
  bool noted_ = false;
};
