/*
 * Turns the web API's replies into changes to the survey records. ReadKnownSystems parses the list
 * shared by the info and multiscan replies, and MergeMask adds each accepted mask to the records;
 * the two Apply methods for those replies differ in which entries they accept. The body scan reply
 * carries one mask, which replaces the held one instead of being merged. The caller owns the
 * records, and nothing is kept here between calls.
 */
#include "game/galaxyserver/survey_replies.h"

#include <algorithm>

#include "src/core/xml/xml_document.h"

// Bits 0 and 2 give 5. Repeated bits do no harm, and the unsigned shift keeps bit 31 well defined.
int32_t SurveyReplies::MaskOfBits(const std::vector<int32_t>& bits) {
  uint32_t mask = 0;
  for (const int32_t bit : bits) {
    if (bit >= 0 && bit < 32) mask |= 1u << bit;
  }
  return static_cast<int32_t>(mask);
}

bool SurveyReplies::ReadKnownSystems(const oStringA& text, std::vector<KnownSystem>* out) {
  // Cleared before parsing, so a failed read leaves no entries of an earlier reply behind.
  out->clear();
  XmlDocument document;
  if (!document.Parse(text, nullptr)) return false;
  const XmlElementRef known = document.GetRootRef().FindChild("knownSystems");
  if (!known.IsValid()) return false;
  const uint32_t systemCount = known.CountChildren(nullptr);
  for (uint32_t i = 0; i < systemCount; ++i) {
    const XmlElementRef entry = known.GetChild(i);
    const XmlElementRef address = entry.FindChildNoCase("systemAddr");
    if (!address.IsValid()) continue;
    KnownSystem system;
    system.system = address.GetTextUInt64(0);
    const XmlElementRef bodies = entry.FindChildNoCase("bodies");
    const uint32_t bodyCount = bodies.CountChildren(nullptr);
    for (uint32_t b = 0; b < bodyCount; ++b) {
      const XmlElementRef body = bodies.GetChild(b);
      const XmlElementRef bodyAddress = body.FindChildNoCase("bodyAddr");
      const XmlElementRef mask = body.FindChildNoCase("bitmask");
      if (!bodyAddress.IsValid() || !mask.IsValid()) continue;
      system.bodies.push_back(KnownBody{bodyAddress.GetTextUInt64(0), mask.GetTextInt(0)});
    }
    // Added even when no body entry was usable; an empty list still counts as a successful read.
    out->push_back(std::move(system));
  }
  return true;
}

void SurveyReplies::MergeMask(SurveyRecords& records, uint64_t system, uint64_t body, int32_t mask) {
  // A reported -1 says nothing is known; ORed into a known mask it would
  // turn every bit on and read as unknown again.
  if (mask == SurveyBodyRecord::kUnknown) return;
  // Creates the system's record when there is none, which is why the unknown mask is turned away
  // first.
  auto& bodies = records[system].bodies;
  const auto found = bodies.find(body);
  if (found == bodies.end()) {
    bodies[body].mask = mask;
    return;
  }
  SurveyBodyRecord& record = found->second;
  // Bits are only ever added: a known 1 merged with 4 gives 5, while an unknown mask simply
  // becomes 4.
  record.mask = record.mask != SurveyBodyRecord::kUnknown ? (record.mask | mask) : mask;
  record.pending = false;
}

void SurveyReplies::ApplyInfoReply(SurveyRecords& records, uint64_t system, uint64_t body, bool succeeded,
                                   const oStringA& text, const std::function<bool(uint64_t)>& systemReady) {
  std::vector<KnownSystem> known;
  // From here on a failed request and an unreadable reply are the same case.
  const bool read = succeeded && ReadKnownSystems(text, &known);
  if (read) {
    for (const KnownSystem& reported : known) {
      // Only what was asked about: another system's masks are not ours to
      // set from this reply.
      if (reported.system != system) continue;
      if (systemReady && !systemReady(reported.system)) continue;
      for (const KnownBody& entry : reported.bodies) {
        // A body listed under a system it does not belong to would land in
        // the wrong record and make the system look incomplete.
        if (SystemOfBody(entry.body) != reported.system) continue;
        if (body == 0 || entry.body == body) MergeMask(records, reported.system, entry.body, entry.mask);
      }
    }
  }
  // This pass must follow the merge: a record still unknown after it was not filled from the
  // reply, so it becomes known with no bits. It also clears the pending flag of records the merge
  // has just created.
  const auto bodies = records.find(system);
  if (bodies == records.end()) return;
  for (auto& [address, record] : bodies->second.bodies) {
    if (body != 0 && address != body) continue;
    if (read && record.mask == SurveyBodyRecord::kUnknown) record.mask = 0;
    record.pending = false;
  }
}

bool SurveyReplies::ApplyMultiscanReply(SurveyRecords& records, uint64_t system, const std::vector<uint64_t>& bodies,
                                        bool succeeded, const oStringA& text) {
  std::vector<KnownSystem> known;
  const bool read = succeeded && ReadKnownSystems(text, &known);
  if (read) {
    // The list of bodies decides what is merged; the system argument serves only the failure path
    // below.
    for (const KnownSystem& reported : known) {
      for (const KnownBody& entry : reported.bodies) {
        if (SystemOfBody(entry.body) != reported.system) continue;
        if (std::find(bodies.begin(), bodies.end(), entry.body) != bodies.end())
          MergeMask(records, reported.system, entry.body, entry.mask);
      }
    }
    return true;
  }
  // Looked up with find, so a failure creates no records.
  const auto held = records.find(system);
  if (held == records.end()) return false;
  for (const uint64_t body : bodies) {
    const auto record = held->second.bodies.find(body);
    if (record != held->second.bodies.end()) record->second.pending = false;
  }
  return false;
}

bool SurveyReplies::ApplyBodyScanReply(SurveyRecords& records, uint64_t body, bool succeeded, const oStringA& text) {
  // Stays null when the body has no record. The reply is still judged, so the result tells whether
  // it carried a mask, not whether one was stored.
  SurveyBodyRecord* record = nullptr;
  const auto held = records.find(SystemOfBody(body));
  if (held != records.end()) {
    const auto found = held->second.bodies.find(body);
    if (found != held->second.bodies.end()) record = &found->second;
  }
  XmlDocument document;
  XmlElementRef mask;
  if (succeeded && document.Parse(text, nullptr)) mask = document.GetRootRef().FindChildNoCase("bitmask");
  if (!mask.IsValid()) {
    if (record != nullptr) record->pending = false;
    return false;
  }
  const int32_t value = mask.GetTextInt(0);
  if (value == SurveyBodyRecord::kUnknown) return false;
  if (record != nullptr) {
    record->mask = value;
    record->pending = false;
  }
  return true;
}

SurveyReplies::KeyOutcome SurveyReplies::ReadSystemKey(bool succeeded, int32_t status, const oStringA& text,
                                                       uint64_t* key) {
  if (!succeeded) return KeyOutcome::kNothing;
  // The order matters: 204 has its own meaning and must be caught before the test that treats any
  // status but 200, such as 202, as a dropped wish.
  if (status == 204) return KeyOutcome::kNoKey;
  if (status != 200) return KeyOutcome::kDropWish;
  XmlDocument document;
  if (!document.Parse(text, nullptr)) return KeyOutcome::kNothing;
  const XmlElementRef element = document.GetRootRef().FindChild("systemKey");
  // A missing element and one without text end alike, and the key is written only together with
  // kKey.
  if (!element.HasText()) return KeyOutcome::kNothing;
  *key = element.GetTextUInt64(0);
  return KeyOutcome::kKey;
}
