// ChannelData: the TURN relay's short framing of application data on a
// bound channel (a 16-bit channel number 0x4000-0x7FFF, a 16-bit length,
// the data, padding to 4 bytes). Parse checks the channel range and that
// the length fits the datagram; Write refuses data that would not fit.
//
// Plain functions; any thread.
#pragma once

#include <cstdint>

namespace oNet2::nat {

constexpr uint16_t kFirstChannel = 0x4000;
constexpr uint16_t kLastChannel = 0x7FFF;

struct ChannelData {
  uint16_t channel = 0;
  const uint8_t* data = nullptr;
  uint32_t length = 0;

  // True when the datagram starts with a channel number (first two bits
  // 01) and its length fits.
  bool Parse(const uint8_t* bytes, uint32_t size);
  // Writes the frame into out (capacity bytes); the bytes written, 0 when it
  // does not fit or the channel is out of range.
  static uint32_t Write(uint16_t channel, const uint8_t* data, uint32_t length, uint8_t* out, uint32_t capacity);
};

}  // namespace oNet2::nat
