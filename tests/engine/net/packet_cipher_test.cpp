/*
 * Checks that two peers can agree on a link key and that the packet cipher turns that key into the
 * expected keystream. LinkKeyExchange produces a 64-byte public value and combines the peer's
 * value into a 64-byte shared key, or an empty one when that cannot be done. PacketCipher takes
 * the key through SetKey and then uses AES, or RC4 when it has no usable key or the fingerprint is
 * 0. Reference results come from OpenSSL and Rc4Apply, so both ends of a link stay compatible with
 * those algorithms.
 */
#include "engine/net/packet_cipher.h"

#include <gtest/gtest.h>
#include <openssl/bn.h>
#include <openssl/evp.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/net/link_key_exchange.h"
#include "src/core/text/rc4.h"

namespace oNet2 {
namespace {

// The length is set first and the bytes are copied raw, so zero bytes inside a key survive;
// building from a C string would stop at the first one.
oStringA Bytes(const std::vector<uint8_t>& bytes) {
  oStringA text;
  EXPECT_TRUE(text.SetLength(static_cast<uint32_t>(bytes.size())));
  std::memcpy(text.Data(), bytes.data(), bytes.size());
  return text;
}

// The pattern starts 5, 18, 31 and wraps at 256. Being fixed, it makes a failure repeatable.
std::vector<uint8_t> Parcel(size_t n) {
  std::vector<uint8_t> out(n);
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i * 13 + 5);
  return out;
}

// Gives 64 bytes, the length SetKey needs for an AES context. Different seeds give different keys,
// as the first byte is the seed itself.
oStringA LinkKey(uint8_t seed) {
  std::vector<uint8_t> key(64);
  for (size_t i = 0; i < key.size(); ++i) key[i] = static_cast<uint8_t>(seed + i * 7);
  return Bytes(key);
}

// The static Write gets its object back from the context pointer, so the LogCount passed to SetLog
// has to stay alive while the exchange can still log.
struct LogCount {
  int lines = 0;
  std::string last;
  static void Write(void* context, uint32_t, const oStringA& text) {
    auto* self = static_cast<LogCount*>(context);
    ++self->lines;
    self->last = text.Text();
  }
};

TEST(PacketCipher, BothFormsRoundTripAndRepeatPerPacketNumber) {
  const oStringA& phrase = BuiltInPassPhrase();
  EXPECT_EQ(phrase.Length(), 25);
  PacketCipher rc4;
  PacketCipher aes;
  aes.SetKey(LinkKey(1));
  ASSERT_TRUE(aes.HasContext());
  EXPECT_EQ(aes.BlockSize(), 16u);
  // The first cipher was given no key and so takes the RC4 form; the second has a context and
  // takes AES. Lengths 15, 16 and 48 lie around whole AES blocks.
  for (PacketCipher* cipher : {&rc4, &aes}) {
    for (uint32_t length : {0u, 1u, 15u, 16u, 48u, 1400u}) {
      SCOPED_TRACE(std::to_string(length) + (cipher == &aes ? " aes" : " rc4"));
      const std::vector<uint8_t> plain = Parcel(length);
      std::vector<uint8_t> first = plain, second = plain;
      cipher->Apply(first.data(), length, 300, 0x12345678, phrase);
      cipher->Apply(second.data(), length, 300, 0x12345678, phrase);
      EXPECT_EQ(first, second);  // the same packet number gives the same keystream
      // Short parcels are left out because a few keystream bytes can be zero by chance, and a
      // length of 0 cannot change at all.
      if (length >= 16) {
        EXPECT_NE(first, plain);
      }
      // Applying the same keystream again undoes it, since both forms XOR it into the data. There
      // is no separate decrypt call.
      cipher->Apply(first.data(), length, 300, 0x12345678, phrase);
      EXPECT_EQ(first, plain);
      // The AES form follows the packet number, the RC4 form the fingerprint.
      std::vector<uint8_t> other = plain;
      if (cipher == &aes) {
        cipher->Apply(other.data(), length, 301, 0x12345678, phrase);
      } else {
        cipher->Apply(other.data(), length, 300, 0x12345679, phrase);
      }
      if (length >= 16) {
        EXPECT_NE(other, second);
      }
    }
  }
}

TEST(PacketCipher, AesFormIsOfbWithThePacketNumberFourTimes) {
  const oStringA key = LinkKey(9);
  PacketCipher cipher;
  cipher.SetKey(key);
  std::vector<uint8_t> data = Parcel(100);
  std::vector<uint8_t> expected = data;
  cipher.Apply(data.data(), 100, 0xBEEF, 7, BuiltInPassPhrase());

  // The packet number is laid out low byte first and repeated in four words: 0xBEEF becomes EF BE
  // 00 00.
  unsigned char iv[16];
  for (int i = 0; i < 4; ++i) {
    iv[i * 4] = 0xEF;
    iv[i * 4 + 1] = 0xBE;
    iv[i * 4 + 2] = 0;
    iv[i * 4 + 3] = 0;
  }
  EVP_CIPHER_CTX* reference = EVP_CIPHER_CTX_new();
  int written = 0;
  // AES-128 reads 16 key bytes, so the first quarter of the 64-byte link key is what counts here.
  ASSERT_EQ(
      EVP_EncryptInit_ex(reference, EVP_aes_128_ofb(), nullptr, reinterpret_cast<const unsigned char*>(key.Text()), iv),
      1);
  // OFB works as a stream: 100 bytes come out as 100 without padding, and no final call is needed.
  ASSERT_EQ(EVP_EncryptUpdate(reference, expected.data(), &written, expected.data(), 100), 1);
  EVP_CIPHER_CTX_free(reference);
  EXPECT_EQ(data, expected);
}

// The RC4 key is the phrase, a space and the fingerprint printed as a signed number, so 0xFFFFFFFE
// becomes "-2". Printing it unsigned would give a different keystream and break the link.
TEST(PacketCipher, Rc4FormIsKeyedByPhraseAndSignedFingerprint) {
  struct Case {
    uint32_t fingerprint;
    const char* suffix;
    bool withKey;
  } cases[] = {{0, " 0", true}, {0, " 0", false}, {0xFFFFFFFEu, " -2", false}, {77, " 77", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.suffix);
    PacketCipher cipher;
    if (c.withKey) cipher.SetKey(LinkKey(3));  // fingerprint 0 always takes RC4
    std::vector<uint8_t> data = Parcel(40);
    std::vector<uint8_t> expected = data;
    cipher.Apply(data.data(), 40, 5, c.fingerprint, BuiltInPassPhrase());
    const std::string keyText = std::string(BuiltInPassPhrase().Text()) + c.suffix;
    ASSERT_TRUE(Rc4Apply(expected.data(), 40, reinterpret_cast<const uint8_t*>(keyText.data()),
                         static_cast<uint32_t>(keyText.size()), 0));
    EXPECT_EQ(data, expected);
  }
}

TEST(PacketCipher, KeyChangesKeepOrDropTheContext) {
  PacketCipher cipher;
  cipher.SetKey(LinkKey(4));
  const EVP_CIPHER_CTX* context = cipher.Context();
  ASSERT_NE(context, nullptr);
  // Setting an equal key must keep the existing context, which the pointer comparison proves.
  cipher.SetKey(LinkKey(4));
  EXPECT_EQ(cipher.Context(), context);
  // Same length, a difference after a zero byte: a new key.
  std::vector<uint8_t> withZero(64, 0x11);
  withZero[3] = 0;
  cipher.SetKey(Bytes(withZero));
  withZero[40] = 0x22;
  cipher.SetKey(Bytes(withZero));
  // Byte 40 lies behind the zero at index 3, so a comparison that ended at the zero would have
  // kept the old key.
  EXPECT_EQ(cipher.Key().Text()[40], 0x22);
  EXPECT_TRUE(cipher.HasContext());
  cipher.SetKey(oStringA());
  EXPECT_FALSE(cipher.HasContext());
  // One byte short of 64 counts as no AES key, just as the empty key does.
  cipher.SetKey(Bytes(std::vector<uint8_t>(63, 1)));
  EXPECT_FALSE(cipher.HasContext());
}

TEST(LinkKeyExchange, ModulusIsTheFixedSafePrime) {
  BIGNUM* p = BN_bin2bn(LinkKeyExchange::Modulus(), 64, nullptr);
  BIGNUM* q = BN_new();
  BN_CTX* context = BN_CTX_new();
  // p is odd, so shifting right by one gives exactly (p - 1) / 2. That this is prime too is what
  // makes p a safe prime.
  ASSERT_TRUE(BN_rshift1(q, p));
  EXPECT_EQ(BN_num_bits(p), 512);
  EXPECT_EQ(BN_mod_word(p, 10), 3u);
  EXPECT_EQ(BN_check_prime(p, context, nullptr), 1);
  EXPECT_EQ(BN_check_prime(q, context, nullptr), 1);
  BN_CTX_free(context);
  BN_free(q);
  BN_free(p);
}

// Each side combines its own secret with the other's public value, and the results must match byte
// for byte.
TEST(LinkKeyExchange, TwoPeersDeriveTheSameLinkKey) {
  LinkKeyExchange a, b;
  a.RandSeed("a seed text that is long enough");
  b.RandSeed(oStringA());
  const oStringA pa = a.CryptoGetPubKey();
  const oStringA pb = b.CryptoGetPubKey();
  ASSERT_EQ(pa.Length(), 64);
  ASSERT_EQ(pb.Length(), 64);
  // A public value with a leading zero byte would be refused by the peer, so the exchange must not
  // hand one out.
  EXPECT_NE(static_cast<uint8_t>(pa.Text()[0]), 0);
  const oStringA ka = a.ComputeSharedKey(pb);
  const oStringA kb = b.ComputeSharedKey(pa);
  ASSERT_EQ(ka.Length(), 64);
  ASSERT_EQ(kb.Length(), 64);
  EXPECT_EQ(std::memcmp(ka.Text(), kb.Text(), 64), 0);

  // Both sides' ciphers then agree on the AES form.
  PacketCipher ca, cb;
  ca.SetKey(ka);
  cb.SetKey(kb);
  std::vector<uint8_t> data = Parcel(64), plain = data;
  ca.Apply(data.data(), 64, 10, 99, BuiltInPassPhrase());
  cb.Apply(data.data(), 64, 10, 99, BuiltInPassPhrase());
  EXPECT_EQ(data, plain);
}

// Refused are values that start with a zero byte, have the wrong length, or are p - 1 or larger.
// The caller sees an empty key, which SetKey treats as having no AES context.
TEST(LinkKeyExchange, UnusablePeerValuesGiveTheEmptyKey) {
  LinkKeyExchange local;
  local.RandSeed("another seed text, long enough");
  std::vector<uint8_t> p(LinkKeyExchange::Modulus(), LinkKeyExchange::Modulus() + 64);
  std::vector<uint8_t> pMinusOne = p;
  // Since p is odd, its last byte is at least 1 and the subtraction borrows nothing from the byte
  // before.
  pMinusOne[63] -= 1;  // p is odd
  std::vector<uint8_t> one(64, 0);
  one[63] = 1;
  one[0] = 0;
  std::vector<uint8_t> leadingZero(64, 0x55);
  leadingZero[0] = 0;
  std::vector<uint8_t> allOnes(64, 0xFF);
  struct Case {
    const char* name;
    oStringA value;
  } cases[] = {{"first byte 0", Bytes(leadingZero)},
               {"one", Bytes(one)},
               {"p - 1", Bytes(pMinusOne)},
               {"p", Bytes(p)},
               {"above p", Bytes(allOnes)},
               {"short", Bytes(std::vector<uint8_t>(63, 0x42))},
               {"empty", oStringA()}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(local.ComputeSharedKey(c.value).IsEmpty());
  }
  LinkKeyExchange unseeded;
  // Here the peer value is good and the local pair is missing. ComputeSharedKey does not seed by
  // itself, unlike CryptoGetPubKey.
  EXPECT_TRUE(unseeded.ComputeSharedKey(local.CryptoGetPubKey()).IsEmpty());
}

// The first request creates the pair and logs one line. Later requests return that same pair,
// because a value already sent to a peer must still match the secret.
TEST(LinkKeyExchange, PublicValueBeforeSeedingIsForcedOnce) {
  LinkKeyExchange exchange;
  LogCount log;
  exchange.SetLog(&LogCount::Write, &log);
  EXPECT_FALSE(exchange.HasKeyPair());
  const oStringA first = exchange.CryptoGetPubKey();
  EXPECT_EQ(first.Length(), 64);
  EXPECT_EQ(log.lines, 1);
  EXPECT_EQ(log.last, "Problem: CryptoGetPubKey() called before we had initialised RandSeed: forcing init seed now");
  const oStringA second = exchange.CryptoGetPubKey();
  EXPECT_EQ(log.lines, 1);
  EXPECT_EQ(std::memcmp(first.Text(), second.Text(), 64), 0);
  // A seed once the pair exists changes nothing.
  exchange.RandSeed("0123456789abcdef");
  EXPECT_EQ(std::memcmp(exchange.CryptoGetPubKey().Text(), first.Text(), 64), 0);
}

}  // namespace
}  // namespace oNet2
