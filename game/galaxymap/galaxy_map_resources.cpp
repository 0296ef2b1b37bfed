/*
 * Converts the fixed block of 32-bit words that holds the galaxy map's resource record to and from
 * a GalaxyMapResourcesRecord. Read copies the words, follows those that point at texts, float
 * groups and the template table, then decodes the plain scalars. Write goes the other way, putting
 * the pointed-at data in a tail behind the block and storing offsets to it. Both rely on
 * IsNameWord to tell which words refer to text, and on the same word order for the display
 * settings, so a layout change has to be made on both sides.
 */
#include "game/galaxymap/galaxy_map_resources.h"

#include <cstring>

#include "game/galaxymap/record_words.h"
#include "src/core/memory/ptr32.h"

namespace {

using Record = GalaxyMapResourcesRecord;

using map_words::FloatOf;
using map_words::WordAt;

// Copies the bit pattern without converting the value, so 1.0f becomes 0x3F800000 and not 1.
uint32_t WordOf(float f) {
  uint32_t word;
  std::memcpy(&word, &f, sizeof(word));
  return word;
}

// The result is false in every case, so callers can report and leave in one return statement. A
// null error drops the message.
bool Fail(std::string* error, const char* what, uint32_t word) {
  if (error != nullptr) *error = std::string("GalaxyMapResources word ") + std::to_string(word) + ": " + what;
  return false;
}

// The text at offset, when its terminator lies inside the data.
bool TextAt(const uint8_t* data, size_t size, uint32_t offset, std::string& out) {
  // This test has to come first: it keeps size - offset from wrapping and leaves memchr at least
  // one byte to search.
  if (offset >= size) return false;
  const void* end = std::memchr(data + offset, '\0', size - offset);
  if (end == nullptr) return false;
  out.assign(reinterpret_cast<const char*>(data + offset), static_cast<const uint8_t*>(end) - (data + offset));
  return true;
}

// The sum is made in 64 bits. In 32 bits, offset 0xFFFFFFF0 plus 0x20 would wrap to 0x10 and pass
// as inside.
bool Inside(uint32_t offset, uint64_t bytes, size_t size) { return uint64_t{offset} + bytes <= size; }

// The record's pointer words resolved: `bytes` readable bytes at a word
// (null when they are not all readable), a terminated text at a word.
struct Pointers {
  const uint8_t* data;
  size_t size;
  // Selects how a word is resolved: as a byte offset from data, checked against size, or as a
  // Ptr32 value, where data and size play no part.
  galaxy_map_resources::PointerWords kind;

