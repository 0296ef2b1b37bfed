// The sensors' settings records and the detection rule: the readers' checks,
// SignalStrength's worked values and the threshold.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "game/interfaces/signature.h"
#include "game/radar/sensor_settings.h"

namespace {

// Feeds fixed channel values and byte images of settings records to the detection functions and
// checks the numbers and verdicts that come back. FixedSignature answers three channels from its
// constructor and zero for the others, so a strength case needs no game object. StandInRadar is
// the valid record behind both the strength cases and the radar reader's cases. The reader tests
// overwrite one float of a valid record at a byte offset and expect the reader to refuse the
// result.
class FixedSignature final : public ISignature {
 public:
  FixedSignature(float c0, float c1, float c2) : c_{c0, c1, c2} {}
  float GetChannel0() const override { return c_[0]; }
  float GetChannel3() const override { return 0.0f; }
  float GetChannel1() const override { return c_[1]; }
  float GetChannel4() const override { return 0.0f; }
  float GetChannel2() const override { return c_[2]; }
  float GetChannel5() const override { return 0.0f; }
  oStringA GetName() const override { return oStringA(); }
  void AddProvider(ISignatureSource*) override {}
  void RemoveProvider(ISignatureSource*) override {}

 private:
  float c_[3];
};

// The stand-in sensor: 4000 m, 1 s, references 3000/2000/1500 m, exponent 2,
// threshold 0.2, holds 4 s and 8 s.
RadarSettings StandInRadar() {
  return RadarSettings{4000.0f, 1.0f, {3000.0f, 2000.0f, 1500.0f}, 2.0f, 0.0f, 0.2f, 4.0f, 8.0f};
}

TEST(SignalStrength, WorkedValuesOfTheStrongestChannel) {
  const RadarSettings settings = StandInRadar();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    FixedSignature signature;
    float distance;
    float raw;
    float signal;
  };
  const Case cases[] = {
      {"at the reference range", {1, 0, 0}, 3000.0f, 1.0f, 1.0f},
      {"at twice the reference range", {1, 0, 0}, 6000.0f, 0.25f, 0.0625f},
      {"the strongest of three channels", {0.1f, 1, 0}, 2000.0f, 1.0f, 1.0f},
      {"channel 2 beyond its reference", {0, 0, 1}, 3000.0f, 0.25f, 0.0625f},
      {"close in, stronger than 1", {1, 0, 0}, 1500.0f, 4.0f, 1.0f},
      {"no signature at the centre (0/0)", {0, 0, 0}, 0.0f, 0.0f, 0.0f},
      {"a channel that is not a number", {nan, 0.5f, 0}, 2000.0f, 0.5f, 0.375f},
      {"at the threshold", {0.2f, 0, 0}, 3000.0f, 0.2f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const float raw = SignalStrength(c.distance, &c.signature, &settings);
    EXPECT_NEAR(raw, c.raw, 1e-6f);
    // The raw strength may exceed 1, as with 4 at half the reference range; ThresholdSignal is
    // what limits the result to 1.
    EXPECT_NEAR(ThresholdSignal(raw, settings.signalThreshold), c.signal, 1e-6f);
  }
}

TEST(SignalStrength, MissingSignatureOrSettingsGiveZero) {
  const RadarSettings settings = StandInRadar();
  const FixedSignature strong(100, 100, 100);
  EXPECT_EQ(SignalStrength(10.0f, nullptr, &settings), 0.0f);
  EXPECT_EQ(SignalStrength(10.0f, &strong, static_cast<const RadarSettings*>(nullptr)), 0.0f);
  EXPECT_EQ(SignalStrength(10.0f, &strong, nullptr, 2.0f), 0.0f);
  // A weapon's own record: only its references and exponent matter.
  const float references[3] = {100.0f, 100.0f, 100.0f};
  // 100 * (100 / 1000)^1 = 10, from bare references without a settings record.
  EXPECT_NEAR(SignalStrength(1000.0f, &strong, references, 1.0f), 10.0f, 1e-4f);
}

// The record is 40 bytes: range at 0, interval at 4, three references from 8, exponent at 20,
// threshold at 28 and the two holds at 32 and 36.
TEST(RadarSettingsRecord, ReadAtItsOffsetsAndCheckedBeforeUse) {
  const RadarSettings good = StandInRadar();
  RadarSettings out{};
  ASSERT_TRUE(ReadRadarSettings(&good, sizeof good, &out));
  EXPECT_EQ(std::memcmp(&out, &good, sizeof good), 0);
  uint8_t bytes[40];
  std::memcpy(bytes, &good, sizeof bytes);
  float at;
  std::memcpy(&at, bytes + 20, 4);
  EXPECT_EQ(at, 2.0f);  // the exponent at 20
  std::memcpy(&at, bytes + 36, 4);
  EXPECT_EQ(at, 8.0f);  // the target hold at 36

  struct Case {
    const char* what;
    uint32_t offset;
    float value;
  };
  const float inf = std::numeric_limits<float>::infinity();
  const Case bad[] = {
      {"zero range", 0, 0.0f},
      {"negative interval", 4, -1.0f},
      {"zero reference", 12, 0.0f},
      {"exponent not finite", 20, inf},
      {"threshold of 1", 28, 1.0f},
      {"negative threshold", 28, -0.1f},
      {"negative contact hold", 32, -1.0f},
      {"target hold not a number", 36, std::nanf("")},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.what);
    uint8_t record[40];
    std::memcpy(record, &good, sizeof record);
    std::memcpy(record + c.offset, &c.value, 4);
    // Starts as a copy of the good record, so the comparison below shows that a refused read
    // leaves the caller's record as it was.
    RadarSettings kept = good;
    const char* reason = nullptr;
    EXPECT_FALSE(ReadRadarSettings(record, sizeof record, &kept, &reason));
    EXPECT_NE(reason, nullptr);
    EXPECT_EQ(std::memcmp(&kept, &good, sizeof good), 0);
  }
  // The unread field at 24 may hold anything.
  uint8_t record[40];
  std::memcpy(record, &good, sizeof record);
  std::memcpy(record + 24, &inf, 4);
  EXPECT_TRUE(ReadRadarSettings(record, sizeof record, &out));
  // One byte short of the record is refused, as is a null source with the full size.
  EXPECT_FALSE(ReadRadarSettings(record, 39, &out));
  EXPECT_FALSE(ReadRadarSettings(nullptr, 40, &out));
}

