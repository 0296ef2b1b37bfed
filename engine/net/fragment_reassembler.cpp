#include "engine/net/fragment_reassembler.h"

#include <zlib.h>

#include <algorithm>

#include "src/core/text/string.h"

namespace oNet2 {

uint16_t LetterChecksum(const uint8_t* bytes, uint32_t count) {
  // zlib inverts before and after; undoing both gives the plain table CRC.
  const uLong running = ~static_cast<uLong>(0x1337u) & 0xFFFFFFFFul;
  const uLong crc = crc32(running, bytes, static_cast<uInt>(count));
  return static_cast<uint16_t>(~crc & 0xFFFFu);
}

bool DeflateBytes(const uint8_t* bytes, uint32_t count, std::vector<uint8_t>& out) {
  uLongf size = compressBound(count);
  out.resize(size);
  if (compress2(out.data(), &size, bytes, count, Z_DEFAULT_COMPRESSION) != Z_OK) return false;
  out.resize(size);
  return true;
}

bool InflateBytes(const uint8_t* bytes, uint32_t count, uint32_t limit, std::vector<uint8_t>& out) {
  z_stream stream{};
  if (inflateInit(&stream) != Z_OK) return false;
  stream.next_in = const_cast<Bytef*>(bytes);
  stream.avail_in = count;
  out.clear();
  bool ok = true;
  for (;;) {
    uint8_t chunk[1024];
    stream.next_out = chunk;
    stream.avail_out = sizeof(chunk);
    const int result = inflate(&stream, Z_NO_FLUSH);
    if (result != Z_OK && result != Z_STREAM_END) {
      ok = false;
      break;
    }
    const uint32_t produced = static_cast<uint32_t>(sizeof(chunk) - stream.avail_out);
    if (out.size() + produced > limit) {
      ok = false;
      break;
    }
    out.insert(out.end(), chunk, chunk + produced);
    if (result == Z_STREAM_END) break;
    if (produced < sizeof(chunk) && stream.avail_in == 0) {
      ok = false;  // the data end before the stream does
      break;
    }
  }
  inflateEnd(&stream);
  return ok;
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
