// Hexadecimal encoders and decoders between text and shared byte buffers.
#pragma once

#include "src/core/text/byte_buffer.h"
#include "src/core/text/string.h"

// A new buffer of length / 2 bytes, high digit first; 0-9, A-F and a-f are
// digits, any other character counts as 0; a trailing odd character is
// ignored.
oByteBuffer HexToBytes(const oStringA& text);

// Makes the buffer unshared, then: false for an odd length (bytes
// unchanged); otherwise sizes it to length / 2 and decodes pair by pair,
// false at the first pair holding a non-digit (the bytes before it are
// stored), true when all pairs decoded.
bool HexDecodeBytes(const oStringA& text, oByteBuffer& buffer);

// HexToBytes, then a string of the decoded bytes up to the first zero byte.
oStringA HexDecodeToString(const oStringA& text);

// Two upper-case digits per byte, high nibble first.
oStringA BytesToHex(const oByteBuffer& buffer);

// BytesToHex of the string's characters.
oStringA HexEncodeString(const oStringA& text);
