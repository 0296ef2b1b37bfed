// STUN message coding against RFC 5769's sample messages, and the checks a
// received message must pass.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "engine/net/nat/channel_data.h"
#include "engine/net/nat/stun_builder.h"
#include "engine/net/nat/stun_message.h"

namespace oNet2::nat {
namespace {

// Turns two hex digits at a time into one byte, so "00ff" gives 0x00, 0xff. The bound i + 1 < size
// drops an odd last digit and keeps empty text from underflowing. std::stoul throws when a pair
// does not start with a hex digit, so a typing slip in the samples below would stop the program
// while its globals are set up.
std::vector<uint8_t> Hex(const std::string& text) {
  std::vector<uint8_t> out;
  for (size_t i = 0; i + 1 < text.size(); i += 2)
    out.push_back(static_cast<uint8_t>(std::stoul(text.substr(i, 2), nullptr, 16)));
  return out;
}

// RFC 5769 2.1: request with short-term credentials ("evtj:h6vY").
const std::vector<uint8_t> kRequest =
    Hex("000100582112a442b7e7a701bc34d686fa87dfae802200105354554e207465737420636c69656e74002400046e0001ff"
        "80290008932ff9b151263b36000600096576746a3a68367659202020000800149aeaa70cbfd8cb56781ef2b5b2d3f249"
        "c1b571a280280004e57a3bcf");
// 2.2: IPv4 response, XOR-MAPPED-ADDRESS 192.0.2.1:32853.
const std::vector<uint8_t> kIpv4Response =
    Hex("0101003c2112a442b7e7a701bc34d686fa87dfae8022000b7465737420766563746f7220002000080001a147e112a643"
        "000800142b91f599fd9e90c38c7489f92af9ba53f06be7d780280004c07d4c96");
// 2.3: IPv6 response.
const std::vector<uint8_t> kIpv6Response =
    Hex("010100482112a442b7e7a701bc34d686fa87dfae8022000b7465737420766563746f7220002000140002a1470113a9fa"
        "a5d3f179bc25f4b5bed2b9d900080014a382954e4be67bf11784c97c8292c275bfe3ed4180280004c8fb0b4c");
// 2.4: request with long-term credentials.
const std::vector<uint8_t> kLongTerm =
    Hex("000100602112a44278ad3433c6ad72c029da412e00060012e3839ee38388e383aae38383e382afe382b900000015001c"
        "662f2f3439396b39353464364f4c33346f4c394653547679363473410014000b6578616d706c652e6f72670000080014"
        "f67024656dd64a3e02b8e0712e85c9a28ca89666");
const char kPassword[] = "VOgYmcXo6WrTqBz/QlBxDz";
const uint8_t* Key() { return reinterpret_cast<const uint8_t*>(kPassword); }
// With short-term credentials the HMAC key is the password's own bytes, here 22. The terminating
// zero has to stay out, or no sample would verify.
const uint32_t kKeyLength = sizeof(kPassword) - 1;

// Reads the samples through the parser and checks them with both kinds of key: the plain password
// for the first three, the hashed long-term key for the last. The messages come from the standard,
// so a mistake shared by the project's own builder and parser cannot hide here.
TEST(StunMessageTest, SampleMessagesParseAndVerify) {
  struct Case {
    const char* name;
    const std::vector<uint8_t>* bytes;
    uint16_t type;
    bool fingerprint;
  };
  const Case cases[] = {{"request", &kRequest, 0x0001, true},
                        {"IPv4 response", &kIpv4Response, 0x0101, true},
                        {"IPv6 response", &kIpv6Response, 0x0101, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    StunMessage message;
    oStringA error;
    ASSERT_TRUE(message.Parse(c.bytes->data(), static_cast<uint32_t>(c.bytes->size()), &error)) << error.Text();
    EXPECT_EQ(message.Type(), c.type);
    EXPECT_TRUE(message.HasMagicCookie());
    EXPECT_TRUE(message.VerifyFingerprint());
    EXPECT_TRUE(message.VerifyIntegrity(Key(), kKeyLength));
    // A check that accepted any key would pass the line above; this one catches it.
    EXPECT_FALSE(message.VerifyIntegrity(reinterpret_cast<const uint8_t*>("wrong"), 5));
  }
  StunMessage request;
  ASSERT_TRUE(request.Parse(kRequest.data(), static_cast<uint32_t>(kRequest.size())));
  oStringA text;
  ASSERT_TRUE(request.ReadText(kAttrUsername, text));
  EXPECT_STREQ(text.Text(), "evtj:h6vY");
  ASSERT_TRUE(request.ReadText(kAttrSoftware, text));
  EXPECT_STREQ(text.Text(), "STUN test client");
  // PRIORITY (0x0024) is comprehension-required and not ours.
  EXPECT_EQ(request.UnknownRequired(), std::vector<uint16_t>{0x0024});

  // The attribute holds a147 and e112a643. XOR with the cookie's upper half, a147 ^ 2112 = 8055,
  // gives port 32853, and e112a643 ^ 2112a442 = c0000201 gives 192.0.2.1.
  StunMessage v4;
  ASSERT_TRUE(v4.Parse(kIpv4Response.data(), static_cast<uint32_t>(kIpv4Response.size())));
  Address mapped;
  ASSERT_TRUE(v4.ReadAddress(kAttrXorMappedAddress, mapped));
  EXPECT_EQ(mapped, MakeAddress(192, 0, 2, 1, 32853));
  StunMessage v6;
  ASSERT_TRUE(v6.Parse(kIpv6Response.data(), static_cast<uint32_t>(kIpv6Response.size())));
  EXPECT_FALSE(v6.ReadAddress(kAttrXorMappedAddress, mapped));  // IPv6: not ours

  // Long-term credentials: the key is MD5(user:realm:password).
  StunMessage longTerm;
  ASSERT_TRUE(longTerm.Parse(kLongTerm.data(), static_cast<uint32_t>(kLongTerm.size())));
  oStringA user, realm, nonce;
  ASSERT_TRUE(longTerm.ReadText(kAttrUsername, user));
  ASSERT_TRUE(longTerm.ReadText(kAttrRealm, realm));
  ASSERT_TRUE(longTerm.ReadText(kAttrNonce, nonce));
  EXPECT_STREQ(realm.Text(), "example.org");
  EXPECT_STREQ(nonce.Text(), "f//499k954d6OL34oL9FSTvy64sA");
  uint8_t key[16];
  // The user name is 18 bytes of UTF-8 outside ASCII, followed by two padding bytes. The key comes
  // out right only if ReadText returns exactly those 18 bytes and the hash takes them unchanged.
  StunLongTermKey(user, realm, "TheMatrIX", key);
  EXPECT_TRUE(longTerm.VerifyIntegrity(key, 16));
  EXPECT_FALSE(longTerm.HasFingerprint());
  StunLongTermKey("user", "realm", "pass", key);  // RFC 5389 15.4's example
  const std::vector<uint8_t> expected = Hex("8493fbc53ba582fb4c044c456bdc40eb");
  EXPECT_EQ(std::vector<uint8_t>(key, key + 16), expected);
}

TEST(StunMessageTest, BuilderWritesTheSampleMessagesByteForByte) {
  {
    // The transaction id starts at byte 8, after the type (2), the length (2) and the cookie (4).
    // It must be the sample's own, since the integrity and the fingerprint cover it.
    StunBuilder b(0x0001, kRequest.data() + 8);
    b.SetPaddingByte(0x20);  // the sample pads with blanks
    b.AddText(kAttrSoftware, "STUN test client");
    // SOFTWARE takes bytes 20 to 39, so this attribute's header is at 40 and its value at 44; the
    // next header is at 48 and its 8-byte value at 52.
    b.Add(0x0024, kRequest.data() + 44, 4);
    b.Add(0x8029, kRequest.data() + 52, 8);
    b.AddText(kAttrUsername, "evtj:h6vY");
    // The order is fixed: the integrity covers all attributes before it, the padding included, and
    // the fingerprint covers the integrity too. The user name's 9 bytes are followed by 3 padding
    // bytes, so a different padding byte would change both values.
    b.AddIntegrity(Key(), kKeyLength).AddFingerprint();
    ASSERT_FALSE(b.Failed());
    EXPECT_EQ(std::vector<uint8_t>(b.Bytes(), b.Bytes() + b.Size()), kRequest);
  }
  {
    StunBuilder b(0x0101, kIpv4Response.data() + 8);
    b.SetPaddingByte(0x20);
    b.AddText(kAttrSoftware, "test vector");
    b.AddAddress(kAttrXorMappedAddress, MakeAddress(192, 0, 2, 1, 32853));
    b.AddIntegrity(Key(), kKeyLength).AddFingerprint();
    EXPECT_EQ(std::vector<uint8_t>(b.Bytes(), b.Bytes() + b.Size()), kIpv4Response);
  }
  {
    StunMessage source;
    ASSERT_TRUE(source.Parse(kLongTerm.data(), static_cast<uint32_t>(kLongTerm.size())));
    oStringA user;
    source.ReadText(kAttrUsername, user);
    uint8_t key[16];
    StunLongTermKey(user, "example.org", "TheMatrIX", key);
    // No padding byte is set here, because this sample pads with zeros, which the builder must do
    // by default. The attributes follow the sample's order: user name, nonce, realm.
    StunBuilder b(0x0001, kLongTerm.data() + 8);
    b.AddText(kAttrUsername, user).AddText(kAttrNonce, "f//499k954d6OL34oL9FSTvy64sA");
    b.AddText(kAttrRealm, "example.org").AddIntegrity(key, 16);
    EXPECT_EQ(std::vector<uint8_t>(b.Bytes(), b.Bytes() + b.Size()), kLongTerm);
  }
}

TEST(StunMessageTest, MalformedMessagesAreRefused) {
  struct Case {
    const char* name;
    void (*damage)(std::vector<uint8_t>&);
  };
  // The offsets fit kIpv4Response, 80 bytes with a body length of 0x3c (60). Setting byte 3 to
  // 0x3d makes that 61; dropping the last byte leaves 79 where the header promises 80; byte 22
  // turns the SOFTWARE length 0x000b into 0x010b, 267 bytes.
  const Case cases[] = {
      {"cut header", [](std::vector<uint8_t>& m) { m.resize(19); }},
      {"top bits set", [](std::vector<uint8_t>& m) { m[0] |= 0x80; }},
      {"length not a multiple of 4", [](std::vector<uint8_t>& m) { m[3] = 0x3d; }},
      {"length beyond the datagram", [](std::vector<uint8_t>& m) { m.pop_back(); }},
      {"attribute past the end", [](std::vector<uint8_t>& m) { m[22] = 0x01; }},
      {"attribute after FINGERPRINT",
       [](std::vector<uint8_t>& m) {
         // The header length grows by the 4 added bytes, so the message is refused for the
         // attribute's place and not for a wrong length.
         m.insert(m.end(), {0x80, 0x22, 0x00, 0x00});
         m[3] = static_cast<uint8_t>(m[3] + 4);
       }},
      {"short FINGERPRINT",
       [](std::vector<uint8_t>& m) {
         // The last 8 bytes are the FINGERPRINT: type, length, value. This zeroes the low length
         // byte, cuts the value off and lowers the header length to match, leaving an empty but
         // well-framed attribute.
         m[m.size() - 5] = 0x00;
         m.resize(m.size() - 4);
         m[3] = static_cast<uint8_t>(m[3] - 4);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<uint8_t> bytes = kIpv4Response;
    c.damage(bytes);
    StunMessage message;
    oStringA error;
    EXPECT_FALSE(message.Parse(bytes.data(), static_cast<uint32_t>(bytes.size()), &error));
    EXPECT_FALSE(error.IsEmpty());
  }
  // One flipped bit in the body fails the fingerprint and the integrity.
  std::vector<uint8_t> flipped = kIpv4Response;
  // Byte 30 lies inside the SOFTWARE text, so the framing stays whole and Parse succeeds. Parse
  // does not vouch for the content; callers have to ask both Verify methods themselves.
  flipped[30] ^= 1;
  StunMessage message;
  ASSERT_TRUE(message.Parse(flipped.data(), static_cast<uint32_t>(flipped.size())));
  EXPECT_FALSE(message.VerifyFingerprint());
  EXPECT_FALSE(message.VerifyIntegrity(Key(), kKeyLength));
}

TEST(StunMessageTest, ClassicFormAndErrorCodes) {
  // An old-form (no cookie) binding response with MAPPED-ADDRESS and
  // CHANGED-ADDRESS, as classic NAT-typing servers send.
  uint8_t id[16];
  for (int i = 0; i < 16; ++i) id[i] = static_cast<uint8_t>(i + 1);
  // With the last argument true all 16 bytes serve as the transaction id. Bytes 1 to 4 stand where
  // the cookie would be, so HasMagicCookie must say no.
  StunBuilder b(0x0101, id, true);
  b.AddAddress(kAttrMappedAddress, MakeAddress(203, 0, 113, 7, 4000));
  b.AddAddress(kAttrChangedAddress, MakeAddress(203, 0, 113, 8, 3479));
  StunMessage message;
  ASSERT_TRUE(message.Parse(b.Bytes(), b.Size()));
  EXPECT_FALSE(message.HasMagicCookie());
  EXPECT_EQ(std::memcmp(message.TransactionId(), id, 16), 0);
  Address a;
  ASSERT_TRUE(message.ReadAddress(kAttrMappedAddress, a));
  EXPECT_EQ(a, MakeAddress(203, 0, 113, 7, 4000));
  ASSERT_TRUE(message.ReadAddress(kAttrChangedAddress, a));
  EXPECT_EQ(a, MakeAddress(203, 0, 113, 8, 3479));

  // Error codes: class and number; out-of-range classes refused.
  const uint8_t tid[12] = {};
  struct Case {
    uint8_t cls, number;
    bool ok;
    int32_t code;
  };
  // The code is class * 100 + number, so 4 and 38 give 438. Without the range check 4 and 100
  // would pass for 500.
  const Case cases[] = {{4, 1, true, 401}, {4, 38, true, 438}, {5, 8, true, 508}, {2, 0, false, 0}, {4, 100, false, 0}};
  for (const Case& c : cases) {
    StunBuilder e(StunType(kTurnAllocate, kStunError), tid);
    const uint8_t value[] = {0, 0, c.cls, c.number, 'N', 'o'};
    e.Add(kAttrErrorCode, value, sizeof(value));
    StunMessage m;
    ASSERT_TRUE(m.Parse(e.Bytes(), e.Size()));
    EXPECT_EQ(m.Method(), kTurnAllocate);
    EXPECT_EQ(m.Class(), kStunError);
    int32_t code = 0;
    oStringA reason;
    EXPECT_EQ(m.ReadErrorCode(code, &reason), c.ok);
    if (c.ok) {
      EXPECT_EQ(code, c.code);
      EXPECT_STREQ(reason.Text(), "No");
    }
  }
  // The message types of the TURN methods.
  EXPECT_EQ(StunType(kTurnAllocate, kStunRequest), 0x0003);
  // The class bits sit at 0x0010 and 0x0100 among the method bits: Send (6) as an indication is
  // 0x0016, ChannelBind (9) as a success 0x0109, Refresh (4) as an error 0x0114.
  EXPECT_EQ(StunType(kTurnSend, kStunIndication), 0x0016);
  EXPECT_EQ(StunType(kTurnData, kStunIndication), 0x0017);
  EXPECT_EQ(StunType(kTurnChannelBind, kStunSuccess), 0x0109);
  EXPECT_EQ(StunType(kTurnRefresh, kStunError), 0x0114);
}

TEST(StunMessageTest, BuilderRefusesWhatDoesNotFit) {
  const uint8_t tid[12] = {};
  StunBuilder b(0x0001, tid);
  std::vector<uint8_t> big(kStunMaxMessage, 0x55);
  // 20 bytes of message header, 4 of attribute header and kStunMaxMessage - 24 of value fill the
  // message to the last byte, so this Add must still succeed.
  b.Add(kAttrData, big.data(), kStunMaxMessage - 24);
  ASSERT_FALSE(b.Failed());
  const uint32_t before = b.Size();
  b.Add(kAttrData, big.data(), 8);
  EXPECT_TRUE(b.Failed());
  // The refused attribute leaves no partial bytes behind.
  EXPECT_EQ(b.Size(), before);
  StunBuilder closed(0x0001, tid);
  closed.AddFingerprint().AddText(kAttrSoftware, "late");
  EXPECT_TRUE(closed.Failed());
}

TEST(ChannelDataTest, FramesRoundTripAndBadFramesAreRefused) {
  const uint8_t payload[5] = {1, 2, 3, 4, 5};
  uint8_t out[16];
  // 4 header bytes and 5 of payload make 9, padded to 12. The length field still says 5, which is
  // what Parse reports.
  ASSERT_EQ(ChannelData::Write(0x4001, payload, 5, out, sizeof(out)), 12u);
  ChannelData frame;
  ASSERT_TRUE(frame.Parse(out, 12));
  EXPECT_EQ(frame.channel, 0x4001);
  ASSERT_EQ(frame.length, 5u);
  EXPECT_EQ(std::memcmp(frame.data, payload, 5), 0);
  // Without padding (allowed over UDP) it still reads.
  EXPECT_TRUE(frame.Parse(out, 9));
  EXPECT_FALSE(frame.Parse(out, 8));  // length past the datagram
  out[0] = 0x80;                      // channel out of range
  EXPECT_FALSE(frame.Parse(out, 12));
  // 0x3FFF is one below the lowest channel number. The next call has a valid channel but 11 bytes
  // of room for a 12-byte frame; both report failure as size 0.
  EXPECT_EQ(ChannelData::Write(0x3FFF, payload, 5, out, sizeof(out)), 0u);
  EXPECT_EQ(ChannelData::Write(0x4000, payload, 5, out, 11), 0u);
}

}  // namespace
}  // namespace oNet2::nat
