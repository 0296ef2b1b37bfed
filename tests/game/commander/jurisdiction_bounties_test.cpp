// The bounty map's wire form: the empty map, a round trip that replaces
// what the map held, the values the compact form cannot carry and a peer's
// count that cannot fit or is above 1024.
#include <gtest/gtest.h>

#include <vector>

#include "game/commander/jurisdiction_bounties.h"

namespace {

struct Words {
  std::vector<uint32_t> words = std::vector<uint32_t>(64, 0);
};

TEST(JurisdictionBounties, AnEmptyMapIsTheCountAlone) {
  Words w;
  oBitStream out(w.words.data(), 64 * 32);
  WriteJurisdictionBounties(out, {});
  EXPECT_EQ(out.Position(), 5u);  // compact 0: n = 1, top-bit index 0 in 5 bits
  EXPECT_EQ(w.words[0], 0u);
}

TEST(JurisdictionBounties, ReadingReplacesTheMap) {
  Words w;
  oBitStream out(w.words.data(), 64 * 32);
  const JurisdictionBounties written = {
      {5, 300}, {0xFFFFFFFFFFFFFFFEull, 1}, {7, 0}, {1ull << 40, 4294967295u}, {~0ull, 9}};
  WriteJurisdictionBounties(out, written);
  oBitStream in(w.words.data(), out.Position());
  JurisdictionBounties read = {{99, 1}};
  ASSERT_TRUE(ReadJurisdictionBounties(in, read));
  const JurisdictionBounties expected = {{5, 300}, {0xFFFFFFFFFFFFFFFEull, 1}, {7, 0}, {1ull << 40, 4294967294u}};
  EXPECT_EQ(read, expected);
  EXPECT_EQ(in.Position(), out.Position());
}

TEST(JurisdictionBounties, ACountThatCannotFitReadsNothing) {
  Words w;
  oBitStream out(w.words.data(), 64 * 32);
  out.ApplyFlag(oBitStream::kCompact).WriteUInt32(1000000);
  oBitStream in(w.words.data(), 64 * 32);
  JurisdictionBounties read = {{1, 2}};
  EXPECT_FALSE(ReadJurisdictionBounties(in, read));
  EXPECT_TRUE(read.empty());
}

TEST(JurisdictionBounties, APeersMapAbove1024EntriesReadsNothing) {
  for (const uint32_t entries : {1024u, 1025u}) {
    SCOPED_TRACE(entries);
    std::vector<uint32_t> words(4096, 0);
    oBitStream out(words.data(), 4096 * 32);
    JurisdictionBounties written;
    for (uint32_t i = 0; i < entries; ++i) written[i] = 1;
    WriteJurisdictionBounties(out, written);
    oBitStream in(words.data(), out.Position());
    JurisdictionBounties read;
    EXPECT_EQ(ReadJurisdictionBounties(in, read), entries <= kMaxBountyEntries);
    EXPECT_EQ(read.size(), entries <= kMaxBountyEntries ? entries : 0u);
  }
}

}  // namespace
