// The track kinds' data records read out of a description's block: good
// records, records, texts and name arrays that leave the block, null texts;
// and the animation track's weight and clip time.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "game/cameras/cinematic_track_data.h"
#include "game/cameras/cinematic_tracks.h"

namespace {

// A block at offset 16 of a span whose offset 0 stands for null.
class Block {
 public:
  Block() : bytes_(16, 0) {}
  uint32_t Words(std::vector<uint32_t> words) {
    const uint32_t at = static_cast<uint32_t>(bytes_.size());
    bytes_.resize(at + 4 * words.size());
    std::memcpy(&bytes_[at], words.data(), 4 * words.size());
    return at;
  }
  uint32_t Text(const std::string& text, bool terminated = true) {
    const uint32_t at = static_cast<uint32_t>(bytes_.size());
    bytes_.insert(bytes_.end(), text.begin(), text.end());
    if (terminated) bytes_.push_back(0);
    while (bytes_.size() % 4 != 0) bytes_.push_back(terminated ? 0 : 'x');
    return at;
  }
  static uint32_t Bits(float f) {
    uint32_t u;
    std::memcpy(&u, &f, 4);
    return u;
  }
  CinematicBlock View() const { return {bytes_.data(), 16, static_cast<uint32_t>(bytes_.size() - 16)}; }
  uint32_t End() const { return static_cast<uint32_t>(bytes_.size()); }

 private:
  std::vector<uint8_t> bytes_;
};

TEST(CinematicTrackData, AnimationRecordsInsideTheBlockAreReadAndOthersRefused) {
  Block b;
  const uint32_t clip = b.Text("Wave");
  const uint32_t good = b.Words({clip, Block::Bits(0.5f), Block::Bits(1.5f)});
  const uint32_t nameless = b.Words({0, 0, 0});
  const uint32_t outsideName = b.Words({4, 0, 0});
  const uint32_t unterminated = b.Words({b.End() + 12, 0, 0});
  b.Text("abc", false);              // the block ends inside the text
  const uint32_t cut = b.End() - 8;  // a record whose last word lies past the block
  AnimationTrackData data;
  oStringA error;
  ASSERT_TRUE(ReadAnimationTrackData(b.View(), good, &data, &error));
  EXPECT_STREQ(data.clipName, "Wave");
  EXPECT_FLOAT_EQ(data.fadeIn, 0.5f);
  EXPECT_FLOAT_EQ(data.fadeOut, 1.5f);
  ASSERT_TRUE(ReadAnimationTrackData(b.View(), nameless, &data, &error));
  EXPECT_EQ(data.clipName, nullptr);

  struct Case {
    const char* what;
    uint32_t slot;
  } const refused[] = {{"null record", 0},
                       {"record before the block", 4},
                       {"record past the block", cut},
                       {"misaligned record", good + 1},
                       {"name before the block", outsideName},
                       {"name without its end", unterminated}};
  for (const Case& c : refused) {
    error = oStringA();
    EXPECT_FALSE(ReadAnimationTrackData(b.View(), c.slot, &data, &error)) << c.what;
    EXPECT_NE(error.Length(), 0) << c.what;
  }
}

TEST(CinematicTrackData, RigMessageRecordsKeepNullTextsAndRefuseOutsideOnes) {
  Block b;
  const uint32_t gear = b.Text("Gear");
  const uint32_t on = b.Text("ON");
  const uint32_t good = b.Words({0, gear, on, on});
  const uint32_t bad = b.Words({0, gear, on, 0xFFFFFFF0u});
  RigMessageTrackData data;
  oStringA error;
  ASSERT_TRUE(ReadRigMessageTrackData(b.View(), good, &data, &error));
  EXPECT_EQ(data.target, nullptr);
  EXPECT_STREQ(data.message, "Gear");
  EXPECT_STREQ(data.startValue, "ON");
  EXPECT_STREQ(data.endValue, "ON");
  EXPECT_FALSE(ReadRigMessageTrackData(b.View(), bad, &data, &error));
  EXPECT_NE(std::string(error.Text()).find("end value"), std::string::npos);
}

TEST(CinematicTrackData, ThrustRecordsCheckTheirNameArray) {
  Block b;
  const uint32_t left = b.Text("Left");
  const uint32_t right = b.Text("Right");
  const uint32_t names = b.Words({left, 0, right});
  const uint32_t ship = b.Text("Ship");
  const uint32_t good = b.Words({ship, Block::Bits(0.75f), names, 3});
  const uint32_t empty = b.Words({0, Block::Bits(1.0f), 0, 0});
  const uint32_t tooMany = b.Words({ship, 0, names, 0x40000001u});
  const uint32_t pastEnd = b.Words({ship, 0, names, 1000});
  const uint32_t badName = b.Words({ship, 0, b.Words({ship, 8}), 2});
  ThrustTrackData data;
  oStringA error;
  ASSERT_TRUE(ReadThrustTrackData(b.View(), good, &data, &error));
  EXPECT_STREQ(data.attachment, "Ship");
  EXPECT_FLOAT_EQ(data.level, 0.75f);
  ASSERT_EQ(data.thrusters.size(), 3u);
  EXPECT_STREQ(data.thrusters[0], "Left");
  EXPECT_EQ(data.thrusters[1], nullptr);
  EXPECT_STREQ(data.thrusters[2], "Right");
  ASSERT_TRUE(ReadThrustTrackData(b.View(), empty, &data, &error));
  EXPECT_TRUE(data.thrusters.empty());
  EXPECT_EQ(data.attachment, nullptr);
  for (uint32_t slot : {tooMany, pastEnd, badName}) {
    EXPECT_FALSE(ReadThrustTrackData(b.View(), slot, &data, &error)) << slot;
  }
}

TEST(AnimationTrackTiming, WeightIsTheSmallerFadeAndTimeIsClampedToTheClip) {
  struct Case {
    float t, fadeIn, fadeOut, end, weight;
  } const weights[] = {
      {0.0f, 0.0f, 1.0f, 4.0f, 1.0f},   // no fade in: full weight at once
      {0.5f, 1.0f, 1.0f, 4.0f, 0.5f},   // fading in
      {2.0f, 1.0f, 1.0f, 4.0f, 1.0f},   // between the fades
      {3.5f, 1.0f, 1.0f, 4.0f, 0.5f},   // fading out
      {5.0f, 1.0f, 1.0f, 4.0f, 0.0f},   // past the end
      {2.0f, 0.0f, 8.0f, 4.0f, 0.25f},  // a fade out longer than the key
      {0.0f, 0.0f, 8.0f, 4.0f, 0.5f},   //   never reaches 1
      {3.0f, 1.0f, 0.0f, 4.0f, 1.0f},   // no fade out
  };
  for (const Case& c : weights) {
    EXPECT_FLOAT_EQ(AnimationTrack::Weight(c.t, c.fadeIn, c.fadeOut, c.end), c.weight) << c.t << " " << c.fadeOut;
  }
  EXPECT_FLOAT_EQ(AnimationTrack::NormalisedTime(1.0f, 4.0f), 0.25f);
  EXPECT_FLOAT_EQ(AnimationTrack::NormalisedTime(9.0f, 4.0f), 1.0f);  // the last pose held
  EXPECT_FLOAT_EQ(AnimationTrack::NormalisedTime(-1.0f, 4.0f), 0.0f);
  EXPECT_FLOAT_EQ(AnimationTrack::NormalisedTime(1.0f, 0.0f), 0.0f);  // a clip of no length
  EXPECT_FLOAT_EQ(AnimationTrack::NormalisedTime(1.0f, -2.0f), 0.0f);
}

}  // namespace
