// FragmentReassembler: joins the received parts of one fragmented letter
// (key = checksum << 16 | serial) and, once every part is in, checks the
// checksum (after inflating compressed data) and hands the rebuilt letter to
// its letter class.
//
// Owned by the machine that sent the parts; game thread only. Parts come
// from the wire: the part index is 8 bits, the stored bits of one letter and
// the inflated bytes are capped (the cap is given by the machine: 256 x its
// datagram capacity), and a letter past the cap is refused with a log line.
#pragma once

#include <cstdint>
#include <vector>

#include "src/core/serialisation/bit_stream.h"

namespace oNet2 {

class LetterReader;
class Machine;

// The 16-bit letter checksum: the table CRC-32 (reflected 0xEDB88320, no
// inversion) started at 0x1337, low 16 bits.
uint16_t LetterChecksum(const uint8_t* bytes, uint32_t count);

class FragmentReassembler {
 public:
  enum AddResult : uint32_t { kWaiting = 0, kComplete = 1, kTooLarge = 2 };

  FragmentReassembler(uint32_t key, bool reliable, bool compressed, uint32_t capBits)
      : key_(key), reliable_(reliable), compressed_(compressed), capBits_(capBits) {}

  // Stores a part (a repeated index changes nothing). kComplete once every
  // part up to the last is in; kTooLarge when the stored bits pass the cap.
  AddResult AddPart(uint32_t index, bool last, const oBitField& bits);
  // Concatenates the parts and inflates them when compressed. False when a
  // part is missing, inflation fails or passes the cap (with `error` set).
  bool Rebuild(oBitField& letter, oStringA& error, uint32_t& inflatedBytes) const;
  // The bits stored so far.
  uint32_t StoredBits() const { return storedBits_; }

  uint32_t Key() const { return key_; }
  bool Reliable() const { return reliable_; }
  bool Compressed() const { return compressed_; }
  uint32_t Received() const { return received_; }
  uint32_t Expected() const { return expected_; }
  uint32_t Age() const { return age_; }
  void Grow() { ++age_; }

 private:
  uint32_t key_;
  bool reliable_;
  bool compressed_;
  uint32_t capBits_;
  std::vector<oBitField> parts_;
  std::vector<bool> present_;
  uint32_t received_ = 0;
  uint32_t expected_ = 0;  // 0 until the last part is seen
  uint32_t storedBits_ = 0;
  uint32_t age_ = 0;
};

// Compresses bytes through a DeflateStream (raw deflate) at zlib's default
// level; false on failure.
bool DeflateBytes(const uint8_t* bytes, uint32_t count, std::vector<uint8_t>& out);
// Inflates through a DeflateStream at most `limit` bytes, reading 1024 bytes
// at a time; false when the data are broken, end before the compressed
// stream does, or would pass the limit.
bool InflateBytes(const uint8_t* bytes, uint32_t count, uint32_t limit, std::vector<uint8_t>& out);

}  // namespace oNet2
