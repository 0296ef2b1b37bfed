/*
 * Keeps duty records of members in one hash map per duty kind, hands them to a host and carries
 * them over a bit stream. A Set method checks the owner's state and the weight, hands the values
 * to the host when the owner is fully live, stores them and marks the kind changed; Distribute
 * hands out what is stored. Maps and single calls go through a Coder, which resolves handles and
 * caches rotation conversions. Writers and readers must keep the same field order, and the map and
 * call readers answer null for success or a reason text for refusal.
 */
#include "game/ai_groups/duty_parameters.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>
#include <utility>
#include <vector>

#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "engine/replication/replication_stream.h"
#include "src/core/serialisation/bit_stream.h"

namespace duty_parameters_detail {

using Docking = ParametersForDutiesForGroup_Docking;
using Attack = ParametersForDutiesForGroup_Attack;
using Wingman = ParametersForDutiesForGroup_Wingman;
using Formation = ParametersForDutiesForGroup_Formation;
using Patrol = ParametersForDutiesForGroup_Patrol;
using Flee = ParametersForDutiesForGroup_Flee;
using React = ParametersForDutiesForGroup_React;
using Mining = ParametersForDutiesForGroup_Mining;
using Cruise = ParametersForDutiesForGroup_Cruise;

// Indexed by the DutyKind value, as is kRecordMinimumBits, so both tables must follow the order of
// the enum. Docking and launch share one record type but have separate names here.
const char* const kMapTypeNames[kDutyKindCount] = {
    "oHashMap<GameObjectHandle,ParametersForDutiesForGroup_Docking>",
    "oHashMap<GameObjectHandle,ParametersForDutiesForGroup_Launch>",
    "oHashMap<GameObjectHandle,ParametersForDutiesForGroup_Formation>",
    "oHashMap<GameObjectHandle,ParametersForDutiesForGroup_Attack>",
    "oHashMap<GameObjectHandle,ParametersForDutiesForGroup_Wingman>",
    "oHashMap<GameObjectHandle,ParametersForDutiesForGroup_Patrol>",
    "oHashMap<GameObjectHandle,ParametersForDutiesForGroup_Flee>",
    "oHashMap<GameObjectHandle,ParametersForDutiesForGroup_React>",
    "oHashMap<GameObjectHandle,ParametersForDutiesForGroup_Mining>",
    "oHashMap<GameObjectHandle,ParametersForDutiesForGroup_Cruise>",
};

// The fewest bits of a record on the wire after its key (a handle counts
// one bit), for the count checks.
const uint32_t kRecordMinimumBits[kDutyKindCount] = {
    1 + 64, 1 + 64, 1 + 6 * 32 + 3 * 32 + 2,       3 * 33, 33, 1 + 6 * 32 + 7 * 32 + 1, 128,
    32,     96,     32 + 64 + 64 + 6 * 64 + 1 + 1,
};

bool Finite(float v) { return std::isfinite(v); }

// Compares three lanes of all four rows, the part the wire form carries; the fourth lane is
// ignored. The comparison is by value, so 0 and -0 are equal and a not-a-number lane makes the
// matrices differ.
bool RowsEqual(const oMatrix44& a, const oMatrix44& b) {
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; i < 3; ++i) {
      if (a.Row(r).Lane(i) != b.Row(r).Lane(i)) return false;
    }
  }
  return true;
}

bool RowsEqualD(const oMatrix44d& a, const oMatrix44d& b) {
  for (int r = 0; r < 4; ++r) {
    for (int i = 0; i < 3; ++i) {
      // The no-point translation (not-a-number) equals itself.
      if (a.rows[r][i] != b.rows[r][i] && !(std::isnan(a.rows[r][i]) && std::isnan(b.rows[r][i]))) return false;
    }
  }
  return true;
}

// One map's (or one call's) way through a stream. The stream's replication
// answers are found once for all its handles; the records of the ids read
// come from the stream's record table (the letter's, shared by the maps of
// one update), else from one of the coder's own; a rotation with the same
// bits as the previous one is converted once. The wire is that of the plain
// stream forms.
class Coder {
 public:
  // Takes the stream's shared record table only when there is also a context to look ids up in.
  // Otherwise table_ stays null and Find makes a table when the first id needs one.
  explicit Coder(oBitStream& stream) : s(stream), info_(FindReplicationInfo(stream)) {
    if (info_ != nullptr && info_->context != nullptr && info_->records != nullptr) Use(info_->records);
  }

  void WriteHandle(const GameObjectHandle& handle) { WriteObjectIdUsing(s, handle.GetId(), info_); }

  // As ReadObjectHandle. An empty handle read as the lent one it stands
  // for (see Lend) takes that one's count instead of a count of its own.
  void ReadHandle(GameObjectHandle& handle) {
    // The cursor moves on for every handle read, even one that turns out empty or different, so
    // that the lent handles stay in step with the reader's order.
    GameObjectHandle* lent = lentNext_ < lentCount_ ? lent_[lentNext_++] : nullptr;
    StreamRecordTable::Entry* entry = Find(ReadObjectIdUsing(s, info_));
    if (entry == nullptr) {
      handle.Release();
    } else if (lent != nullptr && !handle.IsSet() && *lent == entry->handle) {
      // The swap moves the reference over and leaves the lent handle empty, so the live record is
      // incomplete from here until the map is taken or GiveBack swaps it back.
      handle.Swap(*lent);
      taken_.push_back({&handle, lent});
    } else {
      handle = entry->handle;
    }
  }

  // The handles of the record the next one read replaces, in the order it
  // reads its handles (they stay the caller's until the map is taken or
  // GiveBack).
  void Lend(GameObjectHandle* const* handles, uint32_t count) {
    lent_ = handles;
    lentCount_ = count;
    lentNext_ = 0;
  }
  // Gives every count taken from a lent handle back (the map is refused);
  // answers the reason.
  const char* GiveBack(const char* reason) {
    // The pointers in taken_ must still be valid here, so the records being read may not move or
    // die before this call.
    for (const auto& [reader, lent] : taken_) reader->Swap(*lent);
    taken_.clear();
    lentCount_ = 0;
    return reason;
  }

  // A map's key, read as ReadHandle reads a handle; it stays put while the
  // coder lasts. *repeated says whether the map had the key already, as
  // far as the coder can tell (see KeysKnown). One map at a time per table.
  const GameObjectHandle& ReadKey(bool* repeated) {
    StreamRecordTable::Entry* entry = Find(ReadObjectIdUsing(s, info_));
    if (entry == nullptr) {
      *repeated = emptyKey_;
      // The empty key has no table entry to carry a mark, so its first sight is kept in this flag.
      // A second empty key is then reported as repeated.
      emptyKey_ = true;
      return empty_;
    }
    *repeated = entry->mark == mark_;
    // An entry marked with this coder's mark was already read as a key. Marks left in a shared
    // table by another coder differ from mark_ and do not count as repeats.
    entry->mark = mark_;
    return entry->handle;
  }
  // False once the table forgot the keys read before, so that repeats are
  // not known.
  bool KeysKnown() const { return table_ == nullptr || table_->Generation() == generation_; }

