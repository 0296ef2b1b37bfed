/*
 * Lays the arrays of each animation one after another in a shared bulk buffer, fills a fixed-size
 * record per animation, and adds the finished set to a pack plan. BuildAnimationSet calls
 * WriteAnimation in order; that checks the input before it writes, so the later loops index keys
 * without bounds checks, and hands over to WriteQuantised and WriteContacts where the animation
 * needs them. The order of the appends is the layout: a record gets counts and a total size but no
 * offsets. One NameTable lives across the whole set, so its contents are written out only after
 * the last animation has interned its names.
 */
#include "tools/modelblocks/animation_set_writer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "engine/animation/anim_key_block.h"
#include "engine/animation/anim_record.h"
#include "engine/animation/anim_set.h"
#include "engine/animation/anim_set_resource.h"
#include "src/core/text/string.h"
#include "tools/modelblocks/anim_block_encoder.h"
#include "tools/modelblocks/block_writing.h"
#include "tools/modelblocks/model_pack_writer.h"

namespace modelblocks {

namespace {

// Room reserved for the quantised header. omAnimQuantInfo is copied to its start and the rest
// stays zero, so the struct must not grow past this size or the copy in WriteQuantised would
// overrun it.
constexpr uint32_t kQuantHeaderBytes = 80;
constexpr uint32_t kMaxCount = 0x3FFF;  // animCount and nameCount share the set's word

template <class T>
void Put(std::vector<uint8_t>* out, const T& value) {
  AppendRecords(out, &value, 1);
}

// Clamping before scaling keeps the result inside 16 bits: with one = 16384, 0.5 becomes 8192 and
// -1 becomes -16384. The callers pass components from Unit, which are finite, so lround gets no
// NaN.
int16_t RotationComponent(float value, float one) {
  return static_cast<int16_t>(std::lround(std::clamp(value, -1.0f, 1.0f) * one));
}

std::array<float, 4> Unit(const std::array<float, 4>& q) {
  const float length = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  // Written as a negated test so that a NaN length is caught too. A zero, NaN or infinite
  // quaternion becomes the identity rotation instead of spreading NaNs into the keys.
  if (!(length > 0.0f) || !std::isfinite(length)) return {0, 0, 0, 1};
  return {q[0] / length, q[1] / length, q[2] / length, q[3] / length};
}

// Interns names into the set's table in order of first use.
class NameTable {
 public:
  uint16_t Index(const std::string& name) {
    const auto it = indices_.find(name);
    if (it != indices_.end()) return it->second;
    // The index is narrowed to 16 bits without a check. BuildAnimationSet refuses the set once the
    // table passes kMaxCount, so a wrapped index cannot end up in a set that was built
    // successfully.
    const auto index = static_cast<uint16_t>(names_.size());
    indices_.emplace(name, index);
    names_.push_back(name);
    return index;
  }
  const std::vector<std::string>& Names() const { return names_; }

