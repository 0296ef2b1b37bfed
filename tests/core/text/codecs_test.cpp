/*
 * Checks the byte codecs against fixed vectors: CRC-32, SHA-1, lenient and strict hexadecimal, and
 * RC4 with a dropped keystream prefix. Two helpers turn byte vectors into oByteBuffer and back, so
 * inputs may hold zero bytes and results are compared whole. The CRC test builds the shared table
 * before its first update. The SHA-1 and RC4 tests also compare two routes to the same result,
 * such as streamed against one-shot hashing.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "src/core/text/byte_buffer.h"
#include "src/core/text/checksum.h"
#include "src/core/text/digest.h"
#include "src/core/text/hex.h"
#include "src/core/text/rc4.h"
#include "src/core/text/string.h"

namespace {

// The bytes travel through a string because FromString copies by length: SetLength makes the room
// first, then memcpy fills it, so zero bytes survive. An empty vector leaves the string null,
// which still gives a non-null buffer of size 0.
oByteBuffer BufferOf(const std::vector<uint8_t>& bytes) {
  oStringA text;
  if (!bytes.empty() && text.SetLength(static_cast<uint32_t>(bytes.size()))) {
    std::memcpy(text.Data(), bytes.data(), bytes.size());
  }
  return oByteBuffer::FromString(text);
}

// The size sets the end of the range, so zero bytes are kept and a buffer of size 0 gives an empty
// vector.
std::vector<uint8_t> BytesOf(const oByteBuffer& buffer) {
  return std::vector<uint8_t>(buffer.Data(), buffer.Data() + buffer.Size());
}

// --- CRC-32 -------------------------------------------------------------------

TEST(Crc32, CheckValueAndRunningValue) {
  Crc32InitTable();
  // Entry 0 of such a table is 0 for any polynomial, so it would prove nothing; entries 1 and 255
  // depend on the polynomial and the bit order.
  EXPECT_EQ(Crc32Table()[1], 0x77073096u);
  EXPECT_EQ(Crc32Table()[255], 0x2D02EF8Du);
  const char digits[] = "123456789";
  // The caller supplies both inversions of standard CRC-32: the all-ones seed going in and the ~
  // on the result.
  EXPECT_EQ(~Crc32Update(digits, 9, 0xFFFFFFFFu), 0xCBF43926u);
  // The running value carries across calls; no inversion happens inside.
  const uint32_t split = Crc32Update(digits + 4, 5, Crc32Update(digits, 4, 0xFFFFFFFFu));
  EXPECT_EQ(~split, 0xCBF43926u);
  // Length 0 hands the running value back untouched, so empty pieces are harmless in a stream.
  EXPECT_EQ(Crc32Update(digits, 0, 0x12345678u), 0x12345678u);
  EXPECT_EQ(Crc32Update(digits, 9, 0), 0x2DFD2D88u);  // seeded by the caller with 0
  Crc32InitTable();                                   // building again rewrites the same values
  EXPECT_EQ(~Crc32Update(digits, 9, 0xFFFFFFFFu), 0xCBF43926u);
}

// --- SHA-1 --------------------------------------------------------------------

TEST(Sha1, PublishedDigests) {
  const struct {
    std::string text;
    const char* hex;
  } cases[] = {
      {"abc", "A9993E364706816ABA3E25717850C26C9CD0D89D"},
      {"", "DA39A3EE5E6B4B0D3255BFEF95601890AFD80709"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",  // 56 bytes: padding takes two blocks
       "84983E441C3BD26EBAAE4AA1F95129E5E54670F1"},
      {std::string(1000000, 'a'), "34AA973CD4C4DAA4F61EEB2BDBAD27316534016F"},
  };
  for (const auto& c : cases) {
    const Sha1 digest(c.text.data(), c.text.size());
    EXPECT_STREQ(digest.ToHex().Text(), c.hex) << c.text.size();
  }
  const Sha1 abc("abc", 3);
  // The words h0 and h4 match the first and last eight hex digits of the "abc" digest above, which
  // fixes the word order and the byte order of ToHex.
  EXPECT_EQ(abc.h0, 0xA9993E36u);
  EXPECT_EQ(abc.h4, 0x9CD0D89Du);
}

TEST(Sha1, StreamingFeedsWholeBlocksAndGivesTheTailToFinal) {
  const std::string text(200, 'q');
  const Sha1 whole(text.data(), text.size());
  Sha1 streamed;
  streamed.Update(text.data(), 100);  // one block; the 36-byte tail is ignored
  // Final resumes at byte 64, not 100, because Update consumed one 64-byte block. It gets the
  // other 136 bytes (two blocks and 8 bytes) and the total of 200, which the padding has to
  // encode.
  streamed.Final(text.data() + 64, 136, 200);
  EXPECT_EQ(streamed.ToHex(), whole.ToHex());

  Sha1 reset;
  reset.Update(text.data(), 128);
  // Two blocks have changed the state by now; without a full reset the digest of the 200 bytes
  // would differ.
  reset.Reset();
  reset.Final(text.data(), 200, 200);
  EXPECT_EQ(reset.ToHex(), whole.ToHex());
}

// --- Hexadecimal ----------------------------------------------------------------

TEST(Hex, LenientDecoding) {
  const struct {
    const char* text;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"0g", {0x00}},  // a non-digit counts as 0
      {"00ff7Fa0", {0x00, 0xFF, 0x7F, 0xA0}},
      {"abc", {0xAB}},  // a trailing odd character is ignored
      {"zz1", {0x00}},
      {"", {}},
  };
  for (const auto& c : cases) EXPECT_EQ(BytesOf(HexToBytes(c.text)), c.bytes) << c.text;
}

TEST(Hex, StrictDecoding) {
  oByteBuffer buffer = BufferOf({1, 2, 3});
  // The order of steps shows here: an odd length is refused before the buffer is touched, while
  // "0g" has an even length, so the buffer is resized from 3 bytes to 1 before the bad digit is
  // found.
  EXPECT_FALSE(HexDecodeBytes("0g", buffer));
  EXPECT_FALSE(HexDecodeBytes("41424", buffer));  // odd: bytes unchanged
  EXPECT_EQ(buffer.Size(), 1u);                   // ...as left by the "0g" attempt
  EXPECT_TRUE(HexDecodeBytes("DEADbeef", buffer));
  EXPECT_EQ(BytesOf(buffer), (std::vector<uint8_t>{0xDE, 0xAD, 0xBE, 0xEF}));

  oByteBuffer odd = BufferOf({9, 8, 7});
  EXPECT_FALSE(HexDecodeBytes("123", odd));
  EXPECT_EQ(BytesOf(odd), (std::vector<uint8_t>{9, 8, 7}));

  // The bytes before a bad pair are stored.
  oByteBuffer partial;
  EXPECT_FALSE(HexDecodeBytes("4142zz43", partial));
  // The buffer gets its full size, 8 / 2 = 4, before decoding, so a failure at the third pair
  // doesn't shorten it. Callers must go by the return value, not the size.
  ASSERT_EQ(partial.Size(), 4u);
  EXPECT_EQ(partial.Data()[0], 0x41);
  EXPECT_EQ(partial.Data()[1], 0x42);
}

TEST(Hex, DecodingIntoASharedBufferLeavesTheOtherHolderAlone) {
  oByteBuffer original = BufferOf({1, 2});
  // The copy shares one holder, so decoding must give "shared" a holder of its own before it
  // resizes or writes.
  oByteBuffer shared = original;
  EXPECT_TRUE(HexDecodeBytes("FFEEDD", shared));
  EXPECT_EQ(BytesOf(original), (std::vector<uint8_t>{1, 2}));
  EXPECT_EQ(BytesOf(shared), (std::vector<uint8_t>{0xFF, 0xEE, 0xDD}));
  EXPECT_NE(original.Holder(), shared.Holder());
}

TEST(Hex, EncodingAndStrings) {
  EXPECT_STREQ(BytesToHex(BufferOf({0x00, 0xAB, 0x7F, 0x10})).Text(), "00AB7F10");
  EXPECT_TRUE(BytesToHex(oByteBuffer()).IsEmpty());
  EXPECT_STREQ(HexEncodeString("Hi!").Text(), "486921");
  // The bytes are 41 00 42 00. The comparison ends at the first NUL, so this fixes the text before
  // it and says nothing of the length.
  EXPECT_STREQ(HexDecodeToString("41004200").Text(), "A");
  EXPECT_STREQ(HexDecodeToString(HexEncodeString("round trip")).Text(), "round trip");
}

// --- RC4 with drop ----------------------------------------------------------------

TEST(Rc4Drop, ClassicVectorsWithoutDrop) {
  const struct {
    const char* key;
    const char* plain;
    const char* cipherHex;
  } cases[] = {
      {"Key", "Plaintext", "BBF316E8D940AF0AD3"},
      {"Wiki", "pedia", "1021BF0420"},
      {"Secret", "Attack at dawn", "459448701A190F4FA514250A38D4"},
  };
  for (const auto& c : cases) {
    // With a drop of 0 this is plain RC4, so the classic vectors apply unchanged.
    const oByteBuffer cipher = Rc4DropCrypt(oByteBuffer::FromString(c.plain), c.key, 0);
    EXPECT_STREQ(BytesToHex(cipher).Text(), c.cipherHex) << c.key;
  }
}

TEST(Rc4Drop, DropSkipsKeystreamAndTwiceGivesTheInputBack) {
  const std::vector<uint8_t> plain = {0, 1, 2, 3, 250, 251, 252, 253, 254, 255, 17};
  for (uint32_t drop : {0u, 1u, 256u, 768u, 3072u}) {
    SCOPED_TRACE(drop);
    const oByteBuffer cipher = Rc4DropCrypt(BufferOf(plain), "preset key", drop);
    ASSERT_EQ(cipher.Size(), plain.size());
    // RC4 XORs data with a keystream that depends on key and drop alone, so a second run with the
    // same two restores the input.
    EXPECT_EQ(BytesOf(Rc4DropCrypt(cipher, "preset key", drop)), plain);
    // Dropping n bytes equals the plain keystream with its first n bytes cut.
    std::vector<uint8_t> padded(drop, 0);
    // With a drop of 1 the padded input has 12 bytes, and the last 11 bytes of its encryption must
    // equal the cipher made with the drop.
    padded.insert(padded.end(), plain.begin(), plain.end());
    const std::vector<uint8_t> full = BytesOf(Rc4DropCrypt(BufferOf(padded), "preset key", 0));
    EXPECT_EQ(BytesOf(cipher), std::vector<uint8_t>(full.begin() + drop, full.end()));
  }
}

TEST(Rc4Drop, EmptyDataAndEmptyKey) {
  // Null input is no error: the result is an empty but non-null buffer.
  const oByteBuffer empty = Rc4DropCrypt(oByteBuffer(), "key", 768);
  EXPECT_FALSE(empty.IsNull());
  EXPECT_EQ(empty.Size(), 0u);
  // A key without characters has no keystream: no buffer, rather than a
  // division by the key length.
  EXPECT_TRUE(Rc4DropCrypt(BufferOf({1, 2, 3}), oStringA(), 0).IsNull());
}

}  // namespace
