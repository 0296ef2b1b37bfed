// The 512-bit Keccak digest with the competition padding: known digests,
// not SHA-3's, and the same digest however the input is cut.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/core/text/keccak_hash.h"

namespace {

TEST(KeccakHash, KnownDigestsWithTheCompetitionPadding) {
  struct Case {
    std::string input;
    const char* hex;
  };
  const Case cases[] = {
      {"",
       "0eab42de4c3ceb9235fc91acffe746b29c29a8c366b7c60e4e67c466f36a4304c00fa9caf9d87976ba469bcbe06713b435f091ef2769fb1"
       "6"
       "0cdab33d3670680e"},
      {"abc",
       "18587dc2ea106b9a1563e32b3312421ca164c7f1f07bc922a9c83d77cea3a1e5d0c69910739025372dc14ac9642629379540c17e2a65b19"
       "d"
       "77aa511a9d00bb96"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.input);
    // HexOf writes lower-case digits and the comparison is case-sensitive, so the expected texts
    // must be lower case too, unlike the SHA-1 ones.
    EXPECT_STREQ(KeccakHash::HexOf(c.input.data(), c.input.size()).Text(), c.hex);
  }
  // SHA-3's padding gives another digest of the empty input.
  EXPECT_STRNE(
      KeccakHash::HexOf("", 0).Text(),
      "a69f73cca23a9ac5c8b567dc185a756e97c982164fe25859e0d1dcc1475c80a615b2123af1f5f94c11e3e9402c3ac558f500199d"
      "95b6d3e301758586281dcd26");
}

TEST(KeccakHash, PiecesGiveTheDigestOfTheWholeAndFinalStartsOver) {
  // A 512-bit Keccak digest absorbs blocks of 72 bytes, and 1025 = 14 * 72 + 17, so the input ends
  // inside a block.
  std::vector<uint8_t> data(1025);
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7 + 3);
  const oStringA whole = KeccakHash::HexOf(data.data(), data.size());
  // 64 digest bytes at two digits each.
  EXPECT_EQ(whole.Length(), 128);
  // 71 and 72 sit just below and exactly on the block size, so pieces both straddle and meet block
  // edges; 512 spans several blocks in one call.
  for (size_t piece : {1u, 71u, 72u, 512u}) {
    SCOPED_TRACE(piece);
    KeccakHash hash;
    for (size_t at = 0; at < data.size(); at += piece) {
      hash.Update(data.data() + at, std::min(piece, data.size() - at));
    }
    EXPECT_STREQ(hash.FinalHex().Text(), whole.Text());
    // No reset is called between the rounds: FinalHex itself must restore the starting state, or
    // the second digest would differ.
    hash.Update(data.data(), data.size());
    EXPECT_STREQ(hash.FinalHex().Text(), whole.Text());
  }
}

}  // namespace