  // The rotation vector of a frame's rows.
  oVector4 RotationVector(const oMatrix44& m) {
    // The nine rotation values are the cache key and the translation is left out, so frames that
    // differ only in position share one conversion.
    float rows[9];
    for (int r = 0; r < 3; ++r) {
      for (int i = 0; i < 3; ++i) rows[3 * r + i] = m.rows[r].Lane(i);
    }
    // Compares bits, not values: 0 and -0 count as different and cost one more conversion, while
    // equal not-a-number bits still hit the cache.
    if (!hasRows_ || std::memcmp(rows, rows_, sizeof rows) != 0) {
      std::memcpy(rows_, rows, sizeof rows);
      vector_ = static_cast<const oMatrix33&>(m).ToRotationVector();
      hasRows_ = true;
    }
    return vector_;
  }
  // Double-precision twin of the overload above, with a cache of its own, so float offsets and
  // double frames do not push each other out.
  oVector3d RotationVector(const oMatrix44d& m) {
    double rows[9];
    for (int r = 0; r < 3; ++r) {
      for (int i = 0; i < 3; ++i) rows[3 * r + i] = m.rows[r][i];
    }
    if (!hasRowsD_ || std::memcmp(rows, rowsD_, sizeof rows) != 0) {
      std::memcpy(rowsD_, rows, sizeof rows);
      vectorD_ = m.ToRotationVector();
      hasRowsD_ = true;
    }
    return vectorD_;
  }
  // The rotation rows rebuilt from a rotation vector through a quaternion
  // (translation zero).
  const oMatrix44& RotationRows(const float r[3]) {
    if (!hasVector_ || std::memcmp(r, readVector_, sizeof readVector_) != 0) {
      std::memcpy(readVector_, r, sizeof readVector_);
      // The vector's length is the angle and its direction the axis. For r = (0, 0, 1.5708) the
      // angle is 1.5708, k is 0.7071 / 1.5708 = 0.4502, and the quaternion is (0, 0, 0.7071,
      // 0.7071), a quarter turn about z.
      const float angle = std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]);
      oRotationTranslation rt;
      rt.translation = oVector4::Zero();
      // Below 2 to the power -23 the rotation is taken as none. This also keeps a zero vector from
      // dividing zero by zero when k is formed.
      if (angle > 1.0f / 8388608.0f) {
        const float k = std::sin(0.5f * angle) / angle;
        rt.rotation = oQuaternion(r[0] * k, r[1] * k, r[2] * k, std::cos(0.5f * angle));
      } else {
        rt.rotation = oQuaternion::Identity();
      }
      readRows_ = oMatrix44::FromQuaternionTranslation(rt);
      hasVector_ = true;
    }
    return readRows_;
  }
  // The returned reference points at the cached matrix, which the next call with another vector
  // overwrites. ReadFrame copies it before it sets the translation.
  const oMatrix44d& RotationRows(const double r[3]) {
    if (!hasVectorD_ || std::memcmp(r, readVectorD_, sizeof readVectorD_) != 0) {
      std::memcpy(readVectorD_, r, sizeof readVectorD_);
      readRowsD_ = oQuaternionD::FromRotationVector({r[0], r[1], r[2]}).ToMatrix();
      hasVectorD_ = true;
    }
    return readRowsD_;
  }

  // Public because the record writers and readers put their plain fields on the stream directly,
  // between the handles and rotations that go through the coder.
  oBitStream& s;

 private:
  // Mark and generation must come from the same table at the same time: ReadKey compares entries
  // with the mark, and KeysKnown compares the table's later generation with the one kept here.
  void Use(StreamRecordTable* table) {
    table_ = table;
    mark_ = table->NewMark();
    generation_ = table->Generation();
  }
  // The id's entry (null for id 0 or without a context); a stream without
  // a table of its own gets the coder's, made on the first id.
  StreamRecordTable::Entry* Find(ObjectId id) {
    // A null answer makes ReadHandle release its handle and ReadKey treat the key as empty.
    // Without a context, a nonzero id therefore reads as empty too.
    if (id == 0 || info_ == nullptr || info_->context == nullptr) return nullptr;
    if (table_ == nullptr) {
      own_ = std::make_unique<StreamRecordTable>();
      Use(own_.get());
    }
    return table_->Find(*info_->context, id);
  }

  // May be null for a stream without replication data; Find checks it before use.
  const ReplicationStreamInfo* info_;
  // Borrowed array, valid only while the record it was lent for is being read.
  GameObjectHandle* const* lent_ = nullptr;
  uint32_t lentCount_ = 0;
  uint32_t lentNext_ = 0;
  // Pairs of the handle that took a reference and the lent handle it came from, in the order
  // taken.
  std::vector<std::pair<GameObjectHandle*, GameObjectHandle*>> taken_;
  std::unique_ptr<StreamRecordTable> own_;
  // Points at the stream's table or at own_, and is null until one is chosen.
  StreamRecordTable* table_ = nullptr;
  uint32_t mark_ = 0;
  uint32_t generation_ = 0;
  // ReadKey returns a reference to this for an empty key, so it must stay empty.
  GameObjectHandle empty_;
  bool emptyKey_ = false;
  // One flag per cache, needed because the zeroed arrays below would otherwise match a real zero
  // vector before any result had been computed.
  bool hasRows_ = false, hasRowsD_ = false, hasVector_ = false, hasVectorD_ = false;
  float rows_[9] = {};
  double rowsD_[9] = {};
  oVector4 vector_;
  oVector3d vectorD_{};
  float readVector_[3] = {};
  double readVectorD_[3] = {};
  oMatrix44 readRows_;
  oMatrix44d readRowsD_{};
};

// Clears pending stream settings first so that a value meant as plain 32 bits is not written in
// another form. The bit minimums count 32 for such a value.
void Raw32(oBitStream& s, uint32_t v) {
  s.ClearPendingSettings();
  s.WriteUInt32(v);
}
uint32_t ReadRaw32(oBitStream& s) {
  s.ClearPendingSettings();
  return s.ReadUInt32();
}
// Counts go out in the stream's compact form, so their length varies. The minimum for a patrol
// record therefore counts just one bit for its point count.
void Count(oBitStream& s, uint32_t n) { s.ApplyFlag(oBitStream::kCompact).WriteUInt32(n); }
uint32_t ReadCount(oBitStream& s) { return s.ApplyFlag(oBitStream::kCompact).ReadUInt32(); }

// Writes six floats, rotation vector first and translation second; the lanes the receiver can
// derive are not sent. WriteFrame uses the opposite order, so the two layouts cannot be exchanged.
void WriteOffset(Coder& c, const oMatrix44& m) {
  const oVector4 r = c.RotationVector(m);
  for (int i = 0; i < 3; ++i) c.s.WriteFloat(r.Lane(i));
  for (int i = 0; i < 3; ++i) c.s.WriteFloat(m.translation.Lane(i));
}

// The rotation rows rebuilt from the vector through a quaternion.
bool ReadOffset(Coder& c, oMatrix44* m) {
  float r[3], t[3];
  for (float& v : r) v = c.s.ReadFloat();
  for (float& v : t) v = c.s.ReadFloat();
  // Checks both vectors before any conversion, so the rotation cache is not keyed on a value that
  // is not finite.
  for (int i = 0; i < 3; ++i) {
    if (!Finite(r[i]) || !Finite(t[i])) return false;
  }
  *m = c.RotationRows(r);
  // Set after the rotation rows, because taking those overwrites the whole matrix with one whose
  // translation is zero.
  m->translation = oVector4(t[0], t[1], t[2], 0.0f);
  // A vector too long for its angle to be finite gives no usable rows.
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; i < 3; ++i) {
      // For example, a component of 2e19 is finite, but its square, 4e38, is above the float
      // maximum of about 3.4e38. The angle becomes infinite and its sine and cosine are
      // not-a-number.
      if (!Finite(m->rows[row].Lane(i))) return false;
    }
  }
  return true;
}

// Writes the 64-bit frame key, then the translation and the rotation vector, each as three
// doubles. A not-a-number translation, meaning no point, is written as it stands and recognised by
// ReadFrame.
void WriteFrame(Coder& c, const DutyFrameTransform& f) {
  oBitStream& s = c.s;
  s.ClearPendingSettings();
  s.WriteUInt64(f.frameKey);
  const double t[3] = {f.transform.rows[3][0], f.transform.rows[3][1], f.transform.rows[3][2]};
  s.WriteVector3d(t);
  const oVector3d r = c.RotationVector(f.transform);
  const double rv[3] = {r.x, r.y, r.z};
  s.WriteVector3d(rv);
}

// Reads what WriteFrame wrote and rebuilds the matrix. The last check can fail after *f was
// changed, so a caller must drop the frame on false.
bool ReadFrame(Coder& c, DutyFrameTransform* f) {
  oBitStream& s = c.s;
  s.ClearPendingSettings();
  const uint64_t key = s.ReadUInt64();
  double t[3], r[3];
  s.ReadVector3d(t);
  s.ReadVector3d(r);
  // All three components must be not-a-number to mean no point. A translation such as (1, nan, 2)
  // is not that case and is refused below.
  const bool none = std::isnan(t[0]) && std::isnan(t[1]) && std::isnan(t[2]);
  for (int i = 0; i < 3; ++i) {
    if (!std::isfinite(r[i])) return false;
    if (!none && !std::isfinite(t[i])) return false;
  }
  f->frameKey = key;
  f->transform = c.RotationRows(r);
  // Stores a fresh not-a-number instead of the bits received. RowsEqualD treats any two of them as
  // equal, so a frame without a point still compares equal after a round trip.
  for (int i = 0; i < 3; ++i) f->transform.rows[3][i] = none ? std::nan("") : t[i];
  f->transform.rows[3][3] = 1.0;
  // The rotation vector was finite, but squaring a very long one can still overflow, so the
  // rebuilt rows are checked as well.
  for (int row = 0; row < 3; ++row) {
    for (int i = 0; i < 3; ++i) {
      if (!std::isfinite(f->transform.rows[row][i])) return false;
    }
  }
  return true;
}

// A point takes three floats and two raw 32-bit values, 160 bits in all, the figure ReadPoints
// uses in its check. Only three lanes of the position are sent.
void WritePoints(oBitStream& s, const oArray<PatrolPoint>& points) {
  Count(s, points.Count());
  for (const PatrolPoint& p : points) {
    for (int i = 0; i < 3; ++i) s.WriteFloat(p.position.Lane(i));
    Raw32(s, p.values[0]);
    Raw32(s, p.values[1]);
  }
}

