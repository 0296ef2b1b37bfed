/*
 * Fills, merges, scales and serialises doses, and credits their sources. Merging weighs the
 * parameter words by the totals of both doses, so the amounts decide how far each side counts.
 * Handles that are added, merged or read from a stream pass through one duplicate check. Write and
 * Read mirror each other field by field, and a change to one needs the same change in the other.
 * Read takes in the values first and judges them afterwards, so a dose with a reported fault still
 * holds what was read.
 */
#include "game/interfaces/damage_info.h"

#include <cmath>
#include <cstring>

#include "engine/replication/net_object_context.h"
#include "engine/replication/object_id.h"
#include "engine/replication/replication_stream.h"
#include "src/core/serialisation/bit_stream.h"

namespace {

// The descriptors look rows up by position, not by the value column, so the rows must stay in the
// order of DamageKind.
const NamedValueEntry kDamageKindRows[kDamageKindCount] = {
    {0, "Kinetic", "Physical Impact"},       {1, "Thermic", "Laser type effect"},
    {2, "Explosive", "Things that go BOOM"}, {3, "Electromagnetic", "EM emissions"},
    {4, "Radiation", "Ionising Radiation"},  {5, "Chemical", "Acids & corrosives"},
};

const NamedValueEntry kDamageEffectRows[kDamageEffectCount] = {
    {0, "Impulse", "Typically from physical impact"},
    {1, "Heat", "from thermal energy"},
    {2, "Malfunction", "from EM damage - triggers malfunctions in systems"},
    {3, "Radiation", "Damages organics"},
    {4, "Corrosion", "Corrodes the hull"},
};

void AppendUnique(oArray<GameObjectHandle>& list, const GameObjectHandle& handle) {
  for (const GameObjectHandle& listed : list) {
    if (listed == handle) return;
  }
  list.Append(handle);
}

// The six parameter words that Add averages, in wire order.
float* ParameterWord(DamageInfo& dose, uint32_t index) {
  // Index 0 is limit, 1 to 4 are the modifiers (3 gives modifiers[2]) and 5 is scale; the held and
  // given arrays in Add must keep this order.
  if (index == 0) return &dose.limit;
  if (index <= 4) return &dose.modifiers[index - 1];
  return &dose.scale;
}

void WriteList(oBitStream& stream, const oArray<GameObjectHandle>& list) {
  stream.SetPendingWidth(32).ApplyFlag(oBitStream::kCompact);
  stream.WriteUInt32(list.Count());
  for (const GameObjectHandle& handle : list) WriteObjectHandle(stream, handle);
}

// False when the count cannot be sound (nothing of the list is read then).
bool ReadList(oBitStream& stream, oArray<GameObjectHandle>& list) {
  stream.SetPendingWidth(32).ApplyFlag(oBitStream::kCompact);
  const uint32_t count = stream.ReadUInt32();
  // Each handle takes at least one bit, so a count above the bits left cannot be true; the check
  // comes before the loop, so a bad count such as 300 costs no reads or records.
  if (count > DamageInfo::kMaxListCount || count > stream.BitsLeft()) return false;
  ReplicationStreamInfo* info = FindReplicationInfo(stream);
  oNetObjectContext* context = info != nullptr ? info->context : nullptr;
  for (uint32_t i = 0; i < count; ++i) {
    // A local-only id names nothing beyond its own machine (the writer
    // sends 0 for one): it reads as an empty handle and makes no record.
    const ObjectId id = ReadObjectId(stream);
    GameObjectHandle handle;
    // The id has already been taken off the stream, so later fields stay in step even when no
    // context is there and the handle remains empty.
    if (id != 0 && !IsLocalOnlyId(id) && context != nullptr) handle = context->FindOrCreateRecord(id, false);
    // Repeated handles collapse here, so the list can end up shorter than the count sent.
    AppendUnique(list, handle);
  }
  return true;
}

}  // namespace

const NamedValueDescriptor kDamageKindDescriptor{kDamageKindRows, kDamageKindCount, kDamageKindCount};
const NamedValueDescriptor kDamageEffectDescriptor{kDamageEffectRows, kDamageEffectCount, kDamageEffectCount};

const char* DoseFaultText(DoseFault fault) {
  switch (fault) {
    case DoseFault::kNone:
      return "sound";
    case DoseFault::kListTooLong:
      return "a handle list longer than the message";
    case DoseFault::kNotFinite:
      return "a value that is not finite";
    case DoseFault::kNegativeAmount:
      return "a negative amount";
  }
  return "unknown";
}

DamageInfo::DamageInfo(const DamageParams& params) : limit(params.limit), scale(params.scale), mode(params.mode) {
  for (uint32_t k = 0; k < kDamageKindCount; ++k) amounts[k] = params.amounts[k];
  for (uint32_t m = 0; m < 4; ++m) modifiers[m] = params.modifiers[m];
}

DamageInfo::~DamageInfo() {
  involved.Free();
  sources.Free();
}

float DamageInfo::Total() const {
  float total = 0.0f;
  for (float amount : amounts) total += amount;
  return total;
}

void DamageInfo::Clear() {
  for (float& amount : amounts) amount = 0.0f;
  // The modifiers and scale left standing carry no weight in the next Add: the total here is 0, so
  // a dose with a total of 10 brings in its own six words unchanged.
  modifiers[1] = 0.0f;
  mode = 0;
  fromLocalPlayer = false;
  limit = FLT_MAX;
  involved.Clear();
  sources.Clear();
}