  const uint8_t* Bytes(uint32_t word, uint64_t bytes) const {
    if (kind == galaxy_map_resources::PointerWords::kOffsets) return Inside(word, bytes, size) ? data + word : nullptr;
    const auto* target = Ptr32<const uint8_t>::FromOffset(word).Get();
    // Where size_t is 32 bits wide, a larger count would be cut short by the cast below and a
    // smaller range would be checked than the caller asked for.
    if (target == nullptr || bytes > SIZE_MAX) return nullptr;
    return resource_arena_detail::ReadableBytesAt(word, static_cast<size_t>(bytes)) == bytes ? target : nullptr;
  }
  bool Text(uint32_t word, std::string& out) const {
    if (kind == galaxy_map_resources::PointerWords::kOffsets) return TextAt(data, size, word, out);
    const char* text = SlotText(Ptr32<const char>::FromOffset(word));
    if (text == nullptr) return false;
    out.assign(text);
    return true;
  }
};

// The display settings' scalars in stored order, as words.
void ReadDisplay(const uint32_t* w, GalaxyMapRenderSettings& d) {
  d.nebulaSizeScale = FloatOf(w[0]);
  // Any non-zero word becomes 1, so a stored 5 is written back as 1.
  d.focusSectorMask = w[1] != 0 ? 1 : 0;
  d.hoverSectorMask = w[2] != 0 ? 1 : 0;
  d.wayPointSectorMask = w[3] != 0 ? 1 : 0;
  // The order here is the stored layout: entry 0 comes from w[4] and entry 14 from w[18], just
  // before the integer in w[19]. WriteDisplay lists the same fields in the same order, and
  // swapping two in only one of the lists would exchange their values without an error.
  float* floats[] = {&d.locationMarkerScale,
                     &d.focusedSystemRenderRadius,
                     &d.systemRenderRadius,
                     &d.darkSystemRenderRadius,
                     &d.minSystemNameSize,
                     &d.maxSystemNameSize,
                     &d.maxDistanceToRenderSystemName,
                     &d.maxDistanceToRenderAltSystemName,
                     &d.distanceToStartScaling,
                     &d.altSystemNameScale,
                     &d.regionRenderDistanceMin,
                     &d.regionRenderDistanceMax,
                     &d.selectionCursorBaseScale,
                     &d.selectionCursorDistanceScale,
                     &d.maxDistanceToRenderImportantSysName};
  for (size_t i = 0; i < 15; ++i) *floats[i] = FloatOf(w[4 + i]);
  d.importantSystemPopulationThreshold = static_cast<int32_t>(w[19]);
  for (size_t i = 0; i < 3; ++i) d.planeStdMapScale[i] = FloatOf(w[20 + i]);
}

// Mirror of ReadDisplay, filling the 23 words w[0] to w[22].
void WriteDisplay(const GalaxyMapRenderSettings& d, uint32_t* w) {
  w[0] = WordOf(d.nebulaSizeScale);
  w[1] = d.focusSectorMask != 0 ? 1 : 0;
  w[2] = d.hoverSectorMask != 0 ? 1 : 0;
  w[3] = d.wayPointSectorMask != 0 ? 1 : 0;
  const float floats[] = {d.locationMarkerScale,
                          d.focusedSystemRenderRadius,
                          d.systemRenderRadius,
                          d.darkSystemRenderRadius,
                          d.minSystemNameSize,
                          d.maxSystemNameSize,
                          d.maxDistanceToRenderSystemName,
                          d.maxDistanceToRenderAltSystemName,
                          d.distanceToStartScaling,
                          d.altSystemNameScale,
                          d.regionRenderDistanceMin,
                          d.regionRenderDistanceMax,
                          d.selectionCursorBaseScale,
                          d.selectionCursorDistanceScale,
                          d.maxDistanceToRenderImportantSysName};
  for (size_t i = 0; i < 15; ++i) w[4 + i] = WordOf(floats[i]);
  w[19] = static_cast<uint32_t>(d.importantSystemPopulationThreshold);
  for (size_t i = 0; i < 3; ++i) w[20 + i] = WordOf(d.planeStdMapScale[i]);
}

}  // namespace

// A word accepted here is treated as a text reference by Read and is replaced by Write, so a
// scalar word listed by mistake would be followed as a pointer and then lost.
bool GalaxyMapResourcesRecord::IsNameWord(uint32_t k) {
  switch (k) {
    case kFullScreenEffect:
    case kStarsNearEffect:
    case kStarsFarEffect:
    case kSingleColourNearEffect:
    case kSingleColourFarEffect:
    case kBlackHoleEffect:
    case kSkyObjectEffect:
    case kSpriteLayerEffect:
    case kLayerEffect:
    case kNebulaDepthEffect:
    case kNebulaNoDepthEffect:
    case kSpriteLayer3Effect:
    case kSystemMarkerEffect:
    case kLineEffect:
    case kVolumeEffectA:
    case kVolumeEffectB:
      return true;
    default:
      return k >= kFirstModel && k <= kLastModel;
  }
}

const std::string& GalaxyMapResourcesRecord::Name(uint32_t k) const {
  // Being static, the empty string outlives the call, so the reference returned for an
  // out-of-range k stays valid.
  static const std::string kNone;
  return k < kWords ? names[k] : kNone;
}