// Replaces *points with the points read. A refusal may leave the array cleared or partly filled,
// so the caller must discard the record that holds it.
const char* ReadPoints(oBitStream& s, oArray<PatrolPoint>* points) {
  const uint32_t n = ReadCount(s);
  if (n > DutyParameters::kMaxPoints) return "more than 256 patrol points";
  // Checked before the array grows, so a count the stream cannot back reserves nothing. For
  // example, 10 points need 1600 bits to be left.
  if (uint64_t{n} * 160 > s.BitsLeft()) return "more patrol points than bits left";
  points->Clear();
  if (points->Capacity() < n) points->SetCapacity(n);
  for (uint32_t k = 0; k < n; ++k) {
    PatrolPoint p;
    // The declarators of one declaration are evaluated from left to right, so the three reads keep
    // the order x, y, z of the wire.
    const float x = s.ReadFloat(), y = s.ReadFloat(), z = s.ReadFloat();
    if (!Finite(x) || !Finite(y) || !Finite(z)) return "a patrol point is not finite";
    p.position = oVector4(x, y, z, 0.0f);
    p.values[0] = ReadRaw32(s);
    p.values[1] = ReadRaw32(s);
    points->Append(p);
  }
  return nullptr;
}

// Order matters: the same points in another sequence are not equal.
bool PointsEqual(const oArray<PatrolPoint>& a, const oArray<PatrolPoint>& b) {
  if (a.Count() != b.Count()) return false;
  for (uint32_t i = 0; i < a.Count(); ++i) {
    for (int k = 0; k < 3; ++k) {
      if (a[i].position.Lane(k) != b[i].position.Lane(k)) return false;
    }
    if (a[i].values[0] != b[i].values[0] || a[i].values[1] != b[i].values[1]) return false;
  }
  return true;
}

// A launch accepts 0 or 257 to 271 and the other kinds 0 to 12. Stage 5 therefore passes for
// docking and is refused for launch, while 260 passes only for launch.
bool StageInRange(DutyKind kind, uint32_t stage) {
  if (kind == DutyKind::kLaunch) return stage == 0 || (stage >= 257 && stage <= 271);
  return stage <= 12;
}

// --- Records on the wire ---------------------------------------------------

void WriteRecord(Coder& c, const Docking& r) {
  oBitStream& s = c.s;
  c.WriteHandle(r.target);
  Raw32(s, r.stage);
  s.WriteFloat(r.weight);
}
// Serves docking and launch, which share the record type; kind picks the valid stage range and the
// text of the refusal. The other ReadRecord overloads take a kind just so that ReadMapOf can call
// them all alike.
const char* ReadRecord(Coder& c, DutyKind kind, Docking* r) {
  oBitStream& s = c.s;
  c.ReadHandle(r->target);
  r->stage = ReadRaw32(s);
  r->weight = s.ReadFloat();
  if (!Finite(r->weight)) return "a weight is not finite";
  if (!StageInRange(kind, r->stage))
    return kind == DutyKind::kLaunch ? "a launch state outside 0 and 257-271" : "a docking stage outside 0-12";
  return nullptr;
}

// Writes all slots in index order, unused ones included, so the record needs no slot count or slot
// number.
void WriteRecord(Coder& c, const Attack& r) {
  oBitStream& s = c.s;
  for (const Attack::Slot& slot : r.slots) {
    c.WriteHandle(slot.target);
    s.WriteFloat(slot.weight);
  }
}
// Stops at the first bad weight and leaves the stream in the middle of the record, which is enough
// because the whole map is then refused.
const char* ReadRecord(Coder& c, DutyKind, Attack* r) {
  oBitStream& s = c.s;
  for (Attack::Slot& slot : r->slots) {
    c.ReadHandle(slot.target);
    slot.weight = s.ReadFloat();
    if (!Finite(slot.weight)) return "a weight is not finite";
  }
  return nullptr;
}

void WriteRecord(Coder& c, const Wingman& r) {
  oBitStream& s = c.s;
  c.WriteHandle(r.leader);
  s.WriteFloat(r.weight);
}
const char* ReadRecord(Coder& c, DutyKind, Wingman* r) {
  oBitStream& s = c.s;
  c.ReadHandle(r->leader);
  r->weight = s.ReadFloat();
  return Finite(r->weight) ? nullptr : "a weight is not finite";
}

void WriteRecord(Coder& c, const Formation& r) {
  oBitStream& s = c.s;
  c.WriteHandle(r.referenceObject);
  WriteOffset(c, r.offset);
  s.WriteFloat(r.weight);
  s.WriteFloat(r.referenceDistance);
  s.WriteBool(r.alignToTarget);
  s.WriteBool(r.holdDistance);
  s.WriteFloat(r.speed);
}
// Also used by ReadCall for a formation call, whose fields have the same layout as the map record.
// A change here changes both wire forms.
const char* ReadRecord(Coder& c, DutyKind, Formation* r) {
  oBitStream& s = c.s;
  c.ReadHandle(r->referenceObject);
  if (!ReadOffset(c, &r->offset)) return "a transform is not finite";
  r->weight = s.ReadFloat();
  r->referenceDistance = s.ReadFloat();
  r->alignToTarget = s.ReadBool();
  r->holdDistance = s.ReadBool();
  r->speed = s.ReadFloat();
  if (!Finite(r->weight) || !Finite(r->referenceDistance) || !Finite(r->speed)) return "a value is not finite";
  return nullptr;
}

// Shared by the map record and the patrol call. patrolPhaseDivisor is left out here; WriteCall
// adds it after the body, so a map record does not carry it.
void WritePatrolBody(Coder& c, const Patrol& r) {
  oBitStream& s = c.s;
  c.WriteHandle(r.referenceObject);
  WriteOffset(c, r.offset);
  s.WriteFloat(r.patrolRadii[0]);
  s.WriteFloat(r.patrolRadii[1]);
  for (float v : r.patrolVector) s.WriteFloat(v);
  s.WriteFloat(r.patrolRate);
  s.WriteFloat(r.weight);
  WritePoints(s, r.points);
}
const char* ReadPatrolBody(Coder& c, Patrol* r) {
  oBitStream& s = c.s;
  c.ReadHandle(r->referenceObject);
  if (!ReadOffset(c, &r->offset)) return "a transform is not finite";
  r->patrolRadii[0] = s.ReadFloat();
  r->patrolRadii[1] = s.ReadFloat();
  for (float& v : r->patrolVector) v = s.ReadFloat();
  r->patrolRate = s.ReadFloat();
  r->weight = s.ReadFloat();
  // Gathers the seven plain floats for one check. The offset was checked by ReadOffset, and
  // ReadPoints checks the positions.
  const float values[7] = {r->patrolRadii[0],  r->patrolRadii[1], r->patrolVector[0], r->patrolVector[1],
                           r->patrolVector[2], r->patrolRate,     r->weight};
  for (float v : values) {
    if (!Finite(v)) return "a value is not finite";
  }
  return ReadPoints(s, &r->points);
}
void WriteRecord(Coder& c, const Patrol& r) { WritePatrolBody(c, r); }
const char* ReadRecord(Coder& c, DutyKind, Patrol* r) { return ReadPatrolBody(c, r); }

void WriteRecord(Coder& c, const Flee& r) {
  oBitStream& s = c.s;
  s.WriteFloat(r.weight);
  for (float v : r.away) s.WriteFloat(v);
}
const char* ReadRecord(Coder& c, DutyKind, Flee* r) {
  oBitStream& s = c.s;
  r->weight = s.ReadFloat();
  for (float& v : r->away) v = s.ReadFloat();
  if (!Finite(r->weight) || !Finite(r->away[0]) || !Finite(r->away[1]) || !Finite(r->away[2])) {
    return "a value is not finite";
  }
  return nullptr;
}

void WriteRecord(Coder& c, const React& r) { c.s.WriteFloat(r.weight); }
const char* ReadRecord(Coder& c, DutyKind, React* r) {
  oBitStream& s = c.s;
  r->weight = s.ReadFloat();
  return Finite(r->weight) ? nullptr : "a weight is not finite";
}

void WriteRecord(Coder& c, const Mining& r) {
  oBitStream& s = c.s;
  s.WriteFloat(r.weight);
  s.WriteFloat(r.miningValueA);
  s.WriteFloat(r.miningValueB);
}
const char* ReadRecord(Coder& c, DutyKind, Mining* r) {
  oBitStream& s = c.s;
  r->weight = s.ReadFloat();
  r->miningValueA = s.ReadFloat();
  r->miningValueB = s.ReadFloat();
  if (!Finite(r->weight) || !Finite(r->miningValueA) || !Finite(r->miningValueB)) return "a value is not finite";
  return nullptr;
}

// The distance goes before the destination frame here, while the call form in WriteCall puts it
// after. The two layouts must be read by their own readers.
void WriteRecord(Coder& c, const Cruise& r) {
  oBitStream& s = c.s;
  s.WriteFloat(r.weight);
  s.WriteDouble(r.cruiseDistance);
  WriteFrame(c, r.destination);
  c.WriteHandle(r.target);
  s.WriteBool(r.cruiseFlag);
}
// Checks the weight and the distance only after everything was read; a bad frame ends the read at
// once.
const char* ReadRecord(Coder& c, DutyKind, Cruise* r) {
  oBitStream& s = c.s;
  r->weight = s.ReadFloat();
  r->cruiseDistance = s.ReadDouble();
  if (!ReadFrame(c, &r->destination)) return "a transform is not finite";
  c.ReadHandle(r->target);
  r->cruiseFlag = s.ReadBool();
  if (!Finite(r->weight) || !std::isfinite(r->cruiseDistance)) return "a value is not finite";
  return nullptr;
}

