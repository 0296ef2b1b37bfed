/*
 * Hands each mission call to the register and keeps a weak reference to the typed result under the
 * request id the register chose. When an answer comes in, the matching On method takes that entry
 * out of its table, then fills the result from the answer, or marks it failed when the bits do not
 * read. Each result type has its own table, so an id is looked up only in the table of the call
 * that made it.
 */
#include "game/gameflow/server_admin_missions.h"

#include <utility>

#include "game/gameflow/server_admin_register.h"
#include "src/core/serialisation/bit_stream.h"

namespace {

// A reader over an answer's remaining bits (none when they claim more
// bits than they hold).
class AnswerReader {
 public:
  // A word holds 32 bits, so two words allow up to 64; a claim of 65 clears whole_ and the stream
  // gets zero bits instead of running past words_.
  explicit AnswerReader(const RawArgumentBits& rest)
      : whole_(rest.bits <= rest.words.size() * 32),
        words_(rest.words),
        stream_(words_.data(), whole_ ? rest.bits : 0) {}
  // False when the bits claim more than their words hold.
  bool Whole() const { return whole_; }
  oBitStream& Stream() { return stream_; }

 private:
  // Declaration order matters: stream_ is built from whole_ and from the buffer of words_, so both
  // must stay declared before it.
  bool whole_;
  std::vector<uint32_t> words_;
  oBitStream stream_;
};

template <class Result>
std::shared_ptr<Result> Start(const MissionRequestRef& sent,
                              std::unordered_map<uint32_t, std::weak_ptr<Result>>& table) {
  auto result = std::make_shared<Result>();
  // A request that was not sent gets no table entry, since no answer will come to take it out
  // again.
  if (sent == nullptr || sent->state == MissionRequestResult::kFailed) {
    result->SetFailedToConnect();
  } else {
    table[sent->requestId] = result;
  }
  return result;
}

}  // namespace

MissionProgressEffects MissionEffectsOf(const ItemRecordA& record) {
  MissionProgressEffects effects;
  effects.cargoChange = record.a;
  effects.commodity = record.text;
  effects.cargoMissionId = record.b;
  effects.creditChange = record.c[0];
  effects.credits = record.c[1];
  effects.debt = record.c[2];
  effects.systemPermit = record.d[0];
  effects.regionPermit = record.d[1];
  // Only the low byte survives: 0x1203 becomes 0x03, so a record passed through both conversions
  // loses the high byte of d[2].
  effects.flags = static_cast<uint8_t>(record.d[2] & 0xFFu);
  return effects;
}

// Mirror of MissionEffectsOf; a field moved in one must move to the same slot in the other.
ItemRecordA ItemRecordOfEffects(const MissionProgressEffects& effects) {
  ItemRecordA record;
  record.a = effects.cargoChange;
  record.text = effects.commodity;
  record.b = effects.cargoMissionId;
  record.c[0] = effects.creditChange;
  record.c[1] = effects.credits;
  record.c[2] = effects.debt;
  record.d[0] = effects.systemPermit;
  record.d[1] = effects.regionPermit;
  record.d[2] = effects.flags;
  return record;
}

const void* ServerAdminMissionRequests::CurrentServerAdmin() const { return owner_.GetServerAdmin(); }

std::shared_ptr<MissionListResult> ServerAdminMissionRequests::CreateMissionListRequest(uint32_t a, uint32_t b,
                                                                                        uint64_t c) {
  return Start(owner_.CreateMissionListRequest(a, b, c), lists_);
}

std::shared_ptr<MissionAcceptResult> ServerAdminMissionRequests::CreateMissionAcceptRequest(
    const MissionItemRecord& mission, const std::vector<oStringA>& names) {
  return Start(owner_.CreateMissionAcceptRequest(mission, names), accepts_);
}

std::shared_ptr<MissionObjectQueryResult> ServerAdminMissionRequests::CreateMissionObjectQueryRequest(
    const oStringA& name) {
  return Start(owner_.CreateMissionObjectQueryRequest(name), queries_);
}

std::shared_ptr<MissionUpdateResult> ServerAdminMissionRequests::CreateMissionUpdateRequest(
    const MissionItemRecord& element, const std::vector<oStringA>& names) {
  // Progress reports travel as the register's second accept request; the result in updates_ is
  // closed by whichever comes first of OnUpdateAnswer, OnFinalAnswer and OnUpdateRefused.
  return Start(owner_.CreateMissionAccept2Request(element, names), updates_);
}

bool ServerAdminMissionRequests::InformMissionWebDatabaseStable() { return owner_.InformMissionWebDatabaseStable(); }

template <class Result>
std::shared_ptr<Result> ServerAdminMissionRequests::Take(Table<Result>& table, uint32_t request) {
  const auto found = table.find(request);
  if (found == table.end()) return nullptr;
  // The entry goes even when the result has expired, so a repeated answer finds nothing. The
  // returned strong reference keeps a live result in being while it is filled.
  std::shared_ptr<Result> result = found->second.lock();
  table.erase(found);
  return result;
}

