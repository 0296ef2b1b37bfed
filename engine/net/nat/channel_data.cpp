/*
 * Converts between a datagram and a channel frame; Parse leaves data pointing into the caller's
 * bytes, so that buffer must outlive any use of it.
 */
#include "engine/net/nat/channel_data.h"

#include <cstring>

namespace oNet2::nat {

bool ChannelData::Parse(const uint8_t* bytes, uint32_t size) {
  *this = ChannelData();
  if (bytes == nullptr || size < 4) return false;
  const uint16_t number = static_cast<uint16_t>((bytes[0] << 8) | bytes[1]);
  if (number < kFirstChannel || number > kLastChannel) return false;
  const uint32_t n = (uint32_t(bytes[2]) << 8) | bytes[3];
  // size is at least 4 here, so the subtraction cannot wrap; bytes past n, such as padding, are
  // ignored.
  if (n > size - 4) return false;
  channel = number;
  data = bytes + 4;
  length = n;
  return true;
}

uint32_t ChannelData::Write(uint16_t channel, const uint8_t* data, uint32_t length, uint8_t* out, uint32_t capacity) {
  if (channel < kFirstChannel || channel > kLastChannel || length > 0xFFFFu || out == nullptr) return 0;
  // The length field keeps the unpadded size: 5 data bytes are written as 4 + 8 = 12.
  const uint32_t total = 4 + ((length + 3u) & ~3u);
  if (total > capacity) return 0;
  out[0] = static_cast<uint8_t>(channel >> 8);
  out[1] = static_cast<uint8_t>(channel);
  out[2] = static_cast<uint8_t>(length >> 8);
  out[3] = static_cast<uint8_t>(length);
  if (length > 0) std::memcpy(out + 4, data, length);
  std::memset(out + 4 + length, 0, total - 4 - length);
  return total;
}

}  // namespace oNet2::nat
