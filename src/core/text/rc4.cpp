#include "src/core/text/rc4.h"

oByteBuffer Rc4DropCrypt(const oByteBuffer& data, const oStringA& key, uint32_t drop) {
  const uint32_t keyLength = static_cast<uint32_t>(key.Length());
  if (keyLength == 0) return oByteBuffer();
  const uint8_t* keyBytes = reinterpret_cast<const uint8_t*>(key.Text());

  // Key schedule.
  uint8_t s[256];
  for (uint32_t k = 0; k < 256; ++k) s[k] = static_cast<uint8_t>(k);
  uint8_t j = 0;
  for (uint32_t k = 0; k < 256; ++k) {
    j = static_cast<uint8_t>(j + s[k] + keyBytes[k % keyLength]);
    const uint8_t t = s[k];
    s[k] = s[j];
    s[j] = t;
  }

  // Discard the first `drop` keystream bytes.
  uint8_t i = 0;
  j = 0;
  for (uint32_t n = 0; n < drop; ++n) {
    i = static_cast<uint8_t>(i + 1);
    j = static_cast<uint8_t>(j + s[i]);
    const uint8_t t = s[i];
    s[i] = s[j];
    s[j] = t;
  }

  oByteBuffer output = oByteBuffer::FromString(oStringA());
  const uint32_t size = data.Size();
  if (output.IsNull() || (size != 0 && !output.Bytes()->Resize(size, 0))) return oByteBuffer();
  const uint8_t* in = data.Data();
  uint8_t* out = output.Bytes()->Data();
  for (uint32_t n = 0; n < size; ++n) {
    i = static_cast<uint8_t>(i + 1);
    j = static_cast<uint8_t>(j + s[i]);
    const uint8_t t = s[i];
    s[i] = s[j];
    s[j] = t;
    out[n] = static_cast<uint8_t>(in[n] ^ s[static_cast<uint8_t>(s[i] + s[j])]);
  }
  return output;
}