// Writes the member count and then key and record for each node, in the map's own iteration order.
// ReadMapOf looks keys up, so it does not depend on that order.
template <class Record>
void WriteMapOf(Coder& c, const DutyParameters::Map<Record>& map) {
  oBitStream& s = c.s;
  Count(s, map.Count());
  for (auto* n = map.First(); n != nullptr; n = map.Next(n)) {
    c.WriteHandle(n->key);
    WriteRecord(c, n->value);
  }
}

// A record's handles in the order its reader reads them.
uint32_t HandlesOf(Docking& r, GameObjectHandle** out) {
  out[0] = &r.target;
  return 1;
}
// Attack records hold the most handles of any kind, so ReadMapOf sizes its array of lent handles
// by kSlots.
uint32_t HandlesOf(Attack& r, GameObjectHandle** out) {
  for (uint32_t i = 0; i < Attack::kSlots; ++i) out[i] = &r.slots[i].target;
  return Attack::kSlots;
}
uint32_t HandlesOf(Wingman& r, GameObjectHandle** out) {
  out[0] = &r.leader;
  return 1;
}
uint32_t HandlesOf(Formation& r, GameObjectHandle** out) {
  out[0] = &r.referenceObject;
  return 1;
}
uint32_t HandlesOf(Patrol& r, GameObjectHandle** out) {
  out[0] = &r.referenceObject;
  return 1;
}
uint32_t HandlesOf(Cruise& r, GameObjectHandle** out) {
  out[0] = &r.target;
  return 1;
}
// Records without handles lend nothing, and the readers of these kinds do not ask the coder for
// any.
uint32_t HandlesOf(Flee&, GameObjectHandle**) { return 0; }
uint32_t HandlesOf(React&, GameObjectHandle**) { return 0; }
uint32_t HandlesOf(Mining&, GameObjectHandle**) { return 0; }

// Reads a whole map in two phases: all records go into a local vector first, then they are moved
// into the existing nodes or the map is rebuilt. A refusal while reading passes through GiveBack,
// which returns the references taken from live records.
template <class Record>
const char* ReadMapOf(Coder& c, DutyKind kind, DutyParameters::Map<Record>* map) {
  using Node = typename DutyParameters::Map<Record>::Node;
  oBitStream& s = c.s;
  const uint32_t n = ReadCount(s);
  if (n > DutyParameters::kMaxMembers) return "more than 256 members";
  // The table holds the bits of a record without its key, so one more is added for the key's
  // handle. A wingman needs 33 + 1 = 34 bits, and 10 of them are refused with fewer than 340 bits
  // left.
  const uint32_t minimum = kRecordMinimumBits[static_cast<uint32_t>(kind)] + 1;
  if (uint64_t{n} * minimum > s.BitsLeft()) return "more members than bits left";
  // The records are read aside, so that a refused map leaves the old one.
  // With the same members as before (each once) they change in place,
  // without new nodes. A handle read as the one its member's record holds
  // takes that one's count (given back when the map is refused).
  struct Entry {
    // Points at the handle ReadKey returned, which belongs to the coder or its table.
    const GameObjectHandle* key = nullptr;
    // The live node with this key, set only while updating in place still looks possible.
    Node* node = nullptr;
    Record value;
  };
  // Sized once and not resized afterwards: the coder keeps pointers to handles inside these
  // entries for GiveBack.
  std::vector<Entry> read(n);
  bool inPlace = map->Count() == n;
  for (Entry& entry : read) {
    // The check on the count covers only minimum sizes. Longer records, such as patrols with many
    // points, can use up the bits early, so it is repeated for each member.
    if (s.BitsLeft() < minimum) return c.GiveBack("the map ends early");
    bool repeated = false;
    entry.key = &c.ReadKey(&repeated);
    if (inPlace) {
      // A repeated key must end the in-place path. If the map holds A and B and the wire says A,
      // A, the counts match and both keys are found, yet B has to go. Without the test B would
      // stay.
      entry.node = repeated ? nullptr : map->Find(*entry.key);
      inPlace = entry.node != nullptr;
    }
    GameObjectHandle* held[Attack::kSlots];
    // Lends the old record's handles only when the member was found; otherwise the count is 0 and
    // the reader takes its own references.
    c.Lend(held, entry.node != nullptr ? HandlesOf(entry.node->value, held) : 0);
    if (const char* reason = ReadRecord(c, kind, &entry.value)) return c.GiveBack(reason);
  }
  // Drops the pointer to the array declared inside the loop, which no longer exists.
  c.Lend(nullptr, 0);
  if (inPlace && !c.KeysKnown()) {
    // The table forgot the keys before the map ended (another thread moved
    // a record meanwhile), so repeats are not known: each node once.
    std::vector<const void*> distinct;
    distinct.reserve(n);
    // The nodes are all set here, since inPlace would be false otherwise. After sorting, equal
    // pointers are neighbours, so two entries for one node end the in-place path.
    for (const Entry& entry : read) distinct.push_back(entry.node);
    std::sort(distinct.begin(), distinct.end());
    inPlace = std::adjacent_find(distinct.begin(), distinct.end()) == distinct.end();
  }
  if (inPlace) {
    // Moving the whole value in puts back any handle the new record took from the old one and
    // replaces the old fields. Nodes and keys stay where they are.
    for (Entry& entry : read) entry.node->value = std::move(entry.value);
    return nullptr;
  }
  // Reached only when every record was read without a refusal. The keys inserted below come from
  // the coder, not from the map, so clearing does not invalidate them.
  map->ClearReleasingKeys();
  for (const Entry& entry : read) {
    // A repeated key keeps the first record.
    if (map->Insert(*entry.key, entry.value).node == nullptr) return "out of memory";
  }
  return nullptr;
}

// Compares without regard to order. Keys are unique in a map, so equal counts and a match in b for
// every key of a leave no room for extra members in b.
template <class Record>
bool MapsEqual(const DutyParameters::Map<Record>& a, const DutyParameters::Map<Record>& b) {
  if (a.Count() != b.Count()) return false;
  for (auto* n = a.First(); n != nullptr; n = a.Next(n)) {
    auto* other = b.Find(n->key);
    if (other == nullptr || !(other->value == n->value)) return false;
  }
  return true;
}

// The weight is tested first: 0 with disabled set gives kWithdraw, not kLeave. The negated test
// also sends a not-a-number weight to kWithdraw.
DutyOffer OfferUnlessDisabled(float weight, bool disabled) {
  if (!(weight > 0.0f)) return DutyOffer::kWithdraw;
  return disabled ? DutyOffer::kLeave : DutyOffer::kOffer;
}

DutyOffer OfferOrWithdraw(float weight) { return weight > 0.0f ? DutyOffer::kOffer : DutyOffer::kWithdraw; }

}  // namespace duty_parameters_detail

namespace dpd = duty_parameters_detail;

// A kind outside the table gives an empty string, not null, so the result can go straight into a
// format call.
const char* DutyMapTypeName(DutyKind kind) {
  const uint32_t i = static_cast<uint32_t>(kind);
  return i < kDutyKindCount ? dpd::kMapTypeNames[i] : "";
}

// Methods come in pairs, two values per kind, so halving the value gives the index: 6 and 7 both
// give 3, which is kAttack. The list starts with launch and then docking, unlike the order of
// DutyKind, so a cast would not do.
DutyKind DutyKindOfMethod(DutyMethod method) {
  static const DutyKind kKinds[kDutyMethodCount / 2] = {
      DutyKind::kLaunch, DutyKind::kDocking, DutyKind::kFormation, DutyKind::kAttack, DutyKind::kWingman,
      DutyKind::kPatrol, DutyKind::kFlee,    DutyKind::kReact,     DutyKind::kMining, DutyKind::kCruise,
  };
  const uint32_t i = static_cast<uint32_t>(method) / 2;
  return i < kDutyMethodCount / 2 ? kKinds[i] : DutyKind::kDocking;
}

