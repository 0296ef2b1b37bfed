#include <gtest/gtest.h>
#include <opus/opus.h>

#include <cmath>
#include <vector>

#include "engine/net/voice_codec_factory.h"

namespace oNet2 {
namespace {

constexpr int32_t kRate = 48000;
constexpr uint32_t kFrame = 960;  // 20 ms at 48 kHz

// A voiced sound: a 140 Hz fundamental with falling harmonics, slowly
// swelling, as a stand-in for speech.
std::vector<float> VoiceSignal(uint32_t samples, uint32_t channels) {
  std::vector<float> out(samples * channels);
  const double pi = 3.14159265358979323846;
  for (uint32_t i = 0; i < samples; ++i) {
    const double t = static_cast<double>(i) / kRate;
    double v = 0.0;
    for (int h = 1; h <= 8; ++h) v += std::sin(2.0 * pi * 140.0 * h * t) / h;
    v *= 0.25 * (0.6 + 0.4 * std::sin(2.0 * pi * 3.0 * t));
    for (uint32_t c = 0; c < channels; ++c) out[i * channels + c] = static_cast<float>(v);
  }
  return out;
}

// The best normalised correlation of b against a over lags 0..maxLag (the
// codec delays its output by its look-ahead).
double BestCorrelation(const std::vector<float>& a, const std::vector<float>& b, uint32_t skip, uint32_t maxLag) {
  double best = -1.0;
  for (uint32_t lag = 0; lag <= maxLag; ++lag) {
    double ab = 0, aa = 0, bb = 0;
    for (size_t i = skip; i + lag < b.size() && i < a.size(); ++i) {
      ab += a[i] * b[i + lag];
      aa += a[i] * a[i];
      bb += b[i + lag] * b[i + lag];
    }
    if (aa > 0 && bb > 0) best = std::max(best, ab / std::sqrt(aa * bb));
  }
  return best;
}

TEST(VoiceCodec, FramesRoundTripWithHighCorrelation) {
  struct Case {
    int32_t channels;
    int32_t bitRate;
    int32_t application;
  };
  const Case cases[] = {{1, 32000, OPUS_APPLICATION_VOIP},
                        {2, 64000, OPUS_APPLICATION_AUDIO},
                        {1, 24000, OPUS_APPLICATION_RESTRICTED_LOWDELAY}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.channels << " ch, " << c.bitRate << " b/s, app " << c.application);
    VoiceCodecFactory factory;
    VoiceEncoderRef encoder;
    VoiceDecoderRef decoder;
    factory.CreateEncoder(encoder, c.channels, kRate, c.bitRate, c.application);
    factory.CreateDecoder(decoder, c.channels, kRate);
    ASSERT_TRUE(encoder && encoder->IsValid());
    ASSERT_TRUE(decoder && decoder->IsValid());

    const uint32_t frames = 50;
    const std::vector<float> input = VoiceSignal(frames * kFrame, c.channels);
    std::vector<float> left, decodedLeft;
    std::vector<float> out(kFrame * c.channels);
    for (uint32_t f = 0; f < frames; ++f) {
      const oStringA packet = encoder->Encode({kFrame, input.data() + f * kFrame * c.channels});
      ASSERT_GT(packet.Length(), 0);
      ASSERT_LE(static_cast<uint32_t>(packet.Length()), kMaxVoicePacket);
      ASSERT_EQ(decoder->Decode(packet, {static_cast<uint32_t>(out.size()), out.data()}), static_cast<int32_t>(kFrame));
      for (uint32_t i = 0; i < kFrame; ++i) {
        left.push_back(input[(f * kFrame + i) * c.channels]);
        decodedLeft.push_back(out[i * c.channels]);
      }
    }
    const double r = BestCorrelation(left, decodedLeft, 4 * kFrame, 1200);
    EXPECT_GT(r, 0.85);  // a broken round trip is near 0
  }
}

TEST(VoiceCodec, EmptyPacketConcealsAndOverlongPacketIsRefused) {
  VoiceCodecFactory factory;
  VoiceEncoderRef encoder;
  VoiceDecoderRef decoder;
  factory.CreateEncoder(encoder, 1, kRate, 32000, OPUS_APPLICATION_VOIP);
  factory.CreateDecoder(decoder, 1, kRate);
  const std::vector<float> input = VoiceSignal(10 * kFrame, 1);
  std::vector<float> out(kFrame);
  for (uint32_t f = 0; f < 10; ++f) {
    const oStringA packet = encoder->Encode({kFrame, input.data() + f * kFrame});
    ASSERT_EQ(decoder->Decode(packet, {kFrame, out.data()}), static_cast<int32_t>(kFrame));
  }
  // A lost packet: concealment continues the voice, so the output is not
  // silent.
  std::fill(out.begin(), out.end(), 0.0f);
  ASSERT_EQ(decoder->Decode(oStringA(), {kFrame, out.data()}), static_cast<int32_t>(kFrame));
  double energy = 0;
  for (float v : out) energy += v * v;
  EXPECT_GT(energy, 0.0);

  // One byte over the limit: refused, the output untouched.
  oStringA overlong;
  overlong.AppendChars(std::string(kMaxVoicePacket + 1, '\x01').c_str(), kMaxVoicePacket + 1);
  ASSERT_EQ(static_cast<uint32_t>(overlong.Length()), kMaxVoicePacket + 1);
  std::fill(out.begin(), out.end(), 7.0f);
  EXPECT_EQ(decoder->Decode(overlong, {kFrame, out.data()}), OPUS_BAD_ARG);
  for (float v : out) ASSERT_EQ(v, 7.0f);
  // Exactly the limit is read (garbage gets Opus's own verdict, not the
  // length refusal).
  oStringA limit;
  limit.AppendChars(std::string(kMaxVoicePacket, '\x01').c_str(), kMaxVoicePacket);
  EXPECT_NE(decoder->Decode(limit, {kFrame, out.data()}), OPUS_BAD_ARG);
}

TEST(VoiceCodec, OutputIsCappedAtThePacketLimitAndBadFramesGiveEmptyPackets) {
  VoiceCodecFactory factory;
  VoiceEncoderRef encoder;
  // The top bit rate over a 60 ms stereo frame would want ~3.8 KB.
  factory.CreateEncoder(encoder, 2, kRate, 510000, OPUS_APPLICATION_AUDIO);
  ASSERT_TRUE(encoder->IsValid());
  const uint32_t frame = 2880;
  std::vector<float> noise(frame * 2);
  uint32_t seed = 12345;
  for (float& v : noise) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>(static_cast<int32_t>(seed) / 2147483648.0);
  }
  for (int i = 0; i < 3; ++i) {
    const oStringA packet = encoder->Encode({frame, noise.data()});
    ASSERT_GT(packet.Length(), 0);
    EXPECT_LE(static_cast<uint32_t>(packet.Length()), kMaxVoicePacket);
  }
  // 100 samples is no Opus frame size: an empty packet.
  EXPECT_EQ(encoder->Encode({100, noise.data()}).Length(), 0);

