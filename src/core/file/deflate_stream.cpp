#include "src/core/file/deflate_stream.h"

#include <cstdio>
#include <cstring>

#include "src/core/file/file_notes.h"
#include "src/core/file/zlib_support.h"
#include "src/core/memory/allocator.h"

namespace {

constexpr uint32_t kDeflateStep = 1024;

z_stream* NewZStream() {
  z_stream* s = static_cast<z_stream*>(EngineHeapAlloc(16, sizeof(z_stream), 0));
  if (s == nullptr) return nullptr;
  std::memset(s, 0, sizeof *s);
  ZlibUseEngineAllocator(*s);
  return s;
}

}  // namespace

DeflateStream::DeflateStream(bool swapBytes, bool memoryBacked, oStream* sink, uint32_t inputLimit, int level)
    : oStream(swapBytes, memoryBacked), sink_(sink), inputLimit_(inputLimit), level_(level) {}

DeflateStream::~DeflateStream() {
  if (deflater_ != nullptr) {
    deflateEnd(deflater_);
    EngineHeapFree(deflater_);
  }
  EndInflate();
}

void DeflateStream::RecordFailure(const char* what, int code) {
  failed_ = true;
  if (noted_) return;
  noted_ = true;
  char text[128];
  std::snprintf(text, sizeof text, "DeflateStream: %s failed with zlib error %d", what, code);
  FileNote(text);
}

uint64_t DeflateStream::Write(const void* data, uint64_t count) {
  if (deflater_ == nullptr) {
    deflater_ = NewZStream();
    if (deflater_ == nullptr) return 0;
    const int r = deflateInit2(deflater_, level_, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    if (r != Z_OK) {
      EngineHeapFree(deflater_);
      deflater_ = nullptr;
      RecordFailure("deflateInit2", r);
      return 0;
    }
  }
  const uint8_t* in = static_cast<const uint8_t*>(data);
  uint64_t left = count;
  uint8_t out[kDeflateStep];
  while (left > 0) {
    const uInt piece = static_cast<uInt>(left < 0x40000000u ? left : 0x40000000u);
    deflater_->next_in = const_cast<Bytef*>(in);
    deflater_->avail_in = piece;
    while (deflater_->avail_in > 0) {
      deflater_->next_out = out;
      deflater_->avail_out = sizeof out;
      const int r = deflate(deflater_, Z_NO_FLUSH);
      if (r != Z_OK && r != Z_BUF_ERROR) {
        RecordFailure("deflate", r);
        return count - left;
      }
      const uint32_t made = static_cast<uint32_t>(sizeof out - deflater_->avail_out);
      if (made != 0 && sink_ != nullptr) sink_->Write(out, made);
    }
    in += piece;
    left -= piece;
  }
  return count;
}

void DeflateStream::Finish() {
  if (deflater_ != nullptr) {
    uint8_t out[kDeflateStep];
    deflater_->next_in = nullptr;
    deflater_->avail_in = 0;
    for (;;) {
      deflater_->next_out = out;
      deflater_->avail_out = sizeof out;
      const int r = deflate(deflater_, Z_FINISH);
      const uint32_t made = static_cast<uint32_t>(sizeof out - deflater_->avail_out);
      if (made != 0 && sink_ != nullptr) sink_->Write(out, made);
      if (r == Z_STREAM_END) break;
      if (r != Z_OK && r != Z_BUF_ERROR) {
        RecordFailure("deflate finish", r);
        break;
      }
    }
    totalIn_ = static_cast<uint32_t>(deflater_->total_in);
    totalOut_ = static_cast<uint32_t>(deflater_->total_out);
    deflateEnd(deflater_);
    EngineHeapFree(deflater_);
    deflater_ = nullptr;
  }
  if (sink_ != nullptr) sink_->Flush();
}

void DeflateStream::EndInflate() {
  if (inflater_ == nullptr) return;
  inflateEnd(inflater_);
  EngineHeapFree(inflater_);
  inflater_ = nullptr;
}

uint64_t DeflateStream::Read(void* buffer, uint64_t count) {
  uint8_t* out = static_cast<uint8_t*>(buffer);
  uint64_t produced = 0;
  for (;;) {
    if (produced >= count) return count;
    bool sinkDry = false;
    if (inputCount_ == 0) {
      uint32_t want = kInputBufferBytes;
      if (inputLimit_ != kNoLimit && inputLimit_ < want) want = inputLimit_;
      const uint64_t got = (want == 0 || sink_ == nullptr) ? 0 : sink_->Read(input_, want);
      if (inputLimit_ != kNoLimit) inputLimit_ -= static_cast<uint32_t>(got);
      inputStart_ = 0;
      inputCount_ = static_cast<uint32_t>(got);
      sinkDry = got == 0;
    }
    if (inflater_ == nullptr) {
      // No input, no new stream: a finished stream stays at its end.
      if (sinkDry) return produced;
      inflater_ = NewZStream();
      if (inflater_ == nullptr) return produced;
      const int r = inflateInit2(inflater_, -15);
      if (r != Z_OK) {
        EngineHeapFree(inflater_);
        inflater_ = nullptr;
        RecordFailure("inflateInit2", r);
        return produced;
      }
    }
    const uint64_t room = count - produced;
    inflater_->next_in = input_ + inputStart_;
    inflater_->avail_in = inputCount_;
    inflater_->next_out = out + produced;
    inflater_->avail_out = static_cast<uInt>(room < 0x40000000u ? room : 0x40000000u);
    const uInt outBefore = inflater_->avail_out;
    const int r = inflate(inflater_, Z_SYNC_FLUSH);
    const uint32_t used = inputCount_ - inflater_->avail_in;
    inputStart_ += used;
    inputCount_ -= used;
    const uint32_t made = outBefore - inflater_->avail_out;
    produced += made;
    if (r == Z_STREAM_END) {
      EndInflate();
      return produced;
    }
    // The sink ended before the compressed stream did: what the inflater
    // held is out, nothing more can come.
    if (sinkDry && (r == Z_BUF_ERROR || made == 0)) return produced;
    if (r != Z_OK) {
      RecordFailure("inflate", r);
      EndInflate();
      return produced;
    }
  }
}

bool DeflateStream::AtEnd() {
  if (inflater_ != nullptr || inputCount_ != 0) return false;
  return inputLimit_ == 0 || sink_ == nullptr || sink_->AtEnd();
}
