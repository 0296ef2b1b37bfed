/*
 * Copies an emitters record out of the resource arena into strings and vectors of its own,
 * checking each range before reading it. One Reader goes through the whole record; its first
 * failure sticks, makes later Text and Array calls return nothing and ends the loops, so single
 * calls need no checks. The result grows in a local set and reaches the caller only when nothing
 * failed.
 */
#include "game/audio/audio_emitter_set.h"

#include "src/core/memory/resource_arena.h"

namespace {

class Reader {
 public:
  explicit Reader(oStringA* reason) : arena_(ResourceArena::Get()), reason_(reason) {}

  bool Failed() const { return failed_; }

  // The text of a slot ("" for a null slot); fails when it does not end
  // inside the arena.
  oStringA Text(const Ptr32<const char>& slot, const char* what) {
    if (failed_ || slot.Offset() == 0) return oStringA();
    const char* text = arena_ != nullptr ? arena_->TextAt(slot.Offset()) : nullptr;
    if (text == nullptr) return Fail(what, "does not end inside the arena"), oStringA();
    return oStringA(text);
  }

  // The array of count elements (null for none); fails when it does not
  // lie wholly inside the arena.
  template <class T>
  const T* Array(const Ptr32<const T>& slot, uint32_t count, const char* what) {
    // A zero count is a valid empty array whatever the slot holds, so null alone does not mean
    // failure; callers test both the pointer and the failed state.
    if (failed_ || count == 0) return nullptr;
    const T* items = slot.Get();
    // The byte count is formed in size_t: where that has 64 bits, 0x04000000 elements of 64 bytes
    // give 2^32, which a 32-bit product would wrap to 0.
    if (items == nullptr || arena_ == nullptr || !arena_->Contains(items, size_t{count} * sizeof(T))) {
      Fail(what, "does not lie inside the arena");
      return nullptr;
    }
    return items;
  }

  // The header itself.
  bool Holds(const void* record, size_t bytes, const char* what) {
    if (record == nullptr || arena_ == nullptr || !arena_->Contains(record, bytes)) {
      Fail(what, "does not lie inside the arena");
      return false;
    }
    return true;
  }

  std::vector<oStringA> Names(const AudioNameList& slot, uint32_t count, const char* what) {
    std::vector<oStringA> names;
    const Ptr32<const char>* items = Array(slot, count, what);
    // Two levels are checked, the array of slots and then each text. A null slot adds an empty
    // name, so positions match the record.
    for (uint32_t i = 0; items != nullptr && i < count && !failed_; ++i) names.push_back(Text(items[i], what));
    return names;
  }

 private:
  void Fail(const char* what, const char* how) {
    // Keeps the first reason, for example "a group name does not end inside the arena"; later
    // calls must not overwrite it.
    if (failed_) return;
    failed_ = true;
    if (reason_ != nullptr) *reason_ = oStringA::FromFormat("%s %s", what, how);
  }

  const ResourceArena* arena_;
  oStringA* reason_;
  bool failed_ = false;
};

}  // namespace

bool ReadAudioEmitterSet(const AudioEmittersRecord* record, AudioEmitterSetData* out, oStringA* reason) {
  *out = AudioEmitterSetData();
  Reader r(reason);
  if (!r.Holds(record, sizeof(AudioEmittersRecord), "the header")) return false;
  const AudioEmittersRecord* header = record;
  AudioEmitterSetData set;
  set.baseName = r.Text(header->baseName, "the base name");
  set.rootNode = r.Text(header->rootNode, "the root node name");
  set.useRigTransform = header->useRigTransform != 0;
  set.audibleRadius = header->audibleRadius;
  set.distanceCulling = header->distanceCulling != 0;
  for (int n = 0; n < 4; ++n) set.optionDefaults[n] = header->optionDefaults[n] != 0;
  set.soundbanks = r.Names(header->soundbanks, header->soundbankCount, "the soundbank list");

  const AudioEmitterBankRow* rows =
      r.Array(header->conditionalSoundbanks, header->conditionalCount, "the conditional soundbank table");
  for (uint32_t i = 0; rows != nullptr && i < header->conditionalCount && !r.Failed(); ++i) {
    AudioEmitterSetData::BankRow row;
    row.condition = r.Text(rows[i].condition, "a soundbank condition");
    row.soundbanks = r.Names(rows[i].soundbanks, rows[i].soundbankCount, "a conditional soundbank list");
    set.conditionalSoundbanks.push_back(std::move(row));
  }

  const AudioEmitterEntryRecord* entries = r.Array(header->emitters, header->emitterCount, "the emitter table");
  for (uint32_t i = 0; entries != nullptr && i < header->emitterCount && !r.Failed(); ++i) {
    const AudioEmitterEntryRecord& e = entries[i];
    AudioEmitterSetData::Entry entry;
    entry.name = r.Text(e.name, "an emitter name");
    entry.attachPoint = r.Text(e.attachPoint, "an attach point");
    entry.attachPrefix = r.Text(e.attachPrefix, "an attach prefix");
    entry.followAttachPoint = e.followAttachPoint != 0;
    // Kept as raw words because Option() needs 0 to select the header's default: with a default of
    // true, 0 gives true, 1 false and 2 true.
    for (int n = 0; n < 4; ++n) entry.options[n] = e.options[n];
    entry.radius = e.radius;
    entry.offset = oVector4(e.offset[0], e.offset[1], e.offset[2], 0.0f);
    entry.yaw = e.yaw;
    entry.oriented = e.oriented != 0;
    entry.soundbanks = r.Names(e.soundbanks, e.soundbankCount, "an emitter's soundbank list");
    set.emitters.push_back(std::move(entry));
  }

  const AudioEmitterGroupRow* groups = r.Array(header->groups, header->groupCount, "the group table");
  for (uint32_t i = 0; groups != nullptr && i < header->groupCount && !r.Failed(); ++i) {
    AudioEmitterSetData::Group group;
    group.name = r.Text(groups[i].name, "a group name");
    // Members stay plain names; nothing here matches them against the emitters.
    group.members = r.Names(groups[i].members, groups[i].memberCount, "a group's member list");
    set.groups.push_back(std::move(group));
  }
  // The loops stop silently on a failure, so this test is what keeps a partly filled set from the
  // caller, whose out is still empty from the reset at the top.
  if (r.Failed()) return false;
  *out = std::move(set);
  return true;
}