// Floats in the record comparisons are compared exactly, so the smallest change in a weight makes
// two maps differ.
bool operator==(const ParametersForDutiesForGroup_Docking& a, const ParametersForDutiesForGroup_Docking& b) {
  return a.target == b.target && a.weight == b.weight && a.stage == b.stage;
}
bool operator==(const ParametersForDutiesForGroup_Attack& a, const ParametersForDutiesForGroup_Attack& b) {
  for (uint32_t i = 0; i < ParametersForDutiesForGroup_Attack::kSlots; ++i) {
    if (!(a.slots[i].target == b.slots[i].target) || a.slots[i].weight != b.slots[i].weight) return false;
  }
  return true;
}
bool operator==(const ParametersForDutiesForGroup_Wingman& a, const ParametersForDutiesForGroup_Wingman& b) {
  return a.leader == b.leader && a.weight == b.weight;
}
bool operator==(const ParametersForDutiesForGroup_Formation& a, const ParametersForDutiesForGroup_Formation& b) {
  return a.referenceObject == b.referenceObject && dpd::RowsEqual(a.offset, b.offset) && a.weight == b.weight &&
         a.referenceDistance == b.referenceDistance && a.alignToTarget == b.alignToTarget &&
         a.holdDistance == b.holdDistance && a.speed == b.speed;
}
// Leaves out patrolPhaseDivisor, which the map's wire form does not carry either. Two records that
// differ only there count as equal.
bool operator==(const ParametersForDutiesForGroup_Patrol& a, const ParametersForDutiesForGroup_Patrol& b) {
  return a.referenceObject == b.referenceObject && dpd::RowsEqual(a.offset, b.offset) &&
         a.patrolRadii[0] == b.patrolRadii[0] && a.patrolRadii[1] == b.patrolRadii[1] &&
         a.patrolVector[0] == b.patrolVector[0] && a.patrolVector[1] == b.patrolVector[1] &&
         a.patrolVector[2] == b.patrolVector[2] && a.patrolRate == b.patrolRate && a.weight == b.weight &&
         dpd::PointsEqual(a.points, b.points);
}
bool operator==(const ParametersForDutiesForGroup_Flee& a, const ParametersForDutiesForGroup_Flee& b) {
  return a.weight == b.weight && a.away[0] == b.away[0] && a.away[1] == b.away[1] && a.away[2] == b.away[2];
}
bool operator==(const ParametersForDutiesForGroup_React& a, const ParametersForDutiesForGroup_React& b) {
  return a.weight == b.weight;
}
bool operator==(const ParametersForDutiesForGroup_Mining& a, const ParametersForDutiesForGroup_Mining& b) {
  return a.weight == b.weight && a.miningValueA == b.miningValueA && a.miningValueB == b.miningValueB;
}
// Compares the transform with RowsEqualD, so two destinations without a point are equal although
// not-a-number values normally are not.
bool operator==(const ParametersForDutiesForGroup_Cruise& a, const ParametersForDutiesForGroup_Cruise& b) {
  return a.weight == b.weight && a.cruiseDistance == b.cruiseDistance &&
         a.destination.frameKey == b.destination.frameKey &&
         dpd::RowsEqualD(a.destination.transform, b.destination.transform) && a.target == b.target &&
         a.cruiseFlag == b.cruiseFlag;
}

// --- Handlers ----------------------------------------------------------------

bool DutyParameters::Gate(float weight, bool hasRecord) const { return weight > 0.0f || hasRecord; }

// Records which map changed and tells the host that its owner needs sending. Setters and clears
// call it after the map was altered; reading, copying and swapping maps do not.
void DutyParameters::Changed(DutyKind kind) {
  changedMaps_ |= DutyChangeBit(kind);
  host_->MarkOwnerDirty();
}

// The attack duty has one set per slot. Slot 0 uses the set at the kind's own index, and slots 1
// and 2 use the two sets after those of all kinds, at kDutyKindCount and kDutyKindCount + 1. Any
// other slot falls back to the kind's own set.
DutyParameters::MemberSet& DutyParameters::Removed(DutyKind kind, uint32_t slot) {
  return kind == DutyKind::kAttack && slot > 0 && slot < 3 ? removed_[kDutyKindCount + slot - 1]
                                                           : removed_[static_cast<uint32_t>(kind)];
}

// The const_cast lets both overloads share one index rule; the set is only handed back as const.
const DutyParameters::MemberSet& DutyParameters::Removed(DutyKind kind, uint32_t slot) const {
  return const_cast<DutyParameters*>(this)->Removed(kind, slot);
}

// True between a clear that removed the member's record or slot and the next successful set for
// it. ClearAll forgets these marks as well.
bool DutyParameters::WasRemoved(DutyKind kind, const GameObjectHandle& member, uint32_t slot) const {
  return Removed(kind, slot).Find(member) != nullptr;
}

// Stores a docking or launch duty for a member, and shows the pattern of the other setters. An
// owner that is not replicated ignores the call. A fully live one hands the values to the host at
// once; in other states they are just stored, where Distribute can find them.
void DutyParameters::SetDocking(DutyKind kind, float weight, const GameObjectHandle& member,
                                const GameObjectHandle& target, uint32_t stage, bool disabled) {
  const int32_t state = host_->OwnerState();
  if (state == kStateNotReplicated) return;
  Map<ParametersForDutiesForGroup_Docking>& map = kind == DutyKind::kLaunch ? launch_ : docking_;
  // A weight of 0 or less may change an existing record but not create one. Weight 0 for an
  // unknown member ends here, while for a known member it is handed on and stored.
  if (!Gate(weight, map.Find(member) != nullptr)) return;
  ParametersForDutiesForGroup_Docking values;
  values.target = target;
  values.weight = weight;
  values.stage = stage;
  if (state == kStateFullyLive) host_->HandDocking(kind, member, values, disabled);
  auto* node = map.FindOrInsert(member);
  // Without a node nothing was stored, so the removed mark and the changed bits must stay as they
  // are.
  if (node == nullptr) return;
  node->value = values;
  // The member has a record again, so WasRemoved must no longer answer true for it.
  Removed(kind, 0).Erase(member);
  Changed(kind);
}

void DutyParameters::SetFormation(const GameObjectHandle& member, const ParametersForDutiesForGroup_Formation& values,
                                  bool disabled) {
  const int32_t state = host_->OwnerState();
  if (state == kStateNotReplicated || !Gate(values.weight, formation_.Find(member) != nullptr)) return;
  if (state == kStateFullyLive) host_->HandFormation(member, values, disabled);
  auto* node = formation_.FindOrInsert(member);
  if (node == nullptr) return;
  node->value = values;
  Removed(DutyKind::kFormation, 0).Erase(member);
  Changed(DutyKind::kFormation);
}

// Changes one slot of the member's record and leaves the others as they were. The gate asks for
// the record, not the slot, so a weight of 0 passes for an empty slot if the member has any attack
// record.
void DutyParameters::SetAttack(float weight, const GameObjectHandle& member, const GameObjectHandle& target,
                               uint32_t slot, bool disabled) {
  const int32_t state = host_->OwnerState();
  if (state == kStateNotReplicated || !Gate(weight, attack_.Find(member) != nullptr)) return;
  const bool inRange = slot < ParametersForDutiesForGroup_Attack::kSlots;
  if (state == kStateFullyLive && inRange) host_->HandAttack(member, slot, target, weight, disabled);
  auto* node = attack_.FindOrInsert(member);
  if (node == nullptr) return;
  if (inRange) {
    node->value.slots[slot].target = target;
    node->value.slots[slot].weight = weight;
    // Forgets the removal of this slot alone; marks for the member's other slots stay.
    Removed(DutyKind::kAttack, slot).Erase(member);
  }
  Changed(DutyKind::kAttack);
}

void DutyParameters::SetWingman(float weight, const GameObjectHandle& member, const GameObjectHandle& leader,
                                bool disabled) {
  const int32_t state = host_->OwnerState();
  if (state == kStateNotReplicated || !Gate(weight, wingman_.Find(member) != nullptr)) return;
  ParametersForDutiesForGroup_Wingman values;
  values.leader = leader;
  values.weight = weight;
  if (state == kStateFullyLive) host_->HandWingman(member, values, disabled);
  auto* node = wingman_.FindOrInsert(member);
  if (node == nullptr) return;
  node->value = values;
  Removed(DutyKind::kWingman, 0).Erase(member);
  Changed(DutyKind::kWingman);
}

// Unlike the docking, formation, attack and wingman setters, this one folds weight and disabled
// into a DutyOffer before handing over. Flee and cruise do the same.
void DutyParameters::SetPatrol(const GameObjectHandle& member, const ParametersForDutiesForGroup_Patrol& values,
                               bool disabled) {
  const int32_t state = host_->OwnerState();
  if (state == kStateNotReplicated || !Gate(values.weight, patrol_.Find(member) != nullptr)) return;
  if (state == kStateFullyLive) host_->HandPatrol(member, values, dpd::OfferUnlessDisabled(values.weight, disabled));
  auto* node = patrol_.FindOrInsert(member);
  if (node == nullptr) return;
  node->value = values;
  Removed(DutyKind::kPatrol, 0).Erase(member);
  Changed(DutyKind::kPatrol);
}

void DutyParameters::SetFlee(float weight, const float away[3], const GameObjectHandle& member, bool disabled) {
  const int32_t state = host_->OwnerState();
  if (state == kStateNotReplicated || !Gate(weight, flee_.Find(member) != nullptr)) return;
  ParametersForDutiesForGroup_Flee values;
  values.weight = weight;
  for (int i = 0; i < 3; ++i) values.away[i] = away[i];
  if (state == kStateFullyLive) host_->HandFlee(member, values, dpd::OfferUnlessDisabled(weight, disabled));
  auto* node = flee_.FindOrInsert(member);
  if (node == nullptr) return;
  node->value = values;
  Removed(DutyKind::kFlee, 0).Erase(member);
  Changed(DutyKind::kFlee);
}