  // Settings Opus refuses still give objects that code nothing.
  VoiceEncoderRef badEncoder;
  VoiceDecoderRef badDecoder;
  factory.CreateEncoder(badEncoder, 3, kRate, 32000, OPUS_APPLICATION_VOIP);
  factory.CreateDecoder(badDecoder, 1, 44100);
  EXPECT_FALSE(badEncoder->IsValid());
  EXPECT_FALSE(badDecoder->IsValid());
  EXPECT_EQ(badEncoder->Encode({kFrame, noise.data()}).Length(), 0);
  std::vector<float> out(kFrame);
  EXPECT_LT(badDecoder->Decode(oStringA(), {kFrame, out.data()}), 0);
}

TEST(VoiceCodec, FactoryReplacesWhatThePointerHeld) {
  VoiceCodecFactory factory;
  VoiceDecoderRef decoder;
  factory.CreateDecoder(decoder, 1, kRate);
  VoiceDecoderRef kept = decoder;  // a second holder of the first decoder
  VoiceDecoder* first = decoder.Get();
  factory.CreateDecoder(decoder, 2, kRate);
  EXPECT_NE(decoder.Get(), first);
  EXPECT_EQ(kept.Get(), first);
  EXPECT_EQ(kept->Channels(), 1);
  EXPECT_EQ(decoder->Channels(), 2);
}

}  // namespace
}  // namespace oNet2