void DamageInfo::AddInvolved(const GameObjectHandle& handle) { AppendUnique(involved, handle); }

void DamageInfo::AddSource(const GameObjectHandle& handle) { AppendUnique(sources, handle); }

void DamageInfo::Add(const DamageInfo& other) {
  float mine = 0.0f;
  float theirs = 0.0f;
  // Both totals are summed from the amounts as they were before the merge, because they are the
  // weights used below.
  for (uint32_t k = 0; k < kDamageKindCount; ++k) {
    mine += amounts[k];
    theirs += other.amounts[k];
    amounts[k] += other.amounts[k];
  }
  // Two doses without amounts would otherwise divide by zero; with weights of 1 and 1, limits of 4
  // and 8 give 6.
  if (mine + theirs < kEqualWeightTotal) mine = theirs = 1.0f;
  const float given[6] = {other.limit,        other.modifiers[0], other.modifiers[1],
                          other.modifiers[2], other.modifiers[3], other.scale};
  // The common case of a dose like the one gathered so far (the same
  // weapon again): the mean of words with the same bits is the word itself.
  const float held[6] = {limit, modifiers[0], modifiers[1], modifiers[2], modifiers[3], scale};
  const bool same = std::memcmp(held, given, sizeof held) == 0;
  // The weighted average is taken in double precision: in single precision
  // a total above 1 times the default limit (the largest float) overflows
  // to infinity, and a merged dose would then no longer be finite.
  if (!same) {
    const double sum = static_cast<double>(mine) + static_cast<double>(theirs);
    // With totals of 30 here and 10 in the other dose, scales of 1 and 2 give (10 * 2 + 30 * 1) /
    // 40 = 1.25.
    for (uint32_t w = 0; w < 6; ++w) {
      float* word = ParameterWord(*this, w);
      *word = static_cast<float>((static_cast<double>(theirs) * given[w] + static_cast<double>(mine) * *word) / sum);
    }
  }
  if (&other == this) return;  // a dose merged into itself lists nothing new
  for (const GameObjectHandle& handle : other.involved) AppendUnique(involved, handle);
  for (const GameObjectHandle& handle : other.sources) AppendUnique(sources, handle);
}

void DamageInfo::CreditSources(IDamageCreditRecorder* recorder, IDamageCreditListener* listener,
                               IDamageCreditListener* finalListener) const {
  if (recorder == nullptr) return;
  const float total = Total();
  for (const GameObjectHandle& source : sources) {
    if (!source.IsLive() || source.GetInterfacePlain<IUncreditedDamageSource>() != nullptr) continue;
    recorder->CreditDamage(source, total, 0);
    if (listener != nullptr) listener->NotifyDamageSource(source);
    // HasCredit is asked after CreditDamage, so the recorder's answer can take this dose into
    // account.
    if (finalListener != nullptr && recorder->HasCredit(source)) finalListener->NotifyDamageSource(source);
  }
}

// A word is kept only by a multiplier of 1; the amounts of a default DamageParams are 0 and would
// wipe out the dose.
void DamageInfo::ScaleBy(const DamageParams& multipliers) {
  for (uint32_t k = 0; k < kDamageKindCount; ++k) amounts[k] *= multipliers.amounts[k];
  limit *= multipliers.limit;
  for (uint32_t m = 1; m < 4; ++m) modifiers[m] *= multipliers.modifiers[m];
  scale *= multipliers.scale;
}

void DamageInfo::Amplify(float corrosionLevel) {
  // Written as a negated comparison so that NaN also leaves the dose alone. The size of the level
  // does not matter: at 0.1 or at 5, an amount of 80 becomes 100.
  if (!(corrosionLevel > 0.0f)) return;
  for (float& amount : amounts) amount *= 1.25f;
}

void DamageInfo::Write(oBitStream& stream) const {
  for (float amount : amounts) stream.WriteFloat(amount);
  stream.WriteFloat(limit);
  for (float modifier : modifiers) stream.WriteFloat(modifier);
  stream.WriteFloat(scale);
  stream.SetPendingWidth(32).WriteUInt32(mode);
  stream.WriteBool(isDirect);
  stream.WriteBool(fromLocalPlayer);
  WriteList(stream, involved);
  WriteList(stream, sources);
}

DoseFault DamageInfo::Read(oBitStream& stream) {
  involved.Clear();
  sources.Clear();
  for (float& amount : amounts) amount = stream.ReadFloat();
  limit = stream.ReadFloat();
  for (float& modifier : modifiers) modifier = stream.ReadFloat();
  scale = stream.ReadFloat();
  mode = stream.SetPendingWidth(32).ReadUInt32();
  isDirect = stream.ReadBool();
  fromLocalPlayer = stream.ReadBool();
  // A bad first list stops the second from being read, since the stream position no longer means
  // anything; sources then stays empty from the clear above.
  if (!ReadList(stream, involved) || !ReadList(stream, sources)) return DoseFault::kListTooLong;

  bool finite = std::isfinite(limit) && std::isfinite(scale);
  for (float modifier : modifiers) finite = finite && std::isfinite(modifier);
  bool negative = false;
  for (float amount : amounts) {
    finite = finite && std::isfinite(amount);
    // NaN compares false here and is caught by the finite test alone; negative infinity fails both
    // tests and is reported as not finite.
    negative = negative || amount < 0.0f;
  }
  if (!finite) return DoseFault::kNotFinite;
  if (negative) return DoseFault::kNegativeAmount;
  return DoseFault::kNone;
}
