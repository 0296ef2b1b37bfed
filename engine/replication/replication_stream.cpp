#include "engine/replication/replication_stream.h"

#include <algorithm>
#include <cinttypes>

#include "engine/net/letter.h"
#include "engine/net/machine.h"
#include "engine/net/transport.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/object_log.h"
#include "engine/replication/short_id_manager.h"
#include "src/core/serialisation/type_id.h"

ReplicationStreamInfo* FindReplicationInfo(oBitStream& stream) {
  return static_cast<ReplicationStreamInfo*>(stream.FindInterface(InterfaceIdOf<ReplicationStreamInfo>()));
}

void WriteObjectId(oBitStream& stream, ObjectId id) { WriteObjectIdUsing(stream, id, FindReplicationInfo(stream)); }

void WriteShortObjectId(oBitStream& stream, ObjectId id, const ReplicationStreamInfo& info) {
  info.context->ShortIds().WriteId(stream, id, info);
}

ObjectId ReadShortObjectId(oBitStream& stream, const ReplicationStreamInfo& info) {
  return info.context->ShortIds().ReadId(stream, info.peer, info.fullIds, nullptr);
}

// --- StreamRecordTable -----------------------------------------------------------

namespace {
uint32_t IdSlot(ObjectId id) { return static_cast<uint32_t>((id * 0x9E3779B97F4A7C15ull) >> 32); }
}  // namespace

StreamRecordTable::Entry* StreamRecordTable::Find(oNetObjectContext& context, ObjectId id) {
  if (id == 0) return nullptr;
  const uint32_t moves = context.RecordMoves();
  if (&context != context_ || moves != moves_) {
    if (used_ != 0) Forget();
    context_ = &context;
    moves_ = moves;
  }
  if (index_.empty()) index_.assign(kChunk, nullptr);
  const uint32_t mask = static_cast<uint32_t>(index_.size()) - 1;
  for (uint32_t slot = IdSlot(id) & mask;; slot = (slot + 1) & mask) {
    Entry* entry = index_[slot];
    if (entry == nullptr) return Make(id, slot, context);
    if (entry->id == id) return entry;
  }
}

StreamRecordTable::Entry* StreamRecordTable::Make(ObjectId id, uint32_t slot, oNetObjectContext& context) {
  if (2 * (used_ + 1) > index_.size()) {
    Grow();
    const uint32_t mask = static_cast<uint32_t>(index_.size()) - 1;
    for (slot = IdSlot(id) & mask; index_[slot] != nullptr; slot = (slot + 1) & mask) {
    }
  }
  if (made_ % kChunk == 0) chunks_.push_back(std::make_unique<Entry[]>(kChunk));
  Entry* entry = &chunks_.back()[made_ % kChunk];
  ++made_;
  entry->id = id;
  entry->handle = context.FindOrCreateRecord(id, false);
  index_[slot] = entry;
  ++used_;
  return entry;
}

void StreamRecordTable::Grow() {
  std::vector<Entry*> old(index_.size() * 2, nullptr);
  old.swap(index_);
  const uint32_t mask = static_cast<uint32_t>(index_.size()) - 1;
  for (Entry* entry : old) {
    if (entry == nullptr) continue;
    uint32_t slot = IdSlot(entry->id) & mask;
    while (index_[slot] != nullptr) slot = (slot + 1) & mask;
    index_[slot] = entry;
  }
}

void StreamRecordTable::Forget() {
  // The entries stay (their users may still hold them); only the index
  // forgets them.
  std::fill(index_.begin(), index_.end(), nullptr);
  used_ = 0;
  ++generation_;
}

ObjectId ReadObjectId(oBitStream& stream, oStringA* trace) {
  ReplicationStreamInfo* info = FindReplicationInfo(stream);
  if (info == nullptr || info->context == nullptr) {
    const ObjectId id = stream.SetPendingWidth(64).ReadUInt64();
    if (trace != nullptr) *trace = oStringA::FromFormat("0x%016" PRIx64, id);
    return id;
  }
  return info->context->ShortIds().ReadId(stream, info->peer, info->fullIds, trace);
}

// --- ReplicationReader ---------------------------------------------------------

