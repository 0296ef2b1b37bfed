// RC4 keystream with a number of initial keystream bytes discarded
// (RC4-drop[n]); encryption and decryption are the same operation.
#pragma once

#include <cstdint>

#include "src/core/text/byte_buffer.h"
#include "src/core/text/string.h"

// A new buffer of the data's length holding data XOR the keystream of the
// key's characters after `drop` discarded bytes. An empty key has no
// keystream: the result is no buffer. No buffer either when the memory
// cannot be had.
oByteBuffer Rc4DropCrypt(const oByteBuffer& data, const oStringA& key, uint32_t drop);

// The same keystream XORed over `size` bytes in place. False (bytes
// untouched) for an empty key.
bool Rc4Apply(uint8_t* data, uint32_t size, const uint8_t* key, uint32_t keyLength, uint32_t drop);
