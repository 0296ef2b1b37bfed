#include "engine/net/fragment_reassembler.h"

#include <zlib.h>

#include <algorithm>

#include "src/core/file/deflate_stream.h"
#include "src/core/file/memory_stream.h"
#include "src/core/text/string.h"

namespace oNet2 {

uint16_t LetterChecksum(const uint8_t* bytes, uint32_t count) {
  // zlib inverts before and after; undoing both gives the plain table CRC.
  const uLong running = ~static_cast<uLong>(0x1337u) & 0xFFFFFFFFul;
  const uLong crc = crc32(running, bytes, static_cast<uInt>(count));
  return static_cast<uint16_t>(~crc & 0xFFFFu);
}

bool DeflateBytes(const uint8_t* bytes, uint32_t count, std::vector<uint8_t>& out) {
  oMemoryStream sink;
  DeflateStream deflater(false, true, &sink, DeflateStream::kNoLimit, Z_DEFAULT_COMPRESSION);
  if (count != 0 && deflater.Write(bytes, count) != count) return false;
  deflater.Finish();
  if (deflater.Failed()) return false;
  out.assign(sink.Data(), sink.Data() + sink.Size());
  return true;
}

bool InflateBytes(const uint8_t* bytes, uint32_t count, uint32_t limit, std::vector<uint8_t>& out) {
  oMemoryStream source(const_cast<uint8_t*>(bytes), count, count);
  DeflateStream inflater(false, true, &source, count);
  out.clear();
  for (;;) {
    uint8_t chunk[1024];
    const uint64_t got = inflater.Read(chunk, sizeof chunk);
    if (out.size() + got > limit) return false;
    out.insert(out.end(), chunk, chunk + got);
    if (got < sizeof chunk) break;
  }
  // A failed inflate, or data that end before the compressed stream does.
  return !inflater.Failed() && inflater.AtEnd();
}

FragmentReassembler::AddResult FragmentReassembler::AddPart(uint32_t index, bool last, const oBitField& bits) {
  if (index >= parts_.size()) {
    parts_.resize(index + 1);
    present_.resize(index + 1, false);
  }
  if (!present_[index]) {
    if (storedBits_ + bits.Count() > capBits_ || storedBits_ + bits.Count() < storedBits_) return kTooLarge;
    parts_[index] = bits;
    present_[index] = true;
    storedBits_ += bits.Count();
    ++received_;
    age_ = 0;
  }
  if (last) expected_ = index + 1;
  return expected_ != 0 && received_ == expected_ ? kComplete : kWaiting;
}

bool FragmentReassembler::Rebuild(oBitField& letter, oStringA& error, uint32_t& inflatedBytes) const {
  uint32_t total = 0;
  for (uint32_t i = 0; i < expected_; ++i) {
    if (i >= present_.size() || !present_[i]) {
      error = "missing part";
      return false;
    }
    total += parts_[i].Count();
  }
  oBitField joined;
  if (!joined.Resize(total)) {
    error = "out of memory";
    return false;
  }
  uint32_t at = 0;
  for (uint32_t i = 0; i < expected_; ++i) {
    const oBitField& part = parts_[i];
    for (uint32_t done = 0; done < part.Count(); done += 32) {
      const uint32_t n = std::min<uint32_t>(32, part.Count() - done);
      BitWriter::WriteBits(joined.Words(), at + done, BitReader::ReadBits(part.Words(), done, n), n);
    }
    at += part.Count();
  }
  inflatedBytes = 0;
  if (!compressed_) {
    letter = joined;
    return true;
  }
  std::vector<uint8_t> inflated;
  if (!InflateBytes(reinterpret_cast<const uint8_t*>(joined.Words()), (total + 7) / 8, capBits_ / 8, inflated)) {
    error = "inflation failed or passed the size cap";
    return false;
  }
  inflatedBytes = static_cast<uint32_t>(inflated.size());
  if (!letter.Resize(inflatedBytes * 8)) {
    error = "out of memory";
    return false;
  }
  if (inflatedBytes != 0) {
    uint32_t* words = letter.Words();
    for (uint32_t i = 0; i < inflatedBytes; ++i) {
      BitWriter::WriteBits(words, i * 8, inflated[i], 8);
    }
  }
  return true;
}

}  // namespace oNet2