void ServerAdminMissionRequests::OnListAnswer(uint32_t request, const RawArgumentBits& rest) {
  const std::shared_ptr<MissionListResult> result = Take(lists_, request);
  if (result == nullptr) return;
  AnswerReader reader(rest);
  std::vector<MissionOffer> offers;
  if (!reader.Whole() || !RemoteArgument<std::vector<MissionOffer>>::Read(reader.Stream(), offers)) {
    result->SetFailedToConnect();
    return;
  }
  result->SetAnswer(offers);
}

void ServerAdminMissionRequests::OnAcceptAnswer(uint32_t request, const RawArgumentBits& rest) {
  const std::shared_ptr<MissionAcceptResult> result = Take(accepts_, request);
  if (result == nullptr) return;
  AnswerReader reader(rest);
  oBitStream& stream = reader.Stream();
  std::vector<NamedItemList> lists;
  // The flag and the 64-bit id have a fixed size, so 65 bits left here cover both reads below.
  if (!reader.Whole() || !RemoteArgument<std::vector<NamedItemList>>::Read(stream, lists) ||
      stream.BitsLeft() < 1 + 64) {
    result->SetFailedToConnect();
    return;
  }
  const bool accepted = stream.ReadBool();
  uint64_t missionId = 0;
  oStringA text;
  uint32_t count = 0;
  RemoteArgument<uint64_t>::Read(stream, missionId);
  // The text varies in length, so room for the 32-bit count can be tested only once the text has
  // been read.
  if (!RemoteArgument<oStringA>::Read(stream, text) || stream.BitsLeft() < 32) {
    result->SetFailedToConnect();
    return;
  }
  RemoteArgument<uint32_t>::Read(stream, count);
  std::vector<MissionObjectSpecs> specs;
  specs.reserve(lists.size());
  for (NamedItemList& list : lists) specs.push_back({std::move(list.name), std::move(list.items)});
  // A refusal by the server also arrives here, with accepted false; SetFailedToConnect is kept for
  // answers that do not read.
  result->SetAnswer(accepted, text, count, specs, missionId);
}

void ServerAdminMissionRequests::OnObjectQueryAnswer(uint32_t request, const RawArgumentBits& rest) {
  const std::shared_ptr<MissionObjectQueryResult> result = Take(queries_, request);
  if (result == nullptr) return;
  AnswerReader reader(rest);
  std::vector<IdItemList> lists;
  if (!reader.Whole() || !RemoteArgument<std::vector<IdItemList>>::Read(reader.Stream(), lists)) {
    result->SetFailedToConnect();
    return;
  }
  std::vector<MissionSpecsForObject> specs;
  specs.reserve(lists.size());
  for (IdItemList& list : lists) specs.push_back({list.id, std::move(list.items)});
  result->SetAnswer(specs);
}

void ServerAdminMissionRequests::OnUpdateAnswer(uint32_t request, const RawArgumentBits& rest) {
  const std::shared_ptr<MissionUpdateResult> result = Take(updates_, request);
  if (result == nullptr) return;
  AnswerReader reader(rest);
  std::vector<NamedItemList> lists;
  ItemRecordA effects;
  // Both reads share one stream, so the lists must be read before the effects that follow them.
  if (!reader.Whole() || !RemoteArgument<std::vector<NamedItemList>>::Read(reader.Stream(), lists) ||
      !RemoteArgument<ItemRecordA>::Read(reader.Stream(), effects)) {
    result->SetFailedToConnect();
    return;
  }
  std::vector<MissionObjectSpecs> specs;
  specs.reserve(lists.size());
  for (NamedItemList& list : lists) specs.push_back({std::move(list.name), std::move(list.items)});
  result->SetUpdateAnswer(specs, MissionEffectsOf(effects));
}

void ServerAdminMissionRequests::OnFinalAnswer(uint32_t request, const ItemRecordA& effects,
                                               const RawArgumentBits& replies) {
  const std::shared_ptr<MissionUpdateResult> result = Take(updates_, request);
  if (result == nullptr) return;
  AnswerReader reader(replies);
  std::vector<MissionReplyEntry> entries;
  // The effects arrive already decoded, yet unreadable replies fail the whole result and the
  // effects are not passed on.
  if (!reader.Whole() || !RemoteArgument<std::vector<MissionReplyEntry>>::Read(reader.Stream(), entries)) {
    result->SetFailedToConnect();
    return;
  }
  result->SetFinalAnswer(MissionEffectsOf(effects), entries);
}

void ServerAdminMissionRequests::OnUpdateRefused(uint32_t request) {
  if (const std::shared_ptr<MissionUpdateResult> result = Take(updates_, request)) result->SetRefused();
}

size_t ServerAdminMissionRequests::WaitingCount() const {
  size_t count = 0;
  const auto held = [&count](const auto& table) {
    // Entries whose holder let go stay until an answer takes them, so the table size would count
    // too many: three entries with one expired add 2.
    for (const auto& [id, result] : table) count += !result.expired();
  };
  held(lists_);
  held(accepts_);
  held(queries_);
  held(updates_);
  return count;
}