// This record is 28 bytes: two 32-bit words, then floats from offset 8. Each bad case changes a
// single float, so that field alone causes the refusal.
TEST(VisualSettingsRecord, ReadAtItsOffsetsAndCheckedBeforeUse) {
  const VisualSettings good{0xFFFFFFFFu, 0xFFFFFFFFu, 3000.0f, 5000.0f, 30.0f, 10.0f, 0.5f};
  VisualSettings out{};
  ASSERT_TRUE(ReadVisualSettings(&good, sizeof good, &out));
  EXPECT_EQ(out.keepRange, 5000.0f);
  EXPECT_EQ(out.interval, 0.5f);
  struct Case {
    const char* what;
    uint32_t offset;
    float value;
  };
  const Case bad[] = {
      {"zero acquire range", 8, 0.0f},
      {"negative keep range", 12, -1.0f},
      {"angle not finite", 16, std::numeric_limits<float>::infinity()},
      {"negative lost-sight time", 20, -0.5f},
      {"zero interval", 24, 0.0f},
  };
  for (const Case& c : bad) {
    SCOPED_TRACE(c.what);
    uint8_t record[28];
    std::memcpy(record, &good, sizeof record);
    std::memcpy(record + c.offset, &c.value, 4);
    EXPECT_FALSE(ReadVisualSettings(record, sizeof record, &out));
  }
  EXPECT_FALSE(ReadVisualSettings(&good, 27, &out));
}

}  // namespace