ReplicationReader::ReplicationReader(oNetObjectContext& context, oNet2::LetterReader& letter,
                                     ReplicationLetterType* type)
    : oBitStream(const_cast<uint32_t*>(letter.Words()), letter.Size()),
      letter_(letter),
      type_(type),
      letterStart_(letter.Position()) {
  position_ = letter.Position();
  info_.context = &context;
  info_.peer = letter.GetMachine();
  info_.fullIds = context.UsesFullIds();
  info_.records = &records_;
  machineContext_.fixedLayout = false;
  machineContext_.origin = letter.GetMachine();
}

ReplicationReader::ReplicationReader(ReplicationReader& parent, uint32_t bits)
    : oBitStream(parent.words_, parent.position_ + (bits < parent.BitsLeft() ? bits : parent.BitsLeft())),
      letter_(parent.letter_),
      type_(parent.type_),
      letterStart_(parent.letterStart_),
      info_(parent.info_),
      machineContext_(parent.machineContext_),
      describing_(parent.describing_) {
  position_ = parent.position_;
}

namespace replication_stream_detail {
// The context's stream service of the id (null: none, or no context).
void* FindStreamService(const oNetObjectContext* context, InterfaceId id) {
  const ServiceFinder* services = context != nullptr ? context->StreamServices() : nullptr;
  return services != nullptr ? services->FindNewest(id) : nullptr;
}
}  // namespace replication_stream_detail

void* ReplicationReader::FindInterface(InterfaceId id) {
  if (id == InterfaceIdOf<ReplicationStreamInfo>()) return &info_;
  if (id == InterfaceIdOf<IStreamErrorSink>()) return static_cast<IStreamErrorSink*>(this);
  if (id == InterfaceIdOf<oNet2::MachineContext>()) return &machineContext_;
  if (void* service = replication_stream_detail::FindStreamService(info_.context, id)) return service;
  return oBitStream::FindInterface(id);
}

bool ReplicationReader::Reserve(uint32_t n) {
  letter_.FatalError(oStringA::FromFormat(
      "Reading a letter has overrun - attempted to read %u bits at %u when the end is at %u", n, position_, size_));
  return true;
}

void ReplicationReader::ReportFatal(const oStringA& text) {
  if (describing_ || type_ == nullptr) {
    letter_.FatalError(text);
    return;
  }
  oNet2::LetterReader copy(letter_.GetTransport(), const_cast<uint32_t*>(letter_.Words()), letter_.Size(),
                           letter_.Link(), letter_.GetMachine(), letter_.Arrival());
  copy.SetQuiet(true);
  copy.SetPosition(letterStart_);
  ReplicationReader describe(*info_.context, copy, type_);
  describe.SetDescribing(true);
  const oStringA description = type_->DescribeBody(describe);
  letter_.FatalError(description + oStringA(" letter: FatalError:") + text);
}

void ReplicationReader::ReportNonFatal(const oStringA& text) {
  oStringA description;
  if (type_ != nullptr && !describing_) {
    oNet2::LetterReader copy(letter_.GetTransport(), const_cast<uint32_t*>(letter_.Words()), letter_.Size(),
                             letter_.Link(), letter_.GetMachine(), letter_.Arrival());
    copy.SetQuiet(true);
    copy.SetPosition(letterStart_);
    ReplicationReader describe(*info_.context, copy, type_);
    describe.SetDescribing(true);
    description = type_->DescribeBody(describe);
  }
  ObjectLogWrite(0, description + oStringA(" letter: NonFatalError:") + text);
}

// --- ObjectLetterWriter ----------------------------------------------------------

ObjectLetterWriter::ObjectLetterWriter(ReplicationLetterType& type, const oNet2::MachineHandle& target)
    : oBitStream(bits, 0), type_(type), target_(target) {
  info_.context = &type.Context();
  info_.peer = target.Get();
  info_.fullIds = type.Context().UsesFullIds();
  info_.writer = this;
  machineContext_.fixedLayout = false;
  machineContext_.origin = target.Get();
  oNet2::Transport& transport = type.GetTransport();
  SetPendingWidth(transport.LetterIdWidth()).WriteUInt32(type.Id());
  framed_ = target && transport.GetConfig().sentinelsEnabled;
  if (framed_) {
    lengthPosition_ = Position();
    SetPendingWidth(oNet2::LetterClass::kSentinelLengthBits).WriteUInt32(0);
  }
  bodyStart_ = Position();
}

