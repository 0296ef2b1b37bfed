/*
 * Checks the text form of an IPv4 address with port, its parser and its hash.
 */
#include "engine/net/address.h"

#include <gtest/gtest.h>

namespace oNet2 {
namespace {

TEST(NetAddress, TextFormRoundTripsAndRefusesOtherText) {
  const Address a = MakeAddress(192, 168, 1, 20, 5100);
  // The first octet is the top byte: 192, 168, 1, 20 are C0, A8, 01, 14 in hex.
  EXPECT_EQ(a.ipv4, 0xC0A80114u);
  EXPECT_STREQ(a.ToString().Text(), "192.168.1.20:5100");
  Address parsed;
  ASSERT_TRUE(ParseAddress("192.168.1.20:5100", parsed));
  EXPECT_EQ(parsed, a);
  // The port may be left out and then reads as 0.
  ASSERT_TRUE(ParseAddress("10.0.0.0", parsed));
  EXPECT_EQ(parsed, MakeAddress(10, 0, 0, 0, 0));
  const char* refused[] = {"", "1.2.3", "1.2.3.256", "1.2.3.4:65536", "1.2.3.4:", "a.b.c.d", "1.2.3.4x", nullptr};
  for (const char* text : refused) {
    SCOPED_TRACE(text ? text : "(null)");
    Address out = a;
    EXPECT_FALSE(ParseAddress(text, out));
    // A refused text must leave the output untouched, which is why it starts out as a.
    EXPECT_EQ(out, a);
  }
}

TEST(NetAddress, HashMixesWordAndPort) {
  // H(k) by hand for k = 1: 4097 -> ^>>22 -> *17 ...
  uint32_t k = 1;
  k *= 4097u;
  k ^= k >> 22;
  k *= 17u;
  k ^= k >> 9;
  k *= 1025u;
  k ^= k >> 2;
  k *= 129u;
  EXPECT_EQ(MixAddressWord(1), k);
  const Address a = MakeAddress(127, 0, 0, 1, 4000);
  const uint32_t ha = MixAddressWord(a.ipv4), hb = MixAddressWord(a.port);
  // The word and port hashes are combined by xor, then the bits from 12 up are folded into the low
  // ones.
  EXPECT_EQ(HashAddress(a), ((ha ^ hb) >> 12) ^ ha ^ hb);
  EXPECT_NE(HashAddress(a), HashAddress(MakeAddress(127, 0, 0, 1, 4001)));
}

}  // namespace
}  // namespace oNet2
