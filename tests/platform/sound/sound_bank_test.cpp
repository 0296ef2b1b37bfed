// The "SSB1" reader against images broken one field at a time, and the
// kit's name hash.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "tests/platform/sound/sound_fixture.h"

namespace ssnd_test {
namespace {

using namespace ssnd;

// Overwrites four bytes in the machine's own byte order; offset + 4 must not pass the image's end.
void PutU32(std::vector<uint8_t>& image, size_t offset, uint32_t value) { std::memcpy(&image[offset], &value, 4); }

// Sizes are asserted before single entries are indexed, then one field from several tables stands
// for the rest.
TEST(SoundBank, WrittenBanksReadBackWhole) {
  const BankContent bank = TestBank();
  const auto image = WriteBank(bank);
  BankContent read;
  std::string error;
  ASSERT_TRUE(ReadBank(image.data(), image.size(), &read, &error)) << error;
  EXPECT_EQ(read.id, H("Test"));
  ASSERT_EQ(read.sounds.size(), bank.sounds.size());
  EXPECT_EQ(read.sounds[5].exitCue, 3000u);
  EXPECT_EQ(read.sounds[2].flags, static_cast<uint32_t>(kSoundLoop));
  EXPECT_EQ(read.points[3].y, 1200.0f);
  EXPECT_EQ(read.samples, bank.samples);
}

TEST(SoundBank, BrokenImagesAreRefusedWithAMessage) {
  const auto good = WriteBank(TestBank());
  // Sound records take 60 bytes, so sounds + 60 * 2 + 40 is a field of the third sound, and sounds
  // + 60 * 6 lies just past six of them. A change to the test bank's buses or sounds, or to a
  // record's size, moves these offsets.
  const size_t sounds = kBankHeaderSize + 3 * 20;  // after the three buses
  // The expected text shows which check refused the image, as a wrong offset could trip another
  // one. Values near the top of 32 bits catch sums that wrap: 0xFFFFFFF0 + 16 would come out as 0.
  struct Case {
    const char* name;
    std::function<void(std::vector<uint8_t>&)> spoil;
    const char* message;
  } cases[] = {
      {"short", [](auto& i) { i.resize(40); }, "shorter than its header"},
      {"magic", [](auto& i) { i[0] = 'X'; }, "not an SSB1 image"},
      {"version", [](auto& i) { PutU32(i, 4, 2); }, "version 2"},
      {"absurd count", [](auto& i) { PutU32(i, 16, 0xFFFFFFF0u); }, "too large"},
      {"count past the image", [](auto& i) { PutU32(i, 12, 1000); }, "do not fill the image"},
      {"data size past the image", [](auto& i) { PutU32(i, 52, 0xFFFFFFFEu); }, "do not fill the image"},
      {"truncated", [](auto& i) { i.pop_back(); }, "do not fill the image"},
      {"three channels", [&](auto& i) { PutU32(i, sounds + 16, 3); }, "3 channels"},
      {"sample rate", [&](auto& i) { PutU32(i, sounds + 12, 0); }, "sample rate"},
      {"sound past the data", [&](auto& i) { PutU32(i, sounds + 20, 0xFFFFFFF0u); }, "outside the sample data"},
      {"frames past the data", [&](auto& i) { PutU32(i, sounds + 24, 0x7FFFFFFFu); }, "outside the sample data"},
      {"loop past the frames", [&](auto& i) { PutU32(i, sounds + 60 * 2 + 40, 481); }, "loop or cue"},
      {"children past the table", [&](auto& i) { PutU32(i, sounds + 60 * 6 + 16, 3); }, "children outside"},
      {"actions past the table", [&](auto& i) { PutU32(i, sounds + 60 * 6 + 20 + 16 + 8, 99); }, "actions outside"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case spoils a fresh copy, so damage does not add up.
    auto image = good;
    c.spoil(image);
    BankContent read;
    std::string error;
    EXPECT_FALSE(ReadBank(image.data(), image.size(), &read, &error));
    EXPECT_NE(error.find(c.message), std::string::npos) << error;
  }
}

TEST(SoundBank, CurvesMustHaveOrderedPointsAndActionsAKnownType) {
  // Here the content is spoiled before it is written, so the reader has to judge the values
  // themselves and not a patched image.
  struct Case {
    const char* name;
    std::function<void(BankContent&)> spoil;
  } cases[] = {
      {"unordered points", [](BankContent& c) { c.points[1].x = -1; }},
      {"no points", [](BankContent& c) { c.curves[0].pointCount = 0; }},
      {"points past the table", [](BankContent& c) { c.curves[1].firstPoint = 3; }},
      {"unknown action", [](BankContent& c) { c.actions[0].type = 9; }},
      {"unknown effect", [](BankContent& c) { c.buses[0].effect = 3; }},
      {"non-finite volume", [](BankContent& c) { c.sounds[0].volumeDb = std::numeric_limits<float>::infinity(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BankContent bank = TestBank();
    c.spoil(bank);
    const auto image = WriteBank(bank);
    BankContent read;
    std::string error;
    EXPECT_FALSE(ReadBank(image.data(), image.size(), &read, &error));
    EXPECT_FALSE(error.empty());
  }
}

// FNV-1 multiplies first and then applies the byte. The empty name leaves the starting value
// 2166136261; for "a" the product ends in 0x1F, and 0x1F xor 0x61 gives the final 0x7E.
TEST(SoundBank, NamesHashAsFnv1OfTheLowerCasedText) {
  struct Case {
    const char* name;
    uint32_t hash;
  } cases[] = {{"", 2166136261u}, {"a", 0x050C5D7Eu}, {"A", 0x050C5D7Eu}};
  for (const Case& c : cases) EXPECT_EQ(HashName(c.name), c.hash) << c.name;
  EXPECT_EQ(HashName("Environment_Play"), HashName("environment_play"));
  // The 16-bit overload must agree with the narrow one, so either form of a name finds the same
  // id.
  EXPECT_EQ(HashName(u"Init"), HashName("init"));
  EXPECT_NE(HashName("Pause_b"), HashName("Pause_e"));
}

}  // namespace
}  // namespace ssnd_test
