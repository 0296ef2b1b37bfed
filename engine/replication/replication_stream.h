// The streams replication letters are written and read through, and the
// base of every replication letter kind.
//
// ReplicationStreamInfo is what a stream that carries replication data
// answers through FindInterface: the replication context, the letter's
// peer (its target when writing, its sender when reading), whether ids
// travel in full, the outgoing letter being written and, on a reader, the
// records of the ids read so far. A stream that answers nothing carries
// full 64-bit ids.
//
// StreamRecordTable keeps the records of the ids read through one stream
// (a letter, with the readers over its parts): the first read of an id
// finds or creates its record through the context, under the context's
// lock; later reads of the id take the record kept here. The table holds
// a handle to each record while it lasts. When the context moves an id to
// another record (RecordMoves), the table forgets what it found before.
//
// ObjectLetterWriter writes one outgoing letter of a replication kind to one
// machine; ReplicationReader reads a received letter (or a bounded part of
// one) over the transport's letter reader, reports overruns and fatal
// errors through it and answers the replication queries. ReplicationLetter
// Type is a letter kind of the transport with a replication context: its
// Describe and Handle read through a ReplicationReader and leave the
// transport's reader at the letter's end.
//
// Game thread. Readers never read outside their bits: a read past the end
// reports "Reading a letter has overrun ..." to the letter, which fails it
// and refuses the rest of its datagram.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/net/letter.h"
#include "engine/net/letter_class.h"
#include "engine/net/letter_reader.h"
#include "engine/net/machine_handle.h"
#include "engine/net/queued_letter.h"
#include "engine/replication/game_object_handle.h"
#include "engine/replication/object_id.h"
#include "src/core/serialisation/bit_stream.h"
#include "src/core/text/string.h"

class oNetObjectContext;
class ObjectLetterWriter;
class ReplicationLetterType;

class StreamRecordTable {
 public:
  struct Entry {
    ObjectId id = 0;
    GameObjectHandle handle;
    // Free for the table's user (0 when the entry is made).
    uint32_t mark = 0;
  };

  StreamRecordTable() = default;
  StreamRecordTable(const StreamRecordTable&) = delete;
  StreamRecordTable& operator=(const StreamRecordTable&) = delete;

  // The id's entry, made (with its record) on the id's first read; null for
  // id 0. An entry stays where it is while the table lasts, also once it
  // is forgotten.
  Entry* Find(oNetObjectContext& context, ObjectId id);
  // Changes whenever the table forgets its entries.
  uint32_t Generation() const { return generation_; }
  // A number not handed out before by this table (never 0).
  uint32_t NewMark() { return ++marks_; }

 private:
  static constexpr uint32_t kChunk = 64;

  Entry* Make(ObjectId id, uint32_t slot, oNetObjectContext& context);
  void Forget();
  void Grow();

  // Open addressing over the entries (null: free), size a power of 2.
  std::vector<Entry*> index_;
  std::vector<std::unique_ptr<Entry[]>> chunks_;
  uint32_t used_ = 0;   // entries in the index
  uint32_t made_ = 0;   // entries made, forgotten ones too
  uint32_t moves_ = 0;  // the context's RecordMoves when last checked
  uint32_t generation_ = 0;
  uint32_t marks_ = 0;
  oNetObjectContext* context_ = nullptr;
};

struct ReplicationStreamInfo {
  oNetObjectContext* context = nullptr;
  oNet2::Machine* peer = nullptr;
  bool fullIds = false;
  ObjectLetterWriter* writer = nullptr;
  // The readers of one letter share one; null elsewhere.
  StreamRecordTable* records = nullptr;
};

// The stream's replication answers (null when it carries none).
ReplicationStreamInfo* FindReplicationInfo(oBitStream& stream);

// Object and session ids through the stream's short-id coding (raw 64 bits
// on a stream without replication answers). Local-only ids are written as
// 0. The trace, when given, receives the id's short-id text.
void WriteObjectId(oBitStream& stream, ObjectId id);
ObjectId ReadObjectId(oBitStream& stream, oStringA* trace = nullptr);
// The same with the stream's answers already found (FindReplicationInfo),
// for many ids through one stream; ids in full take the inline path.
void WriteShortObjectId(oBitStream& stream, ObjectId id, const ReplicationStreamInfo& info);
ObjectId ReadShortObjectId(oBitStream& stream, const ReplicationStreamInfo& info);
inline void WriteObjectIdUsing(oBitStream& stream, ObjectId id, const ReplicationStreamInfo* info) {
  if (info == nullptr || info->context == nullptr || info->fullIds) {
    stream.SetPendingWidth(64).WriteUInt64(IsLocalOnlyId(id) ? 0 : id);
    return;
  }
  WriteShortObjectId(stream, IsLocalOnlyId(id) ? 0 : id, *info);
}
inline ObjectId ReadObjectIdUsing(oBitStream& stream, const ReplicationStreamInfo* info) {
  if (info == nullptr || info->context == nullptr || info->fullIds) return stream.SetPendingWidth(64).ReadUInt64();
  return ReadShortObjectId(stream, *info);
}

class ReplicationReader final : public oBitStream, public IStreamErrorSink {
 public:
  // Reads the rest of the letter reader's bits from its position.
  ReplicationReader(oNetObjectContext& context, oNet2::LetterReader& letter, ReplicationLetterType* type);
  // A reader over the next `bits` bits of the parent (clipped to the
  // parent's end); it shares the parent's letter.
  ReplicationReader(ReplicationReader& parent, uint32_t bits);
  ~ReplicationReader() override = default;

  void* FindInterface(InterfaceId id) override;
  bool Reserve(uint32_t n) override;
  void ReportError(const oStringA& message) override { letter_.FatalError(message); }

