/*
 * Converts a sound bank between its packed binary image and a BankContent of vectors. The image is
 * a header of 32-bit words, ten tables of fixed-size records, then 16-bit samples that fill the
 * rest. ReadBank checks the header and the total size first, then copies the tables in order, and
 * only then checks the values and the index ranges between tables. WriteBank emits the same words
 * in the same order, so a change to a record must be made in both functions and in the size
 * constants.
 */
#include "platform/sound/ssnd_bank.h"

#include <cmath>
#include <cstring>

namespace ssnd {
namespace {

// Bytes each record takes in the image, which is four times the number of fields read for it. A
// sound has 15 fields, so 15 * 4 = 60; a child has 2, so 8. A wrong value here makes the size
// check disagree with what the reader consumes.
constexpr uint32_t kBusSize = 20, kSoundSize = 60, kContainerSize = 20, kChildSize = 8, kEventSize = 12,
                   kActionSize = 12, kCurveSize = 20, kPointSize = 8, kStateSize = 16, kMarkerSize = 12;

// A cursor without bounds checks: the caller must have proved that the bytes exist. memcpy is used
// because the image pointer need not be aligned for 32-bit access. Values are taken in the byte
// order of the host.
struct Reader {
  const uint8_t* p;
  uint32_t U() {
    uint32_t v;
    std::memcpy(&v, p, 4);
    p += 4;
    return v;
  }
  float F() {
    float v;
    std::memcpy(&v, p, 4);
    p += 4;
    return v;
  }
};

struct Writer {
  std::vector<uint8_t> bytes;
  void U(uint32_t v) {
    const auto* b = reinterpret_cast<const uint8_t*>(&v);
    bytes.insert(bytes.end(), b, b + 4);
  }
  // Goes through the bit pattern, so a float is stored exactly and Reader::F gets the same bits
  // back.
  void F(float v) {
    uint32_t u;
    std::memcpy(&u, &v, 4);
    U(u);
  }
};

// Returns false in every case, so a check can report and leave in one statement. A null error
// drops the text.
bool Fail(std::string* error, const std::string& text) {
  if (error) *error = text;
  return false;
}

// The 64-bit parameters keep the sum of two 32-bit table fields from wrapping. An empty range may
// start at total itself: first 5, count 0, total 5 passes.
bool InRange(uint64_t first, uint64_t count, uint64_t total) { return first + count <= total; }

}  // namespace

bool ReadBank(const void* image, size_t size, BankContent* out, std::string* error) {
  if (!image || size < kBankHeaderSize) return Fail(error, "sound bank: image shorter than its header");
  Reader r{static_cast<const uint8_t*>(image)};
  if (r.U() != kBankMagic) return Fail(error, "sound bank: not an SSB1 image");
  const uint32_t version = r.U();
  if (version != kBankVersion) return Fail(error, "sound bank: version " + std::to_string(version) + " is not 1");
  // Filled locally and moved to the caller only after the last check, so a failed read leaves *out
  // as it was.
  BankContent c;
  c.id = r.U();
  uint32_t counts[10];
  for (uint32_t& n : counts) {
    n = r.U();
    if (n > kMaxBankCount) return Fail(error, "sound bank: table count " + std::to_string(n) + " too large");
  }
  const uint32_t dataSize = r.U();
  static constexpr uint32_t kSizes[10] = {kBusSize,    kSoundSize, kContainerSize, kChildSize, kEventSize,
                                          kActionSize, kCurveSize, kPointSize,     kStateSize, kMarkerSize};
  uint64_t total = kBankHeaderSize;
  // The sum must equal the image size exactly, so both a truncated image and one with trailing
  // bytes are refused. This has to come before the resizes below: it bounds the unchecked reads
  // and keeps the allocations in proportion to the image.
  for (int i = 0; i < 10; ++i) total += static_cast<uint64_t>(counts[i]) * kSizes[i];
  const uint64_t tablesEnd = total;
  total += dataSize;
  if (total != size || dataSize % 2 != 0) {
    return Fail(error, "sound bank: tables and data (" + std::to_string(total) + " bytes) do not fill the image (" +
                           std::to_string(size) + " bytes)");
  }
  c.buses.resize(counts[0]);
  // Fields are read in image order because a braced list is evaluated left to right; the same
  // calls as ordinary function arguments would have no such guarantee.
  for (BankBus& b : c.buses) b = {r.U(), r.U(), r.F(), r.U(), r.F()};
  c.sounds.resize(counts[1]);
  for (BankSound& s : c.sounds) {
    s.id = r.U(), s.bus = r.U(), s.flags = r.U(), s.sampleRate = r.U(), s.channels = r.U(), s.dataOffset = r.U();
    s.frames = r.U(), s.fileId = r.U(), s.volumeDb = r.F(), s.loopStart = r.U(), s.loopEnd = r.U(), s.radius = r.F();
    s.exitCue = r.U(), s.auxBus = r.U(), s.auxDb = r.F();
  }
  c.containers.resize(counts[2]);
  for (BankContainer& k : c.containers) k = {r.U(), r.U(), r.U(), r.U(), r.U()};
  c.children.resize(counts[3]);
  for (BankChild& k : c.children) k = {r.U(), r.U()};
  c.events.resize(counts[4]);
  for (BankEvent& e : c.events) e = {r.U(), r.U(), r.U()};
  c.actions.resize(counts[5]);
  for (BankAction& a : c.actions) a = {r.U(), r.U(), r.U()};
  c.curves.resize(counts[6]);
  for (BankCurve& k : c.curves) k = {r.U(), r.U(), r.U(), r.U(), r.U()};
  c.points.resize(counts[7]);
  for (BankPoint& pt : c.points) pt = {r.F(), r.F()};
  c.states.resize(counts[8]);
  for (BankState& s : c.states) s = {r.U(), r.U(), r.U(), r.F()};
  c.markers.resize(counts[9]);
  for (BankMarker& m : c.markers) m = {r.U(), r.U(), r.U()};
  c.samples.resize(dataSize / 2);
  // The guard keeps memcpy from being given the data pointer of an empty vector, which may be
  // null.
  if (dataSize) std::memcpy(c.samples.data(), static_cast<const uint8_t*>(image) + tablesEnd, dataSize);

  // References inside the bank and values the mixer relies on.
  for (const BankBus& b : c.buses) {
    if (b.effect > kEffectReverb || !std::isfinite(b.volumeDb) || !std::isfinite(b.effectValue) || b.effectValue < 0 ||
        b.effectValue > 4) {
      return Fail(error, "sound bank: bus " + std::to_string(b.id) + " has an invalid effect or volume");
    }
  }
  for (const BankSound& s : c.sounds) {
    const std::string name = "sound bank: sound " + std::to_string(s.id);
    if (s.channels < 1 || s.channels > 2) return Fail(error, name + " has " + std::to_string(s.channels) + " channels");
    if (s.sampleRate < 8000 || s.sampleRate > 192000) return Fail(error, name + " has an invalid sample rate");
    if (!std::isfinite(s.volumeDb) || !std::isfinite(s.radius) || s.radius < 0 || !std::isfinite(s.auxDb)) {
      return Fail(error, name + " has an invalid volume or radius");
    }
    // dataOffset counts bytes while the table holds 16-bit samples, hence the halving. A stereo
    // sound with offset 400 and 100 frames needs samples 200 to 399. Streamed, external and
    // audio-input sounds skip this check.
    if (!(s.flags & (kSoundStreamed | kSoundExternal | kSoundAudioInput)) &&
        !InRange(s.dataOffset / 2ull, static_cast<uint64_t>(s.frames) * s.channels, c.samples.size())) {
      return Fail(error, name + " lies outside the sample data");
    }
    if (s.dataOffset % 2 != 0) return Fail(error, name + " has an odd data offset");
    // A loopEnd of 0 stands for the end of the sound. With 1000 frames and loopEnd 0, a loopStart
    // of 999 passes and 1000 fails; an exit cue may equal the frame count.
    const uint32_t loopEnd = s.loopEnd ? s.loopEnd : s.frames;
    if (loopEnd > s.frames || (s.loopStart >= loopEnd && s.frames > 0) || s.exitCue > s.frames) {
      return Fail(error, name + " has a loop or cue outside its frames");
    }
  }
  for (const BankContainer& k : c.containers) {
    if (!InRange(k.firstChild, k.childCount, c.children.size())) {
      return Fail(error, "sound bank: container " + std::to_string(k.id) + " children outside the table");
    }
  }
  for (const BankEvent& e : c.events) {
    if (!InRange(e.firstAction, e.actionCount, c.actions.size())) {
      return Fail(error, "sound bank: event " + std::to_string(e.id) + " actions outside the table");
    }
  }
  for (const BankAction& a : c.actions) {
    if (a.type < kActionPlay || a.type > kActionSetSwitch) {
      return Fail(error, "sound bank: action type " + std::to_string(a.type) + " unknown");
    }
  }
  for (const BankCurve& k : c.curves) {
    // Must precede the loop below, which indexes the points table with this range. An empty curve
    // is refused.
    if (k.pointCount == 0 || !InRange(k.firstPoint, k.pointCount, c.points.size()) || k.property > kPropertyLowPass) {
      return Fail(error, "sound bank: curve of RTPC " + std::to_string(k.rtpc) + " is invalid");
    }
    for (uint32_t i = 0; i < k.pointCount; ++i) {
      const BankPoint& pt = c.points[k.firstPoint + i];
      // Each x must be strictly greater than the one before: 0, 5, 5 fails at the third point.
      if (!std::isfinite(pt.x) || !std::isfinite(pt.y) || (i > 0 && !(pt.x > c.points[k.firstPoint + i - 1].x))) {
        return Fail(error, "sound bank: curve of RTPC " + std::to_string(k.rtpc) + " has unordered points");
      }
    }
  }
  for (const BankState& s : c.states) {
    if (!std::isfinite(s.volumeDb)) return Fail(error, "sound bank: state volume is not finite");
  }
  *out = std::move(c);
  return true;
}

// Does no checking of its own; ReadBank accepts the result only if the content meets its limits.
std::vector<uint8_t> WriteBank(const BankContent& c) {
  Writer w;
  w.U(kBankMagic);
  w.U(kBankVersion);
  w.U(c.id);
  for (size_t n : {c.buses.size(), c.sounds.size(), c.containers.size(), c.children.size(), c.events.size(),
                   c.actions.size(), c.curves.size(), c.points.size(), c.states.size(), c.markers.size()}) {
    w.U(static_cast<uint32_t>(n));
  }
  // Sizes are stored in bytes, two per sample, which also meets the reader's demand for an even
  // size.
  w.U(static_cast<uint32_t>(c.samples.size() * 2));
  for (const BankBus& b : c.buses) w.U(b.id), w.U(b.parent), w.F(b.volumeDb), w.U(b.effect), w.F(b.effectValue);
  for (const BankSound& s : c.sounds) {
    w.U(s.id), w.U(s.bus), w.U(s.flags), w.U(s.sampleRate), w.U(s.channels), w.U(s.dataOffset), w.U(s.frames);
    w.U(s.fileId), w.F(s.volumeDb), w.U(s.loopStart), w.U(s.loopEnd), w.F(s.radius), w.U(s.exitCue), w.U(s.auxBus);
    w.F(s.auxDb);
  }
  for (const BankContainer& k : c.containers)
    w.U(k.id), w.U(k.switchGroup), w.U(k.defaultChild), w.U(k.firstChild), w.U(k.childCount);
  for (const BankChild& k : c.children) w.U(k.state), w.U(k.sound);
  for (const BankEvent& e : c.events) w.U(e.id), w.U(e.firstAction), w.U(e.actionCount);
  for (const BankAction& a : c.actions) w.U(a.type), w.U(a.target), w.U(a.value);
  for (const BankCurve& k : c.curves) w.U(k.rtpc), w.U(k.target), w.U(k.property), w.U(k.firstPoint), w.U(k.pointCount);
  for (const BankPoint& p : c.points) w.F(p.x), w.F(p.y);
  for (const BankState& s : c.states) w.U(s.group), w.U(s.state), w.U(s.bus), w.F(s.volumeDb);
  for (const BankMarker& m : c.markers) w.U(m.sound), w.U(m.frame), w.U(m.id);
  const auto* data = reinterpret_cast<const uint8_t*>(c.samples.data());
  w.bytes.insert(w.bytes.end(), data, data + c.samples.size() * 2);
  return w.bytes;
}

}  // namespace ssnd