// Only the weight is stored. The reaction reaches the host through the pointer in the live call
// and is not kept, which is why Distribute passes null in its place.
void DutyParameters::SetReact(float weight, float reaction, const GameObjectHandle& member, bool disabled) {
  const int32_t state = host_->OwnerState();
  if (state == kStateNotReplicated || !Gate(weight, react_.Find(member) != nullptr)) return;
  if (state == kStateFullyLive) {
    // The offer depends on disabled alone; a weight of 0 does not turn it into a withdrawal as it
    // does for patrol, flee and cruise.
    host_->HandReact(member, weight, disabled ? DutyOffer::kLeave : DutyOffer::kOffer, &reaction);
  }
  auto* node = react_.FindOrInsert(member);
  if (node == nullptr) return;
  node->value.weight = weight;
  Removed(DutyKind::kReact, 0).Erase(member);
  Changed(DutyKind::kReact);
}

void DutyParameters::SetMining(float weight, float valueA, float valueB, const GameObjectHandle& member,
                               bool disabled) {
  const int32_t state = host_->OwnerState();
  if (state == kStateNotReplicated || !Gate(weight, mining_.Find(member) != nullptr)) return;
  ParametersForDutiesForGroup_Mining values;
  values.weight = weight;
  values.miningValueA = valueA;
  values.miningValueB = valueB;
  if (state == kStateFullyLive) {
    // The last argument is true for a fresh call and false when Distribute repeats a stored
    // record, so the host can tell them apart.
    host_->HandMining(member, values, disabled ? DutyOffer::kLeave : DutyOffer::kOffer, true);
  }
  auto* node = mining_.FindOrInsert(member);
  if (node == nullptr) return;
  node->value = values;
  Removed(DutyKind::kMining, 0).Erase(member);
  Changed(DutyKind::kMining);
}

void DutyParameters::SetCruise(const GameObjectHandle& member, const ParametersForDutiesForGroup_Cruise& values,
                               bool disabled) {
  const int32_t state = host_->OwnerState();
  if (state == kStateNotReplicated || !Gate(values.weight, cruise_.Find(member) != nullptr)) return;
  if (state == kStateFullyLive) host_->HandCruise(member, values, dpd::OfferUnlessDisabled(values.weight, disabled));
  auto* node = cruise_.FindOrInsert(member);
  if (node == nullptr) return;
  node->value = values;
  Removed(DutyKind::kCruise, 0).Erase(member);
  Changed(DutyKind::kCruise);
}

// Removes the member's record of one kind. Attack is turned away because its records are cleared
// slot by slot through ClearAttackSlot.
void DutyParameters::Clear(DutyKind kind, const GameObjectHandle& member) {
  if (kind == DutyKind::kAttack || host_->OwnerState() == kStateNotReplicated) return;
  uint32_t erased = 0;
  switch (kind) {
    case DutyKind::kDocking:
      erased = docking_.Erase(member);
      break;
    case DutyKind::kLaunch:
      erased = launch_.Erase(member);
      break;
    case DutyKind::kFormation:
      erased = formation_.Erase(member);
      break;
    case DutyKind::kWingman:
      erased = wingman_.Erase(member);
      break;
    case DutyKind::kPatrol:
      erased = patrol_.Erase(member);
      break;
    case DutyKind::kFlee:
      erased = flee_.Erase(member);
      break;
    case DutyKind::kReact:
      erased = react_.Erase(member);
      break;
    case DutyKind::kMining:
      erased = mining_.Erase(member);
      break;
    case DutyKind::kCruise:
      erased = cruise_.Erase(member);
      break;
    case DutyKind::kAttack:
      break;
  }
  // Without a record there is nothing to tell the host and no removal to remember, so a repeated
  // clear does not mark the owner dirty again.
  if (erased == 0) return;
  host_->EraseDuty(kind, member, 0);
  // Remembered for WasRemoved until a setter stores a new record for the member.
  Removed(kind, 0).FindOrInsert(member);
  Changed(kind);
}

// Empties one slot and drops the whole record once no slot has a positive weight. With weights
// 0.5, 0.8 and -1, clearing slot 0 keeps the record for slot 1, and clearing slot 1 next erases
// it.
void DutyParameters::ClearAttackSlot(const GameObjectHandle& member, uint32_t slot) {
  if (host_->OwnerState() == kStateNotReplicated) return;
  auto* node = attack_.Find(member);
  if (node == nullptr) return;
  if (slot < ParametersForDutiesForGroup_Attack::kSlots) {
    host_->EraseDuty(DutyKind::kAttack, member, slot);
    node->value.slots[slot].target = GameObjectHandle();
    // A negative weight marks the slot as empty: Distribute skips it and IsAttacking does not
    // count it.
    node->value.slots[slot].weight = -1.0f;
    Removed(DutyKind::kAttack, slot).FindOrInsert(member);
  }
  bool anyPositive = false;
  for (const auto& s : node->value.slots) anyPositive = anyPositive || s.weight > 0.0f;
  // The node is gone after this, so it must not be used below.
  if (!anyPositive) attack_.Erase(member);
  Changed(DutyKind::kAttack);
}

// Has no map and no gate. A fully live owner hands the weight over at once; otherwise one request
// is kept until Distribute, and a later one replaces it even if it is for another member.
void DutyParameters::SetPlayerControlWeight(float weight, const GameObjectHandle& member) {
  const int32_t state = host_->OwnerState();
  if (state == kStateNotReplicated) return;
  if (state == kStateFullyLive) {
    host_->HandPlayerControl(member, weight, dpd::OfferOrWithdraw(weight));
    return;
  }
  pendingPlayerControlMember_ = member;
  pendingPlayerControlWeight_ = weight;
  playerControlPending_ = true;
}

// A record alone is not enough, since its slots may hold weights of 0 or less.
bool DutyParameters::IsAttacking(const GameObjectHandle& member) const {
  const auto* node = attack_.Find(member);
  if (node == nullptr) return false;
  for (const auto& s : node->value.slots) {
    if (s.weight > 0.0f) return true;
  }
  return false;
}

// Hands every stored record to the host, kind by kind, without changing the maps or marking
// anything changed. The disabled flag of the original call was not stored, so the sign of the
// weight has to stand in for it.
void DutyParameters::Distribute() {
  for (auto* n = docking_.First(); n != nullptr; n = docking_.Next(n)) {
    // A negative weight is handed over as disabled; a weight of 0 is not.
    host_->HandDocking(DutyKind::kDocking, n->key, n->value, n->value.weight < 0.0f);
  }
  for (auto* n = launch_.First(); n != nullptr; n = launch_.Next(n)) {
    host_->HandDocking(DutyKind::kLaunch, n->key, n->value, n->value.weight < 0.0f);
  }
  for (auto* n = formation_.First(); n != nullptr; n = formation_.Next(n)) {
    host_->HandFormation(n->key, n->value, n->value.weight < 0.0f);
  }
  for (auto* n = attack_.First(); n != nullptr; n = attack_.Next(n)) {
    for (uint32_t s = 0; s < ParametersForDutiesForGroup_Attack::kSlots; ++s) {
      const auto& slot = n->value.slots[s];
      // Skips slots with a negative weight, such as those emptied by ClearAttackSlot. A slot with
      // weight 0 is still handed over.
      if (!(slot.weight < 0.0f)) host_->HandAttack(n->key, s, slot.target, slot.weight, false);
    }
  }
  for (auto* n = wingman_.First(); n != nullptr; n = wingman_.Next(n)) {
    host_->HandWingman(n->key, n->value, n->value.weight < 0.0f);
  }
  for (auto* n = patrol_.First(); n != nullptr; n = patrol_.Next(n)) {
    host_->HandPatrol(n->key, n->value, dpd::OfferOrWithdraw(n->value.weight));
  }
  for (auto* n = flee_.First(); n != nullptr; n = flee_.Next(n)) {
    host_->HandFlee(n->key, n->value, dpd::OfferOrWithdraw(n->value.weight));
  }
  for (auto* n = react_.First(); n != nullptr; n = react_.Next(n)) {
    // Passes null for the reaction, which the record does not hold.
    host_->HandReact(n->key, n->value.weight, n->value.weight < 0.0f ? DutyOffer::kLeave : DutyOffer::kOffer, nullptr);
  }
  for (auto* n = mining_.First(); n != nullptr; n = mining_.Next(n)) {
    host_->HandMining(n->key, n->value, n->value.weight < 0.0f ? DutyOffer::kLeave : DutyOffer::kOffer, false);
  }
  for (auto* n = cruise_.First(); n != nullptr; n = cruise_.Next(n)) {
    host_->HandCruise(n->key, n->value, dpd::OfferOrWithdraw(n->value.weight));
  }
  if (playerControlPending_) {
    host_->HandPlayerControl(pendingPlayerControlMember_, pendingPlayerControlWeight_,
                             dpd::OfferOrWithdraw(pendingPlayerControlWeight_));
    // The request is used up here, so a second Distribute repeats the maps but not the player
    // control weight.
    playerControlPending_ = false;
  }
}

