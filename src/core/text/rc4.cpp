/*
 * Generates an RC4 keystream and XORs it over data. Rc4Apply works in place; Rc4DropCrypt copies
 * its input to a new buffer first, leaving the source unchanged. The cipher state is local to a
 * call, so a message split over two calls would restart the keystream.
 */
#include "src/core/text/rc4.h"

bool Rc4Apply(uint8_t* data, uint32_t size, const uint8_t* key, uint32_t keyLength, uint32_t drop) {
  if (keyLength == 0 || key == nullptr) return false;

  // Key schedule.
  uint8_t s[256];
  for (uint32_t k = 0; k < 256; ++k) s[k] = static_cast<uint8_t>(k);
  uint8_t j = 0;
  for (uint32_t k = 0; k < 256; ++k) {
    // A short key repeats: with 5 key bytes, k = 7 uses key[2].
    j = static_cast<uint8_t>(j + s[k] + key[k % keyLength]);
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

  for (uint32_t n = 0; n < size; ++n) {
    i = static_cast<uint8_t>(i + 1);
    j = static_cast<uint8_t>(j + s[i]);
    const uint8_t t = s[i];
    s[i] = s[j];
    s[j] = t;
    // The cast wraps the index sum modulo 256, so 200 + 100 selects s[44] instead of running past
    // the table.
    data[n] = static_cast<uint8_t>(data[n] ^ s[static_cast<uint8_t>(s[i] + s[j])]);
  }
  return true;
}

oByteBuffer Rc4DropCrypt(const oByteBuffer& data, const oStringA& key, uint32_t drop) {
  const uint32_t keyLength = static_cast<uint32_t>(key.Length());
  if (keyLength == 0) return oByteBuffer();
  oByteBuffer output = oByteBuffer::FromString(oStringA());
  const uint32_t size = data.Size();
  if (output.IsNull() || (size != 0 && !output.Bytes()->Resize(size, 0))) return oByteBuffer();
  uint8_t* out = output.Bytes()->Data();
  for (uint32_t n = 0; n < size; ++n) out[n] = data.Data()[n];
  Rc4Apply(out, size, reinterpret_cast<const uint8_t*>(key.Text()), keyLength, drop);
  return output;
}