  bool HasError() const { return letter_.HasError(); }
  // The letter's description, " letter: FatalError:" and the text; the
  // letter fails.
  void ReportFatal(const oStringA& text);
  // The description, " letter: NonFatalError:" and the text, to the log at
  // level 0; the letter goes on.
  void ReportNonFatal(const oStringA& text);

  void SetPosition(uint32_t position) { position_ = position <= size_ ? position : size_; }
  oNet2::Machine* Sender() const { return info_.peer; }
  oNet2::MachineHandle SenderHandle() const { return oNet2::MachineHandle(info_.peer); }
  oNetObjectContext& Context() const { return *info_.context; }
  oNet2::LetterReader& Letter() const { return letter_; }
  bool Describing() const { return describing_; }
  void SetDescribing(bool on) { describing_ = on; }
  // Reads the next id (see ReadObjectId).
  ObjectId ReadId(oStringA* trace = nullptr) { return ReadObjectId(*this, trace); }
  bool ReadBit() { return ReadBool(); }
  uint32_t ReadBits(uint32_t width) { return SetPendingWidth(width).ReadUInt32(); }
  uint32_t ReadCompact(uint32_t width) {
    SetPendingWidth(width).ApplyFlag(kCompact);
    return ReadUInt32();
  }

 private:
  oNet2::LetterReader& letter_;
  ReplicationLetterType* type_;
  uint32_t letterStart_;
  ReplicationStreamInfo info_;
  oNet2::MachineContext machineContext_;
  bool describing_ = false;
  // The letter's table (a reader over a part uses its parent's).
  StreamRecordTable records_;
};

// The bits of an outgoing letter (a base, so that they exist before the
// stream bound to them).
struct ObjectLetterBits {
  oBitField bits;
};

// One outgoing letter: the transport's letter header (the kind's id in the
// transport's id width, and the sentinel framing when the transport uses
// it), then the body; the bits grow as they are written.
class ObjectLetterWriter final : private ObjectLetterBits, public oBitStream {
 public:
  ObjectLetterWriter(ReplicationLetterType& type, const oNet2::MachineHandle& target);
  // A writer not sent (and not refused) is sent with its kind's scheduling
  // values.
  ~ObjectLetterWriter() override;

  void* FindInterface(InterfaceId id) override;

  uint32_t DeliveryClass() const;
  // Remembers that this letter carries the short-id definition of an id
  // (kept for delivery classes 0 and 1 only).
  void Define(ObjectId id);
  // A bound was hit while writing: nothing of this letter is sent.
  void Refuse() { refused_ = true; }
  bool Refused() const { return refused_; }

  void WriteBit(bool value) { WriteBool(value); }
  void WriteBits(uint32_t value, uint32_t width) { SetPendingWidth(width).WriteUInt32(value); }
  void WriteCompact(uint32_t value, uint32_t width) {
    SetPendingWidth(width).ApplyFlag(kCompact);
    WriteUInt32(value);
  }
  void WriteId(ObjectId id) { WriteObjectId(*this, id); }
  // Overwrites `width` bits at an earlier position.
  void Patch(uint32_t position, uint32_t value, uint32_t width);
  // The bits written after the letter header.
  uint32_t BodyBits() const { return position_ - bodyStart_; }
  // Moves the write position back (the bits after it are written again).
  void Rewind(uint32_t position) {
    if (position < position_) position_ = position;
  }

  // Hands the letter to the transport (SendLetter) with the scheduling
  // values and flags; a letter of class 0 or 1 that defines ids is
  // registered with the short-id manager. An empty handle when refused.
  oNet2::LetterRequestHandle Send(float first, float second, uint32_t flags);
  // For letters written while the transport packs a datagram: queued
  // straight into the machine's send queue.
  oNet2::LetterRequestHandle Queue();

  const oNet2::MachineHandle& Target() const { return target_; }
  oNetObjectContext& Context() const { return *info_.context; }
  ReplicationLetterType& Type() const { return type_; }

 private:
  oNet2::LetterRef Finish();
  oNet2::LetterRequestHandle Finished(const oNet2::LetterRequestHandle& request);

  ReplicationLetterType& type_;
  oNet2::MachineHandle target_;
  ReplicationStreamInfo info_;
  oNet2::MachineContext machineContext_;
  std::vector<ObjectId> defined_;
  uint32_t lengthPosition_ = 0;
  uint32_t bodyStart_ = 0;
  bool framed_ = false;
  bool sent_ = false;
  bool refused_ = false;
};

class ReplicationLetterType : public oNet2::LetterClass {
 public:
  ReplicationLetterType(oNetObjectContext& context, oNet2::Transport& transport, uint32_t id, oNet2::LetterKind kind,
                        const char* name, float first = 1.0f, float second = 1.0f, uint32_t flags = 2);
  ~ReplicationLetterType() override = default;

  oStringA Name() const override { return name_; }
  oStringA Describe(oNet2::LetterReader& reader) override;
  void Handle(oNet2::LetterReader& reader, bool repeat) override;

  // The kind's name followed by the decoded fields.
  virtual oStringA DescribeBody(ReplicationReader& reader) = 0;
  // Reads the whole body; applies nothing when repeated or after an error.
  virtual void HandleBody(ReplicationReader& reader, bool repeat) = 0;

  oNetObjectContext& Context() const { return context_; }
  float DefaultFirst() const { return first_; }
  float DefaultSecond() const { return second_; }
  uint32_t DefaultFlags() const { return flags_; }

 protected:
  oNetObjectContext& context_;
  oStringA name_;

 private:
  float first_;
  float second_;
  uint32_t flags_;
};