// The address identifies the map to its replicated variable. It stays the same for the life of
// this object, because SwapMap and CopyMap change contents and not the map objects.
const void* DutyParameters::MapAddress(DutyKind kind) const {
  switch (kind) {
    case DutyKind::kDocking:
      return &docking_;
    case DutyKind::kLaunch:
      return &launch_;
    case DutyKind::kFormation:
      return &formation_;
    case DutyKind::kAttack:
      return &attack_;
    case DutyKind::kWingman:
      return &wingman_;
    case DutyKind::kPatrol:
      return &patrol_;
    case DutyKind::kFlee:
      return &flee_;
    case DutyKind::kReact:
      return &react_;
    case DutyKind::kMining:
      return &mining_;
    case DutyKind::kCruise:
      return &cruise_;
  }
  return nullptr;
}

uint32_t DutyParameters::RecordCount(DutyKind kind) const {
  switch (kind) {
    case DutyKind::kDocking:
      return docking_.Count();
    case DutyKind::kLaunch:
      return launch_.Count();
    case DutyKind::kFormation:
      return formation_.Count();
    case DutyKind::kAttack:
      return attack_.Count();
    case DutyKind::kWingman:
      return wingman_.Count();
    case DutyKind::kPatrol:
      return patrol_.Count();
    case DutyKind::kFlee:
      return flee_.Count();
    case DutyKind::kReact:
      return react_.Count();
    case DutyKind::kMining:
      return mining_.Count();
    case DutyKind::kCruise:
      return cruise_.Count();
  }
  return 0;
}

// Empties the maps, the removed marks and the waiting player control request. It tells the host
// nothing and leaves changedMaps_ alone, so it is not a substitute for clearing duties one by one.
void DutyParameters::ClearAll() {
  docking_.ClearReleasingKeys();
  launch_.ClearReleasingKeys();
  formation_.ClearReleasingKeys();
  attack_.ClearReleasingKeys();
  wingman_.ClearReleasingKeys();
  patrol_.ClearReleasingKeys();
  flee_.ClearReleasingKeys();
  react_.ClearReleasingKeys();
  mining_.ClearReleasingKeys();
  cruise_.ClearReleasingKeys();
  for (MemberSet& set : removed_) set.ClearNodes();
  // Releases the handle; the weight can stay because it is used only while playerControlPending_
  // is set.
  pendingPlayerControlMember_ = GameObjectHandle();
  playerControlPending_ = false;
}

// --- Wire forms ----------------------------------------------------------------

void DutyParameters::WriteMap(DutyKind kind, oBitStream& s) const {
  // A fresh coder serves one map. What is shared between maps of an update lives in the stream's
  // record table, not in the coder.
  dpd::Coder c(s);
  switch (kind) {
    case DutyKind::kDocking:
      return dpd::WriteMapOf(c, docking_);
    case DutyKind::kLaunch:
      return dpd::WriteMapOf(c, launch_);
    case DutyKind::kFormation:
      return dpd::WriteMapOf(c, formation_);
    case DutyKind::kAttack:
      return dpd::WriteMapOf(c, attack_);
    case DutyKind::kWingman:
      return dpd::WriteMapOf(c, wingman_);
    case DutyKind::kPatrol:
      return dpd::WriteMapOf(c, patrol_);
    case DutyKind::kFlee:
      return dpd::WriteMapOf(c, flee_);
    case DutyKind::kReact:
      return dpd::WriteMapOf(c, react_);
    case DutyKind::kMining:
      return dpd::WriteMapOf(c, mining_);
    case DutyKind::kCruise:
      return dpd::WriteMapOf(c, cruise_);
  }
}

// Reads one map and answers the reason when it is refused, without logging. It does not touch the
// host, which lets it run on a DutyParameters built without one. Neither the changed bits nor the
// removed marks follow what was read.
const char* DutyParameters::ReadMapQuietly(DutyKind kind, oBitStream& s) {
  dpd::Coder c(s);
  switch (kind) {
    case DutyKind::kDocking:
      return dpd::ReadMapOf(c, kind, &docking_);
    case DutyKind::kLaunch:
      return dpd::ReadMapOf(c, kind, &launch_);
    case DutyKind::kFormation:
      return dpd::ReadMapOf(c, kind, &formation_);
    case DutyKind::kAttack:
      return dpd::ReadMapOf(c, kind, &attack_);
    case DutyKind::kWingman:
      return dpd::ReadMapOf(c, kind, &wingman_);
    case DutyKind::kPatrol:
      return dpd::ReadMapOf(c, kind, &patrol_);
    case DutyKind::kFlee:
      return dpd::ReadMapOf(c, kind, &flee_);
    case DutyKind::kReact:
      return dpd::ReadMapOf(c, kind, &react_);
    case DutyKind::kMining:
      return dpd::ReadMapOf(c, kind, &mining_);
    case DutyKind::kCruise:
      return dpd::ReadMapOf(c, kind, &cruise_);
  }
  return "an unknown map";
}

// ReadMapQuietly plus a log line, for callers that need just success or failure.
bool DutyParameters::ReadMap(DutyKind kind, oBitStream& s) {
  const char* reason = ReadMapQuietly(kind, s);
  if (reason == nullptr) return true;
  ReportDropped(DutyMapTypeName(kind), reason);
  return false;
}

// Exchanges one map with that of the other object, which afterwards holds the old records. It does
// not mark the kind changed or call the host.
void DutyParameters::SwapMap(DutyKind kind, DutyParameters& o) {
  auto swapOf = [](auto& a, auto& b) {
    // decltype(a) is a reference type here, so the reference is stripped to declare a real map. It
    // keeps the content of a while a takes that of b.
    std::remove_reference_t<decltype(a)> held;
    held.Assign(a);
    a.Assign(b);
    b.Assign(held);
  };
  switch (kind) {
    case DutyKind::kDocking:
      return swapOf(docking_, o.docking_);
    case DutyKind::kLaunch:
      return swapOf(launch_, o.launch_);
    case DutyKind::kFormation:
      return swapOf(formation_, o.formation_);
    case DutyKind::kAttack:
      return swapOf(attack_, o.attack_);
    case DutyKind::kWingman:
      return swapOf(wingman_, o.wingman_);
    case DutyKind::kPatrol:
      return swapOf(patrol_, o.patrol_);
    case DutyKind::kFlee:
      return swapOf(flee_, o.flee_);
    case DutyKind::kReact:
      return swapOf(react_, o.react_);
    case DutyKind::kMining:
      return swapOf(mining_, o.mining_);
    case DutyKind::kCruise:
      return swapOf(cruise_, o.cruise_);
  }
}

// Replaces just the map of this kind; the other maps, the removed marks and the pending request
// are not copied.
void DutyParameters::CopyMap(DutyKind kind, const DutyParameters& o) {
  switch (kind) {
    case DutyKind::kDocking:
      docking_.Assign(o.docking_);
      return;
    case DutyKind::kLaunch:
      launch_.Assign(o.launch_);
      return;
    case DutyKind::kFormation:
      formation_.Assign(o.formation_);
      return;
    case DutyKind::kAttack:
      attack_.Assign(o.attack_);
      return;
    case DutyKind::kWingman:
      wingman_.Assign(o.wingman_);
      return;
    case DutyKind::kPatrol:
      patrol_.Assign(o.patrol_);
      return;
    case DutyKind::kFlee:
      flee_.Assign(o.flee_);
      return;
    case DutyKind::kReact:
      react_.Assign(o.react_);
      return;
    case DutyKind::kMining:
      mining_.Assign(o.mining_);
      return;
    case DutyKind::kCruise:
      cruise_.Assign(o.cruise_);
      return;
  }
}

// Compares one kind and ignores the removed marks and changed bits. A value outside the enum gives
// false, even for an object compared with itself.
bool DutyParameters::MapEquals(DutyKind kind, const DutyParameters& o) const {
  switch (kind) {
    case DutyKind::kDocking:
      return dpd::MapsEqual(docking_, o.docking_);
    case DutyKind::kLaunch:
      return dpd::MapsEqual(launch_, o.launch_);
    case DutyKind::kFormation:
      return dpd::MapsEqual(formation_, o.formation_);
    case DutyKind::kAttack:
      return dpd::MapsEqual(attack_, o.attack_);
    case DutyKind::kWingman:
      return dpd::MapsEqual(wingman_, o.wingman_);
    case DutyKind::kPatrol:
      return dpd::MapsEqual(patrol_, o.patrol_);
    case DutyKind::kFlee:
      return dpd::MapsEqual(flee_, o.flee_);
    case DutyKind::kReact:
      return dpd::MapsEqual(react_, o.react_);
    case DutyKind::kMining:
      return dpd::MapsEqual(mining_, o.mining_);
    case DutyKind::kCruise:
      return dpd::MapsEqual(cruise_, o.cruise_);
  }
  return false;
}

// The flag is shared by all kinds, so after one dropped map a later one of another kind is not
// logged either. Nothing here resets it.
void DutyParameters::ReportDropped(const char* what, const char* reason) {
  if (reportedDropped_) return;
  reportedDropped_ = true;
  ObjectLogFormat(0, "TacticSets: %s dropped: %s", what, reason);
}