 private:
  std::map<std::string, uint16_t> indices_;
  std::vector<std::string> names_;
};

// The lowest and highest bone of a track kind and the table between them.
struct TrackTable {
  // 255 in both fields means the kind has no tracks; MakeTable returns early for an empty list and
  // leaves them so.
  uint8_t first = 255;
  uint8_t last = 255;
  // Indexed by bone - first; holds the index of the track that drives the bone, or 255.
  std::vector<uint8_t> slots;
};

// Finds the bone span in one pass and fills the slots in a second. Tracks on bones 3 and 5, in
// that order, give first = 3, last = 5 and slots {0, 255, 1}.
template <class Track>
bool MakeTable(const std::vector<Track>& tracks, const std::string& what, TrackTable* table, std::string* error) {
  if (tracks.empty()) return true;
  uint8_t first = 254, last = 0;
  for (const Track& t : tracks) {
    // 255 is the "none" mark in the bone range, so it cannot also be a bone. This also keeps the
    // starting value of 254 for first correct, as no accepted bone is higher.
    if (t.bone == 255) return Refuse(error, what + " track '" + t.name + "' names bone 255");
    first = std::min(first, t.bone);
    last = std::max(last, t.bone);
  }
  table->first = first;
  table->last = last;
  table->slots.assign(last - first + 1u, 255);
  for (size_t i = 0; i < tracks.size(); ++i) {
    uint8_t& slot = table->slots[tracks[i].bone - first];
    // A filled slot means a second track on the same bone. The test relies on no track having
    // index 255, which the limit of 254 tracks in CheckAnimation ensures.
    if (slot != 255) return Refuse(error, "two " + what + " tracks drive bone " + std::to_string(tracks[i].bone));
    slot = static_cast<uint8_t>(i);
  }
  return true;
}

bool CheckKeys(size_t keys, uint32_t frames, const std::string& what, std::string* error) {
  if (keys == frames) return true;
  return Refuse(error, what + " has " + std::to_string(keys) + " keys, not " + std::to_string(frames));
}

// Holds the preconditions of the writers below: at least one frame, exactly one key a frame in
// each track, channel and curve, and counts that fit the fields they are stored in.
bool CheckAnimation(const AnimationParams& a, std::string* error) {
  // The upper bound is there because the record and the quantised header store the count as
  // int32_t.
  if (a.frameCount < 1 || a.frameCount > 0x7FFFFFFF) return Refuse(error, "frameCount is below 1");
  if (!std::isfinite(a.duration) || a.duration < 0.0f) return Refuse(error, "duration is not finite");
  const size_t counts[7] = {a.vectorTracks.size(), a.rotationTracks.size(), a.scaleTracks.size(),
                            a.flagChannels.size(), a.floatChannels.size(),  a.eventCurves.size(),
                            a.curves.size()};
  for (size_t c : counts) {
    // Track indices are stored in single bytes with 255 meaning none, so the highest index has to
    // stay below that.
    if (c > 254) return Refuse(error, "more than 254 tracks or channels of one kind");
  }
  if (a.eventCurves.size() + a.curves.size() > 0xFFFF) return Refuse(error, "too many curves");
  // 255 stands for no motion track and skips the range test.
  if (a.motionTranslationTrack != 255 && a.motionTranslationTrack >= a.vectorTracks.size()) {
    return Refuse(error, "the motion translation track is not a vector track");
  }
  if (a.motionRotationTrack != 255 && a.motionRotationTrack >= a.rotationTracks.size()) {
    return Refuse(error, "the motion rotation track is not a rotation track");
  }
  const uint32_t n = a.frameCount;
  for (const auto& t : a.vectorTracks) {
    if (!CheckKeys(t.keys.size(), n, "vector track '" + t.name + "'", error)) return false;
  }
  for (const auto& t : a.rotationTracks) {
    if (!CheckKeys(t.keys.size(), n, "rotation track '" + t.name + "'", error)) return false;
  }
  for (const auto& t : a.scaleTracks) {
    if (!CheckKeys(t.rotations.size(), n, "scale track '" + t.name + "'", error) ||
        !CheckKeys(t.vectors.size(), n, "scale track '" + t.name + "'", error)) {
      return false;
    }
  }
  for (const auto& c : a.flagChannels) {
    if (!CheckKeys(c.keys.size(), n, "flag channel '" + c.name + "'", error)) return false;
  }
  for (const auto& c : a.floatChannels) {
    if (!CheckKeys(c.keys.size(), n, "float channel '" + c.name + "'", error)) return false;
  }
  for (const auto& c : a.eventCurves) {
    if (!CheckKeys(c.keys.size(), n, "event curve '" + c.id + "'", error)) return false;
  }
  for (const auto& c : a.curves) {
    if (!CheckKeys(c.keys.size(), n, "curve '" + c.id + "'", error)) return false;
  }
  for (const auto& c : a.contacts) {
    // WriteContacts stores both key counts as 16-bit values.
    if (c.plants.size() > 0xFFFF || c.placements.size() > 0xFFFF) {
      return Refuse(error, "contact '" + c.name + "' has too many keys");
    }
  }
  return true;
}

// Half span and centre per axis of a vector channel's keys.
void Range(const std::vector<std::array<float, 3>>& keys, float* offset, float* scale) {
  for (int axis = 0; axis < 3; ++axis) {
    float lo = keys[0][axis], hi = keys[0][axis];
    for (const auto& k : keys) {
      lo = std::min(lo, k[axis]);
      hi = std::max(hi, k[axis]);
    }
    offset[axis] = 0.5f * (lo + hi);
    scale[axis] = 0.5f * (hi - lo);
  }
}

// With offset 4 and scale 2, a value of 5 becomes 0.5. An axis that never changes has scale 0 and
// answers 0 instead of dividing by it; the offset alone then carries the value. The clamp takes
// off any rounding past the ends.
float Normalised(float value, float offset, float scale) {
  return scale > 0.0f ? std::clamp((value - offset) / scale, -1.0f, 1.0f) : 0.0f;
}

// Appends the header, the range map with its offsets and half spans, the block table and then the
// blocks' data. Expects a to have passed CheckAnimation.
bool WriteQuantised(const AnimationParams& a, std::vector<uint8_t>* bulk, std::string* error) {
  const uint32_t n = a.frameCount;
  const uint32_t vectors = static_cast<uint32_t>(a.vectorTracks.size());
  const uint32_t scales = static_cast<uint32_t>(a.scaleTracks.size());
  const uint32_t scalars = static_cast<uint32_t>(a.floatChannels.size());
  // Rounds up, so 33 frames make two blocks, the second with a single frame. The sum cannot
  // overflow because frameCount is at most 0x7FFFFFFF.
  const uint32_t blockCount = (n + 31) / 32;
  if (blockCount > 0xFFFF) return Refuse(error, "too many key blocks");

  omAnimQuantInfo info{};
  info.frameCount = static_cast<int32_t>(n);
  info.rotationCount = static_cast<int32_t>(a.rotationTracks.size());
  info.vectorCount = static_cast<int32_t>(vectors);
  info.scaleCount = static_cast<uint16_t>(scales);
  info.scalarCount = static_cast<uint16_t>(scalars);
  info.blockCount = static_cast<uint16_t>(blockCount);
  info.rotationStepScale = a.rotationStepScale;
  float largest = 0.0f;
  for (const auto& c : a.floatChannels) {
    for (float k : c.keys) largest = std::max(largest, std::fabs(k));
  }
  // With no float channels, or keys that are all zero, the scale is 1 so that the division further
  // down stays defined.
  info.scalarScale = largest > 0.0f ? largest : 1.0f;
  // Range needs at least one key, so without scale tracks the offset and range keep their zeros.
  // The tracks' keys are gathered into one list because they share a single range.
  if (scales != 0) {
    std::vector<std::array<float, 3>> all;
    for (const auto& t : a.scaleTracks) all.insert(all.end(), t.vectors.begin(), t.vectors.end());
    Range(all, info.scaleVectorOffset, info.scaleVectorRange);
  }
  // Three floats a track, x, y, z, so axis i of track c sits at 3 * c + i.
  std::vector<float> offsets(3 * size_t{vectors}), ranges(3 * size_t{vectors});
  for (uint32_t c = 0; c < vectors; ++c) Range(a.vectorTracks[c].keys, &offsets[3 * c], &ranges[3 * c]);

  AlignTo(bulk, 16);
  const size_t headerAt = bulk->size();
  bulk->resize(headerAt + kQuantHeaderBytes, 0);
  // The address is taken after the resize, which may have moved the buffer.
  std::memcpy(bulk->data() + headerAt, &info, sizeof info);
  if (vectors != 0) {
    // The map is the identity: track c uses range c. The limit of 254 tracks keeps c inside a
    // byte.
    for (uint32_t c = 0; c < vectors; ++c) bulk->push_back(static_cast<uint8_t>(c));  // a range each
    AlignTo(bulk, 4);
    AppendRecords(bulk, offsets.data(), offsets.size());
    AppendRecords(bulk, ranges.data(), ranges.size());
  }

  // The blocks are encoded before anything more is appended, because the table of their sizes
  // comes ahead of their data in bulk.
  std::vector<std::vector<uint8_t>> data(blockCount);
  for (uint32_t b = 0; b < blockCount; ++b) {
    AnimBlockValues v;
    // Blocks are full except perhaps the last: 70 frames give 32, 32 and 6.
    v.frames = std::min(n - 32 * b, 32u);
    v.vectorCount = vectors;
    v.rotationCount = static_cast<uint32_t>(info.rotationCount);
    v.scalarCount = scalars;
    v.scaleCount = scales;
    v.rotationStepScale = a.rotationStepScale;
    // Frames form the outer loop because the encoder takes its arrays frame-major; swapping the
    // loops would mix up channels and frames.
    for (uint32_t f = 32 * b; f < 32 * b + v.frames; ++f) {
      for (uint32_t c = 0; c < vectors; ++c) {
        const auto& k = a.vectorTracks[c].keys[f];
        v.vectors.push_back({Normalised(k[0], offsets[3 * c], ranges[3 * c]),
                             Normalised(k[1], offsets[3 * c + 1], ranges[3 * c + 1]),
                             Normalised(k[2], offsets[3 * c + 2], ranges[3 * c + 2])});
      }
      for (const auto& t : a.rotationTracks) v.rotations.push_back(Unit(t.keys[f]));
      for (const auto& c : a.floatChannels) v.scalars.push_back(std::clamp(c.keys[f] / info.scalarScale, -1.0f, 1.0f));
      for (const auto& t : a.scaleTracks) {
        const auto& k = t.vectors[f];
        v.scaleVectors.push_back({Normalised(k[0], info.scaleVectorOffset[0], info.scaleVectorRange[0]),
                                  Normalised(k[1], info.scaleVectorOffset[1], info.scaleVectorRange[1]),
                                  Normalised(k[2], info.scaleVectorOffset[2], info.scaleVectorRange[2])});
        v.scaleRotations.push_back(Unit(t.rotations[f]));
      }
    }
    std::string why;
    data[b] = EncodeAnimBlock(v, &why);
    if (data[b].empty()) return Refuse(error, "key block " + std::to_string(b) + ": " + why);
  }
  AlignTo(bulk, 16);
  std::vector<omAnimKeyBlock> blocks(blockCount);
  for (uint32_t b = 0; b < blockCount; ++b) {
    blocks[b] = omAnimKeyBlock{};
    // This is the size without the padding that brings the next block to a 16-byte boundary. A
    // block of 20 bytes is listed as 20, and the next one starts 32 bytes after it.
    blocks[b].compressedSize = static_cast<uint32_t>(data[b].size());
  }
  AppendRecords(bulk, blocks.data(), blocks.size());
  for (const auto& d : data) {
    AlignTo(bulk, 16);
    AppendRecords(bulk, d.data(), d.size());
  }
  return true;
}

// Writes the count and a pointer word, then a 20-byte entry per contact, then the keys of all
// contacts.
void WriteContacts(const AnimationParams& a, NameTable* names, std::vector<uint8_t>* bulk) {
  AlignTo(bulk, 2);
  AlignTo(bulk, 4);
  Put(bulk, static_cast<uint32_t>(a.contacts.size()));
  Put(bulk, uint32_t{0});  // the entries' pointer, set by the load
  for (const AnimContact& c : a.contacts) {
    const uint16_t name = names->Index(c.name);
    const bool referenced = !c.reference.empty();
    const uint16_t entry[6] = {name,
                               referenced ? names->Index(c.reference) : name,
                               static_cast<uint16_t>(referenced ? 1 : 0),
                               static_cast<uint16_t>(c.plants.size()),
                               static_cast<uint16_t>(c.placements.size()),
                               0};
    AppendRecords(bulk, entry, 6);
    const uint32_t pointers[2] = {0, 0};
    AppendRecords(bulk, pointers, 2);
  }
  // Keys follow in contact order, plants before placements, with no offsets stored; a key's place
  // follows from the counts in the entries. A plant key takes 8 bytes and a placement key 24, so
  // the floats stay 4-byte aligned.
  for (const AnimContact& c : a.contacts) {
    for (const AnimPlantKey& k : c.plants) {
      Put(bulk, k.time);
      Put(bulk, k.value);
    }
    for (const AnimPlacementKey& k : c.placements) {
      Put(bulk, k.time);
      AppendRecords(bulk, k.position.data(), 3);
      const std::array<float, 4> q = Unit(k.rotation);
      for (float component : q) Put(bulk, RotationComponent(component, 16384.0f));
    }
  }
}

// One animation's arrays at the end of bulk (which is at a 16-byte
// boundary) and its record.
bool WriteAnimation(const AnimationParams& a, NameTable* names, std::vector<uint8_t>* bulk, omAnimation* record,
                    std::string* error) {
  // Must come before MakeTable, which depends on the track limit, and before the first append,
  // which depends on the key counts.
  if (!CheckAnimation(a, error)) return false;
  TrackTable tables[3];
  if (!MakeTable(a.vectorTracks, "vector", &tables[0], error) ||
      !MakeTable(a.rotationTracks, "rotation", &tables[1], error) ||
      !MakeTable(a.scaleTracks, "scale", &tables[2], error)) {
    return false;
  }
  const size_t start = bulk->size();
  const uint32_t n = a.frameCount;
  omAnimation& r = *record;
  // Clears padding as well as fields, since the record is later copied byte for byte into the main
  // part.
  std::memset(static_cast<void*>(&r), 0, sizeof r);
  r.duration = a.duration;
  r.frameCount = static_cast<int32_t>(n);
  r.animFlags = (a.additive ? omAnimation::kAdditive : 0u) | (a.quantised ? omAnimation::kQuantised : 0u) |
                (a.contacts.empty() ? 0u : omAnimation::kHasContacts);
  r.vectorTrackCount = static_cast<uint16_t>(a.vectorTracks.size());
  r.rotationTrackCount = static_cast<uint16_t>(a.rotationTracks.size());
  r.scaleTrackCount = static_cast<uint16_t>(a.scaleTracks.size());
  r.flagChannelCount = static_cast<uint16_t>(a.flagChannels.size());
  r.floatChannelCount = static_cast<uint16_t>(a.floatChannels.size());
  r.eventCurveCount = static_cast<uint16_t>(a.eventCurves.size());
  r.curveCount = static_cast<uint16_t>(a.curves.size());
  r.motionTranslationTrack = a.motionTranslationTrack;
  r.motionRotationTrack = a.motionRotationTrack;
  // Same order as tables: vector, rotation, scale.
  uint8_t* ranges[3] = {r.translationBones, r.rotationBones, r.scaleBones};
  for (int i = 0; i < 3; ++i) {
    ranges[i][0] = tables[i].first;
    ranges[i][1] = tables[i].last;
  }

  // Names: tracks, flags, floats (two each), event parameters (all first
  // ones, then all second ones), then the curve ids (event curves first).
  std::vector<uint16_t> n16;
  for (const auto& t : a.vectorTracks) n16.push_back(names->Index(t.name));
  for (const auto& t : a.rotationTracks) n16.push_back(names->Index(t.name));
  for (const auto& t : a.scaleTracks) n16.push_back(names->Index(t.name));
  for (const auto& c : a.flagChannels) n16.push_back(names->Index(c.name));
  for (const auto& c : a.floatChannels) {
    n16.push_back(names->Index(c.name));
    n16.push_back(names->Index(c.second.empty() ? c.name : c.second));
  }
  for (const auto& c : a.eventCurves) n16.push_back(names->Index(c.param1));
  for (const auto& c : a.eventCurves) n16.push_back(names->Index(c.param2));
  for (const auto& c : a.eventCurves) n16.push_back(names->Index(c.id));
  for (const auto& c : a.curves) n16.push_back(names->Index(c.id));
  AppendRecords(bulk, n16.data(), n16.size());

  // Byte maps: the bone of each track, the skeleton slot of each channel
  // (after its bone for a float channel).
  for (const auto& t : a.vectorTracks) bulk->push_back(t.bone);
  for (const auto& t : a.rotationTracks) bulk->push_back(t.bone);
  for (const auto& t : a.scaleTracks) bulk->push_back(t.bone);
  for (const auto& c : a.flagChannels) bulk->push_back(c.slot);
  for (const auto& c : a.floatChannels) {
    bulk->push_back(c.bone);
    bulk->push_back(c.slot);
  }
  // Each table adds last - first + 1 bytes, and a kind without tracks adds none, so a reader can
  // tell the lengths from the record's bone ranges.
  for (const TrackTable& t : tables) bulk->insert(bulk->end(), t.slots.begin(), t.slots.end());

  // Raw keys are stored frame by frame, with all tracks of one frame side by side. A quantised
  // animation skips these arrays and gets its key blocks further down.
  if (!a.quantised) {
    AlignTo(bulk, 4);
    for (uint32_t f = 0; f < n; ++f) {
      for (const auto& t : a.vectorTracks) AppendRecords(bulk, t.keys[f].data(), 3);
    }
    AlignTo(bulk, 4);
    for (uint32_t f = 0; f < n; ++f) {
      for (const auto& t : a.rotationTracks) {
        for (float component : Unit(t.keys[f])) Put(bulk, RotationComponent(component, 16384.0f));
      }
    }
    AlignTo(bulk, 4);
    for (uint32_t f = 0; f < n; ++f) {
      for (const auto& c : a.floatChannels) Put(bulk, c.keys[f]);
    }
    AlignTo(bulk, 4);
    for (uint32_t f = 0; f < n; ++f) {
      for (const auto& t : a.scaleTracks) {
        for (float component : Unit(t.rotations[f])) Put(bulk, RotationComponent(component, 16384.0f));
      }
    }
    // No alignment step is needed here: each scale rotation took 8 bytes, so the position is still
    // a multiple of 4.
    for (uint32_t f = 0; f < n; ++f) {
      for (const auto& t : a.scaleTracks) AppendRecords(bulk, t.vectors[f].data(), 3);
    }
  }
  // Flag and curve keys are written this way for raw and quantised animations alike.
  for (uint32_t f = 0; f < n; ++f) {
    for (const auto& c : a.flagChannels) bulk->push_back(c.keys[f]);
  }
  AlignTo(bulk, 4);
  // Within a frame, event curves come before plain curves, matching the order of the curve ids
  // above.
  for (uint32_t f = 0; f < n; ++f) {
    for (const auto& c : a.eventCurves) Put(bulk, c.keys[f]);
    for (const auto& c : a.curves) Put(bulk, c.keys[f]);
  }
  if (a.quantised && !WriteQuantised(a, bulk, error)) return false;
  if (!a.contacts.empty()) WriteContacts(a, names, bulk);
  // Brings bulk back to the boundary the next animation expects, and makes the division below
  // exact.
  AlignTo(bulk, 16);
  const size_t units = (bulk->size() - start) / 16;
  // Saturates instead of wrapping: 1,048,560 bytes and anything larger are stored as 0xFFFF, so
  // that value does not tell the exact size.
  r.arrayUnits = static_cast<uint16_t>(std::min<size_t>(units, 0xFFFF));
  return true;
}

uint32_t TypeKey(const char* type, const char* tag, uint32_t version) { return ModelTypeKey(type, tag, version); }

}  // namespace

// Stops at the first animation that fails. By then out may hold part of the set, so its contents
// count only after a true return.
bool BuildAnimationSet(const AnimationSetParams& params, AnimationSetParts* out, std::string* error) {
  *out = AnimationSetParts{};
  const size_t count = params.animations.size();
  if (count > kMaxCount) return Refuse(error, "set '" + params.name + "': too many animations");
  NameTable names;
  std::vector<omAnimation> records(count);
  for (size_t i = 0; i < count; ++i) {
    const AnimationParams& a = params.animations[i];
    std::string why;
    if (!WriteAnimation(a, &names, &out->bulk, &records[i], &why)) {
      return Refuse(error, "set '" + params.name + "': animation '" + a.name + "': " + why);
    }
  }
  const auto& table = names.Names();
  // Can only be tested here, as the number of distinct names is known once all animations are
  // written.
  if (table.size() > kMaxCount) return Refuse(error, "set '" + params.name + "': too many names");
  out->nameTable = table;
  // Zero-filled first, so bytes between the end of one record and the next stride stay zero.
  out->main.assign(AnimSetRecordBytes(static_cast<uint32_t>(count)), 0);
  for (size_t i = 0; i < count; ++i)
    std::memcpy(out->main.data() + i * kAnimRecordStride, &records[i], sizeof(omAnimation));
  // Hashes and strings both follow table order, so a name index from bulk picks the matching entry
  // in either.
  for (const std::string& name : table) Put(&out->names, HashStringNoCase(name.c_str()));
  // The extra byte copies the terminating zero, which separates the strings.
  for (const std::string& name : table)
    out->names.insert(out->names.end(), name.c_str(), name.c_str() + name.size() + 1);
  omAnimSetData header{};
  // Two animations and five names give 2 << 4 | 5 << 18 = 0x140020. Each count has 14 bits, which
  // is why kMaxCount is 0x3FFF: one more animation would spill into the name count, and one more
  // name out of the word.
  header.setWord = static_cast<uint32_t>(count) << 4 | static_cast<uint32_t>(table.size()) << 18;
  out->header.resize(sizeof header);
  std::memcpy(out->header.data(), &header, sizeof header);
  return true;
}

void AddAnimationSet(const AnimationSetParams& params, const AnimationSetParts& parts,
                     const std::vector<uint32_t>& writtenAnims, PackWriter* w, ModelPackPlan* plan,
                     std::vector<uint32_t>* animItems) {
  const uint32_t setType = plan->Type(w, "OMNIX:AnimationSet:manis", TypeKey("AnimationSet", "manis", 257), 257);
  const uint32_t animType = plan->Type(w, "OMNIX:Animation:mani", TypeKey("Animation", "mani", 268), 268);
  const uint32_t set = w->AddItem(params.name, setType);
  animItems->clear();
  // Items are added in the order of params.animations, so animItems[i] belongs to animation i.
  for (const AnimationParams& a : params.animations) animItems->push_back(w->AddItem(a.name, animType));
  PackWriterStream& main = plan->main;
  // Taken before the push, so it is the index the header block is about to get.
  const uint32_t block = static_cast<uint32_t>(main.blocks.size());
  PackWriterBlock header;
  header.bytes = parts.header;
  main.blocks.push_back(header);
  main.blockDefs.push_back({set, block, 0});
  // One more than the number of ranges already in the plan, so it has to be read before AddModels
  // is called.
  PackWriterItemLoad load{set, static_cast<uint16_t>(plan->rangeFirst.size() + 1), 0, 0, {}};
  // An empty set is loaded from its header alone, with no steps.
  if (!params.animations.empty()) load.steps = {{0, parts.main}, {1, parts.names}, {2, parts.bulk}};
  plan->AddModels(*animItems, writtenAnims);
  main.itemLoads.push_back(load);
}

}  // namespace modelblocks