namespace galaxy_map_resources {

bool Read(const uint8_t* data, size_t size, GalaxyMapResourcesRecord& out, std::string* error, PointerWords kind) {
  if (data == nullptr || size < Record::kBlockBytes) {
    if (error != nullptr) {
      *error = "GalaxyMapResources: " + std::to_string(size) + " bytes, the record needs " +
               std::to_string(Record::kBlockBytes);
    }
    return false;
  }
  // Everything is decoded into a local record, so a failure part way through leaves out untouched.
  Record record;
  // The raw words are kept as well as the decoded fields. Write starts from them, which carries
  // words without a decoded field through a read and write.
  for (uint32_t k = 0; k < Record::kWords; ++k) record.words[k] = WordAt(data, size_t{k} * 4);
  const auto& w = record.words;
  const Pointers pointers{data, size, kind};
  for (uint32_t k = 0; k < Record::kWords; ++k) {
    // Zero means no name; the entry in names stays empty.
    if (!Record::IsNameWord(k) || w[k] == 0) continue;
    if (!pointers.Text(w[k], record.names[k])) return Fail(error, "name outside the data or unterminated", k);
  }
  for (uint32_t set = 0; set < 2; ++set) {
    // The two sets have their pointer words next to each other, set 1 directly after
    // kStarAdjustNoVis.
    const uint32_t k = Record::kStarAdjustNoVis + set;
    if (w[k] == 0) continue;
    const uint8_t* triple = pointers.Bytes(w[k], 12);
    if (triple == nullptr) return Fail(error, "star adjustment outside the data", k);
    for (size_t i = 0; i < 3; ++i) record.starAdjustment[set][i] = FloatOf(WordAt(triple, i * 4));
    record.hasStarAdjustment[set] = true;
  }
  if (w[Record::kDarkNebulaLevels] != 0) {
    const uint8_t* rows = pointers.Bytes(w[Record::kDarkNebulaLevels], 64);
    if (rows == nullptr) return Fail(error, "dark-nebula level values outside the data", Record::kDarkNebulaLevels);
    // Sixteen consecutive floats fill the table row by row; i = 6 lands in [1][2].
    for (size_t i = 0; i < 16; ++i) record.darkNebulaLevels[i / 4][i % 4] = FloatOf(WordAt(rows, i * 4));
    record.hasDarkNebulaLevels = true;
  }
  const uint32_t count = w[Record::kTemplateCount];
  if (count != 0) {
    // The count comes from the data, so the product is widened to 64 bits to keep a huge count
    // from wrapping to a small size that would pass the check.
    const uint8_t* templates = pointers.Bytes(w[Record::kTemplates], uint64_t{count} * Record::kTemplateBytes);
    if (templates == nullptr) return Fail(error, "templates outside the data", Record::kTemplates);
    // Allocation waits until the whole table is known to be readable, so a count the data cannot
    // back is rejected first.
    record.templates.resize(count);
    for (uint32_t i = 0; i < count; ++i) {
      const size_t at = size_t{i} * Record::kTemplateBytes;
      map_renderer::DarkNebulaTemplateEntry& entry = record.templates[i];
      const uint32_t name = WordAt(templates, at);
      if (name != 0 && !pointers.Text(name, entry.name)) {
        return Fail(error, "template name outside the data or unterminated", Record::kTemplates);
      }
      entry.weight = FloatOf(WordAt(templates, at + 4));
      entry.angleA = FloatOf(WordAt(templates, at + 8));
      entry.angleB = FloatOf(WordAt(templates, at + 12));
      entry.verticalSpread = FloatOf(WordAt(templates, at + 16));
      entry.flipPercentage = static_cast<int32_t>(WordAt(templates, at + 20));
    }
  }
  record.massiveStarSize = FloatOf(w[Record::kMassiveStarSize]);
  record.backgroundBrightness = FloatOf(w[Record::kBackgroundBrightness]);
  for (size_t i = 0; i < 4; ++i) record.fade[i] = FloatOf(w[Record::kFade + i]);
  record.bodyOffsetMin = FloatOf(w[Record::kBodyOffsetMin]);
  record.bodyOffsetMax = FloatOf(w[Record::kBodyOffsetMax]);
  record.bodyOffsetGain = FloatOf(w[Record::kBodyOffsetGain]);
  ReadDisplay(&w[Record::kDisplay], record.display);
  // Reached only after every pointer has been resolved.
  out = std::move(record);
  return true;
}

// Builds a block whose references are offsets from its own start, the form Read resolves with
// PointerWords::kOffsets.
std::vector<uint8_t> Write(const GalaxyMapResourcesRecord& record) {
  std::array<uint32_t, Record::kWords> w = record.words;
  std::vector<uint8_t> tail;
  const auto place = [&](const void* bytes, size_t n) {
    // The offset is taken before the bytes are appended and counts from the start of the final
    // buffer. The first item lands at kBlockBytes; if it is a five-letter text, it takes six bytes
    // with its terminator and the next item starts at kBlockBytes + 6.
    const uint32_t offset = static_cast<uint32_t>(Record::kBlockBytes + tail.size());
    const uint8_t* b = static_cast<const uint8_t*>(bytes);
    tail.insert(tail.end(), b, b + n);
    return offset;
  };
  // The extra byte is the terminator, without which TextAt would reject the text or run on into
  // the next item.
  const auto placeText = [&](const std::string& text) { return place(text.c_str(), text.size() + 1); };
  const auto placeWords = [&](const uint32_t* words, size_t n) {
    std::vector<uint8_t> bytes(n * 4);
    for (size_t i = 0; i < n; ++i) {
      // Stores the low byte first whatever the host's byte order: 0x11223344 becomes 44 33 22 11.
      for (size_t b = 0; b < 4; ++b) bytes[i * 4 + b] = static_cast<uint8_t>(words[i] >> (8 * b));
    }
    return place(bytes.data(), bytes.size());
  };
  for (uint32_t k = 0; k < Record::kWords; ++k) {
    // The stored word is replaced even for an empty name, since an offset or pointer from the
    // source data would mean nothing in the new buffer.
    if (Record::IsNameWord(k)) w[k] = record.names[k].empty() ? 0 : placeText(record.names[k]);
  }
  for (uint32_t set = 0; set < 2; ++set) {
    uint32_t triple[3];
    for (size_t i = 0; i < 3; ++i) triple[i] = WordOf(record.starAdjustment[set][i]);
    w[Record::kStarAdjustNoVis + set] = record.hasStarAdjustment[set] ? placeWords(triple, 3) : 0;
  }
  uint32_t levels[16];
  for (size_t i = 0; i < 16; ++i) levels[i] = WordOf(record.darkNebulaLevels[i / 4][i % 4]);
  w[Record::kDarkNebulaLevels] = record.hasDarkNebulaLevels ? placeWords(levels, 16) : 0;
  // All template names go into the tail before the first entry. Placing each name beside its entry
  // would put text between the entries, and Read steps through them at a fixed stride.
  std::vector<uint32_t> templateNames(record.templates.size());
  for (size_t i = 0; i < record.templates.size(); ++i) {
    templateNames[i] = record.templates[i].name.empty() ? 0 : placeText(record.templates[i].name);
  }
  w[Record::kTemplates] = 0;
  w[Record::kTemplateCount] = static_cast<uint32_t>(record.templates.size());
  for (size_t i = 0; i < record.templates.size(); ++i) {
    const map_renderer::DarkNebulaTemplateEntry& e = record.templates[i];
    const uint32_t entry[6] = {templateNames[i], WordOf(e.weight),         WordOf(e.angleA),
                               WordOf(e.angleB), WordOf(e.verticalSpread), static_cast<uint32_t>(e.flipPercentage)};
    const uint32_t at = placeWords(entry, 6);
    // Only the first entry's offset is stored, as the others follow it directly. With no templates
    // the word stays 0.
    if (i == 0) w[Record::kTemplates] = at;
  }
  // From here the decoded fields overwrite their copied words, so a change made only in
  // record.words to one of these scalars does not reach the output.
  w[Record::kMassiveStarSize] = WordOf(record.massiveStarSize);
  w[Record::kBackgroundBrightness] = WordOf(record.backgroundBrightness);
  for (size_t i = 0; i < 4; ++i) w[Record::kFade + i] = WordOf(record.fade[i]);
  w[Record::kBodyOffsetMin] = WordOf(record.bodyOffsetMin);
  w[Record::kBodyOffsetMax] = WordOf(record.bodyOffsetMax);
  w[Record::kBodyOffsetGain] = WordOf(record.bodyOffsetGain);
  WriteDisplay(record.display, &w[Record::kDisplay]);

  std::vector<uint8_t> out(Record::kBlockBytes);
  for (uint32_t k = 0; k < Record::kWords; ++k) {
    for (size_t b = 0; b < 4; ++b) out[size_t{k} * 4 + b] = static_cast<uint8_t>(w[k] >> (8 * b));
  }
  // The tail must follow the block immediately, because place counted its offsets from
  // kBlockBytes.
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

}  // namespace galaxy_map_resources