// Writes the arguments of one call, member first. The method itself is not written: ReadCall takes
// it as a parameter, so the caller must convey it separately.
void DutyParameters::WriteCall(const DutyCall& c, oBitStream& s) {
  dpd::Coder coder(s);
  coder.WriteHandle(c.member);
  switch (c.method) {
    case DutyMethod::kSetDocking:
    case DutyMethod::kSetLaunch:
    case DutyMethod::kSetAttack:
      coder.WriteHandle(c.target);
      s.WriteFloat(c.weight);
      // One field serves as docking stage, launch state or attack slot, depending on the method.
      dpd::Raw32(s, c.stageOrSlot);
      s.WriteBool(c.disabled);
      break;
    case DutyMethod::kClearAttackSlot:
      dpd::Raw32(s, c.stageOrSlot);
      break;
    case DutyMethod::kSetWingman:
      coder.WriteHandle(c.target);
      s.WriteFloat(c.weight);
      s.WriteBool(c.disabled);
      break;
    case DutyMethod::kSetFormation:
      coder.WriteHandle(c.formation.referenceObject);
      dpd::WriteOffset(coder, c.formation.offset);
      s.WriteFloat(c.formation.weight);
      s.WriteFloat(c.formation.referenceDistance);
      s.WriteBool(c.formation.alignToTarget);
      s.WriteBool(c.formation.holdDistance);
      s.WriteFloat(c.formation.speed);
      s.WriteBool(c.disabled);
      break;
    case DutyMethod::kSetPatrol:
      dpd::WritePatrolBody(coder, c.patrol);
      // Follows the shared patrol body because that body, also used in map records, has no place
      // for it.
      s.WriteFloat(c.patrol.patrolPhaseDivisor);
      s.WriteBool(c.disabled);
      break;
    case DutyMethod::kSetFlee:
      s.WriteFloat(c.weight);
      for (float v : c.away) s.WriteFloat(v);
      s.WriteBool(c.disabled);
      break;
    case DutyMethod::kSetReact:
      s.WriteFloat(c.weight);
      // The flag comes before the reaction here, while in the other calls it is the last field.
      // ReadCall keeps the same order.
      s.WriteBool(c.disabled);
      s.WriteFloat(c.reaction);
      break;
    case DutyMethod::kSetMining:
      s.WriteFloat(c.weight);
      s.WriteFloat(c.miningValueA);
      s.WriteFloat(c.miningValueB);
      s.WriteBool(c.disabled);
      break;
    case DutyMethod::kSetCruise:
      s.WriteFloat(c.cruise.weight);
      dpd::WriteFrame(coder, c.cruise.destination);
      s.WriteDouble(c.cruise.cruiseDistance);
      coder.WriteHandle(c.cruise.target);
      s.WriteBool(c.cruise.cruiseFlag);
      s.WriteBool(c.disabled);
      break;
    default:
      break;  // the other Clear methods carry the member only
  }
}

// Reads the arguments of one call into *c and checks them without running it. On a refusal *c may
// be partly filled, so RunCall must be called only after a null answer.
const char* DutyParameters::ReadCall(DutyMethod method, oBitStream& s, DutyCall* c) {
  // Tested before any bits are read, so an unknown method leaves the stream where it was.
  if (static_cast<uint32_t>(method) >= kDutyMethodCount) return "an unknown method";
  dpd::Coder coder(s);
  c->method = method;
  coder.ReadHandle(c->member);
  const char* reason = nullptr;
  switch (method) {
    case DutyMethod::kSetDocking:
    case DutyMethod::kSetLaunch:
    case DutyMethod::kSetAttack:
      coder.ReadHandle(c->target);
      c->weight = s.ReadFloat();
      c->stageOrSlot = dpd::ReadRaw32(s);
      c->disabled = s.ReadBool();
      if (!dpd::Finite(c->weight)) {
        reason = "a weight is not finite";
      } else if (method == DutyMethod::kSetAttack) {
        // Slots are limited to 0 to 2 and are not tested as stages: 5 would be a valid docking
        // stage but is refused as a slot.
        if (c->stageOrSlot > 2) reason = "an attack slot outside 0-2";
      } else if (!dpd::StageInRange(DutyKindOfMethod(method), c->stageOrSlot)) {
        reason =
            method == DutyMethod::kSetLaunch ? "a launch state outside 0 and 257-271" : "a docking stage outside 0-12";
      }
      break;
    case DutyMethod::kClearAttackSlot:
      c->stageOrSlot = dpd::ReadRaw32(s);
      if (c->stageOrSlot > 2) reason = "an attack slot outside 0-2";
      break;
    case DutyMethod::kSetWingman:
      coder.ReadHandle(c->target);
      c->weight = s.ReadFloat();
      c->disabled = s.ReadBool();
      if (!dpd::Finite(c->weight)) reason = "a weight is not finite";
      break;
    case DutyMethod::kSetFormation:
      reason = dpd::ReadRecord(coder, DutyKind::kFormation, &c->formation);
      c->disabled = s.ReadBool();
      break;
    case DutyMethod::kSetPatrol:
      reason = dpd::ReadPatrolBody(coder, &c->patrol);
      c->patrol.patrolPhaseDivisor = s.ReadFloat();
      c->disabled = s.ReadBool();
      // Keeps the first reason, so a fault found in the body is not replaced by a later one.
      if (reason == nullptr && !dpd::Finite(c->patrol.patrolPhaseDivisor)) reason = "a value is not finite";
      break;
    case DutyMethod::kSetFlee:
      c->weight = s.ReadFloat();
      for (float& v : c->away) v = s.ReadFloat();
      c->disabled = s.ReadBool();
      if (!dpd::Finite(c->weight) || !dpd::Finite(c->away[0]) || !dpd::Finite(c->away[1]) || !dpd::Finite(c->away[2])) {
        reason = "a value is not finite";
      }
      break;
    case DutyMethod::kSetReact:
      c->weight = s.ReadFloat();
      c->disabled = s.ReadBool();
      c->reaction = s.ReadFloat();
      if (!dpd::Finite(c->weight) || !dpd::Finite(c->reaction)) reason = "a value is not finite";
      break;
    case DutyMethod::kSetMining:
      c->weight = s.ReadFloat();
      c->miningValueA = s.ReadFloat();
      c->miningValueB = s.ReadFloat();
      c->disabled = s.ReadBool();
      if (!dpd::Finite(c->weight) || !dpd::Finite(c->miningValueA) || !dpd::Finite(c->miningValueB)) {
        reason = "a value is not finite";
      }
      break;
    case DutyMethod::kSetCruise:
      c->cruise.weight = s.ReadFloat();
      if (!dpd::ReadFrame(coder, &c->cruise.destination)) reason = "a transform is not finite";
      // The distance comes after the frame in a call, so the cruise ReadRecord, which expects it
      // before, cannot be used here.
      c->cruise.cruiseDistance = s.ReadDouble();
      coder.ReadHandle(c->cruise.target);
      c->cruise.cruiseFlag = s.ReadBool();
      c->disabled = s.ReadBool();
      if (reason == nullptr && (!dpd::Finite(c->cruise.weight) || !std::isfinite(c->cruise.cruiseDistance))) {
        reason = "a value is not finite";
      }
      break;
    default:
      break;
  }
  return reason;
}

// Passes a call to its setter or clear method, which does the state and weight checks itself. The
// arguments are expected to have passed ReadCall, or to keep the same ranges.
void DutyParameters::RunCall(const DutyCall& c) {
  switch (c.method) {
    case DutyMethod::kSetLaunch:
      return SetDocking(DutyKind::kLaunch, c.weight, c.member, c.target, c.stageOrSlot, c.disabled);
    case DutyMethod::kSetDocking:
      return SetDocking(DutyKind::kDocking, c.weight, c.member, c.target, c.stageOrSlot, c.disabled);
    case DutyMethod::kSetFormation:
      return SetFormation(c.member, c.formation, c.disabled);
    case DutyMethod::kSetAttack:
      return SetAttack(c.weight, c.member, c.target, c.stageOrSlot, c.disabled);
    case DutyMethod::kClearAttackSlot:
      return ClearAttackSlot(c.member, c.stageOrSlot);
    case DutyMethod::kSetWingman:
      return SetWingman(c.weight, c.member, c.target, c.disabled);
    case DutyMethod::kSetPatrol:
      return SetPatrol(c.member, c.patrol, c.disabled);
    case DutyMethod::kSetFlee:
      return SetFlee(c.weight, c.away, c.member, c.disabled);
    case DutyMethod::kSetReact:
      return SetReact(c.weight, c.reaction, c.member, c.disabled);
    case DutyMethod::kSetMining:
      return SetMining(c.weight, c.miningValueA, c.miningValueB, c.member, c.disabled);
    case DutyMethod::kSetCruise:
      return SetCruise(c.member, c.cruise, c.disabled);
    default:
      // The plain clear methods end here and get their kind from the method value. An out-of-range
      // method would be taken for docking by DutyKindOfMethod, so the value must be a known one.
      return Clear(DutyKindOfMethod(c.method), c.member);
  }
}
