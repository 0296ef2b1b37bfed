// What the voice loop's tests send and how they compare what comes out: a
// tone under a slow swell (a voice's syllables in its band), WAV files of
// it, the output's left channel, and the best correlation of the two over
// the lags the loop can add.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <numbers>
#include <string>
#include <vector>

namespace voice_signals {

constexpr uint32_t kRate = 48000;

// `seconds` of a `frequency` tone of peak `amplitude`, swelling from 0 to the
// peak and back `swells` times a second (0: a steady tone).
inline std::vector<float> Swell(float seconds, float frequency, float amplitude, float swells) {
  std::vector<float> out(static_cast<size_t>(seconds * kRate));
  for (size_t i = 0; i < out.size(); ++i) {
    const double t = static_cast<double>(i) / kRate;
    const double envelope = swells > 0 ? 0.5 * (1.0 - std::cos(2.0 * std::numbers::pi * swells * t)) : 1.0;
    out[i] = static_cast<float>(amplitude * envelope * std::sin(2.0 * std::numbers::pi * frequency * t));
  }
  return out;
}

inline void Put(std::string* b, uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) b->push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// A WAV file of the samples: 16-bit PCM (format 1) or 32-bit float
// (format 3), the samples copied into every channel.
inline std::string Wav(const std::vector<float>& samples, uint16_t format, uint16_t channels, uint32_t rate = kRate,
                       uint16_t bits = 0) {
  if (bits == 0) bits = format == 3 ? 32 : 16;
  std::string data;
  for (float x : samples) {
    for (uint16_t c = 0; c < channels; ++c) {
      if (format == 3) {
        uint32_t word;
        std::memcpy(&word, &x, sizeof(word));
        Put(&data, word, 4);
      } else {
        Put(&data, static_cast<uint16_t>(static_cast<int16_t>(std::lround(std::clamp(x, -1.0f, 1.0f) * 32767.0f))),
            bits / 8);
      }
    }
  }
  std::string b = "RIFF";
  Put(&b, static_cast<uint32_t>(36 + data.size()), 4);
  b += "WAVEfmt ";
  Put(&b, 16, 4);
  Put(&b, format, 2);
  Put(&b, channels, 2);
  Put(&b, rate, 4);
  Put(&b, rate * channels * bits / 8, 4);
  Put(&b, static_cast<uint32_t>(channels * bits / 8), 2);
  Put(&b, bits, 2);
  b += "data";
  Put(&b, static_cast<uint32_t>(data.size()), 4);
  return b + data;
}

inline void Write(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// The left channel of the kit's 16-bit stereo WAV output.
inline std::vector<float> LeftChannel(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  const std::string b((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<float> out;
  for (size_t at = 44; at + 4 <= b.size(); at += 4) {
    const auto v = static_cast<int16_t>(static_cast<uint8_t>(b[at]) | (static_cast<uint8_t>(b[at + 1]) << 8));
    out.push_back(static_cast<float>(v) / 32768.0f);
  }
  return out;
}

inline double Peak(const std::vector<float>& x) {
  double peak = 0;
  for (float v : x) peak = std::max(peak, std::fabs(static_cast<double>(v)));
  return peak;
}

// Pearson's correlation of x with y shifted by `lag` over x's first n.
inline double Correlation(const std::vector<double>& x, const std::vector<double>& y, size_t lag, size_t n) {
  if (lag + n > y.size() || n > x.size() || n == 0) return 0;
  double mx = 0, my = 0;
  for (size_t i = 0; i < n; ++i) mx += x[i], my += y[i + lag];
  mx /= static_cast<double>(n);
  my /= static_cast<double>(n);
  double sxy = 0, sx = 0, sy = 0;
  for (size_t i = 0; i < n; ++i) {
    const double a = x[i] - mx, b = y[i + lag] - my;
    sxy += a * b, sx += a * a, sy += b * b;
  }
  return sx > 0 && sy > 0 ? sxy / std::sqrt(sx * sy) : 0;
}

// The RMS of each 10 ms of the samples.
inline std::vector<double> Envelope(const std::vector<float>& x) {
  constexpr size_t kWindow = kRate / 100;
  std::vector<double> out;
  for (size_t at = 0; at + kWindow <= x.size(); at += kWindow) {
    double sum = 0;
    for (size_t i = 0; i < kWindow; ++i) sum += static_cast<double>(x[at + i]) * x[at + i];
    out.push_back(std::sqrt(sum / kWindow));
  }
  return out;
}

struct Match {
  double envelope = 0;  // the envelopes' best correlation
  double wave = 0;      // the samples' best correlation near that lag
  size_t lag = 0;       // in samples
};

// How well the output carries the input: the envelopes over lags up to
// half a second, then the samples within 10 ms of that lag, over the
// input's whole length.
inline Match Compare(const std::vector<float>& in, const std::vector<float>& out) {
  Match m;
  const std::vector<double> a = Envelope(in), b = Envelope(out);
  size_t best = 0;
  for (size_t lag = 0; lag <= 50; ++lag) {
    const double c = Correlation(a, b, lag, a.size());
    if (c > m.envelope) m.envelope = c, best = lag;
  }
  const std::vector<double> x(in.begin(), in.end()), y(out.begin(), out.end());
  const size_t centre = best * (kRate / 100), from = centre > 480 ? centre - 480 : 0;
  for (size_t lag = from; lag <= centre + 480; ++lag) {
    const double c = Correlation(x, y, lag, x.size());
    if (c > m.wave) m.wave = c, m.lag = lag;
  }
  return m;
}

}  // namespace voice_signals