ObjectLetterWriter::~ObjectLetterWriter() {
  if (!sent_ && !refused_) Send(type_.DefaultFirst(), type_.DefaultSecond(), type_.DefaultFlags());
}

void* ObjectLetterWriter::FindInterface(InterfaceId id) {
  if (id == InterfaceIdOf<ReplicationStreamInfo>()) return &info_;
  if (id == InterfaceIdOf<oNet2::MachineContext>()) return &machineContext_;
  if (void* service = replication_stream_detail::FindStreamService(info_.context, id)) return service;
  return oBitStream::FindInterface(id);
}

uint32_t ObjectLetterWriter::DeliveryClass() const { return type_.Kind(); }

void ObjectLetterWriter::Define(ObjectId id) {
  if (DeliveryClass() <= oNet2::Certain) defined_.push_back(id);
}

void ObjectLetterWriter::Patch(uint32_t position, uint32_t value, uint32_t width) {
  BitWriter::WriteBits(bits.Words(), position, value, width);
}

oNet2::LetterRef ObjectLetterWriter::Finish() {
  if (framed_) {
    const uint32_t body = Position() - (lengthPosition_ + oNet2::LetterClass::kSentinelLengthBits);
    Patch(lengthPosition_, body, oNet2::LetterClass::kSentinelLengthBits);
    SetPendingWidth(oNet2::LetterClass::kSentinelTrailerBits).WriteUInt32(oNet2::LetterClass::kSentinelTrailer);
    framed_ = false;
  }
  return oNet2::LetterRef(oNet2::Letter::Create(type_.Id(), type_.Kind(), bits.Words(), Position()));
}

oNet2::LetterRequestHandle ObjectLetterWriter::Finished(const oNet2::LetterRequestHandle& request) {
  if (request && !defined_.empty()) {
    type_.Context().ShortIds().RegisterAnnouncement(request, target_, std::move(defined_));
  }
  defined_.clear();
  return request;
}

oNet2::LetterRequestHandle ObjectLetterWriter::Send(float first, float second, uint32_t flags) {
  sent_ = true;
  if (refused_ || !target_) return oNet2::LetterRequestHandle();
  oNet2::LetterRef letter = Finish();
  if (!letter) {
    ObjectLogFormat(0, "%s letter to %s could not be made", type_.Name().Text(), target_.GetName().Text());
    return oNet2::LetterRequestHandle();
  }
  return Finished(type_.GetTransport().SendLetter(target_, letter, first, second, flags));
}

oNet2::LetterRequestHandle ObjectLetterWriter::Queue() {
  sent_ = true;
  if (refused_ || !target_) return oNet2::LetterRequestHandle();
  oNet2::LetterRef letter = Finish();
  if (!letter) {
    ObjectLogFormat(0, "%s letter to %s could not be made", type_.Name().Text(), target_.GetName().Text());
    return oNet2::LetterRequestHandle();
  }
  return Finished(type_.GetTransport().QueueInternalLetter(*target_.Get(), letter, 1.0f, 1.0f, 0));
}

// --- ReplicationLetterType --------------------------------------------------------

ReplicationLetterType::ReplicationLetterType(oNetObjectContext& context, oNet2::Transport& transport, uint32_t id,
                                             oNet2::LetterKind kind, const char* name, float first, float second,
                                             uint32_t flags)
    : oNet2::LetterClass(transport, id, kind),
      context_(context),
      name_(name),
      first_(first),
      second_(second),
      flags_(flags) {}

oStringA ReplicationLetterType::Describe(oNet2::LetterReader& reader) {
  ReplicationReader body(context_, reader, this);
  body.SetDescribing(true);
  oStringA text = DescribeBody(body);
  reader.SetPosition(body.Position());
  return text;
}

void ReplicationLetterType::Handle(oNet2::LetterReader& reader, bool repeat) {
  ReplicationReader body(context_, reader, this);
  HandleBody(body, repeat);
  reader.SetPosition(body.Position());
}
