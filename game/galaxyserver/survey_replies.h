// The survey client's records of what the commander knows of each body (a
// 32-bit survey bit mask per body, -1 while unknown, with a pending flag
// while a request about it is out), and the readers of the web API's survey
// replies that change them: the "knownSystems" lists of the info and
// multiscan replies, the body scan's new mask and the system key.
//
// Replies are outside data: a reply that does not parse, or lacks what it
// must carry, is a failure (pending flags cleared, masks kept, -1 stays
// -1); systems and bodies with missing elements are skipped one by one.
// Info replies merge only the systems asked about, and a multiscan reply
// only the bodies it listed. Game thread.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <vector>

#include "game/interfaces/survey_data.h"
#include "src/core/text/string.h"

// System records (with their body records) by system address.
using SurveyRecords = std::map<uint64_t, SurveySystemRecord>;

struct KnownBody {
  uint64_t body = 0;
  int32_t mask = 0;
};
struct KnownSystem {
  uint64_t system = 0;
  std::vector<KnownBody> bodies;
};

class SurveyReplies {
 public:
  // The system of a body address: bits 55 to 63 cleared.
  static uint64_t SystemOfBody(uint64_t body) { return body & ((uint64_t{1} << 55) - 1); }
  // The mask of a list of bit numbers (0-31; others are ignored).
  static int32_t MaskOfBits(const std::vector<int32_t>& bits);

  // The root's "knownSystems": false when the text does not parse or has
  // none.
  static bool ReadKnownSystems(const oStringA& text, std::vector<KnownSystem>* out);
  // Merges one reported mask: OR into a known mask, replacing -1; the
  // pending flag cleared. A new record takes the mask and stays pending. A
  // reported -1 is no knowledge and changes nothing.
  static void MergeMask(SurveyRecords& records, uint64_t system, uint64_t body, int32_t mask);

  // The info reply for a system (body 0) or one body of it. On success the
  // systems asked about are merged (for a body request, that body's system),
  // then the asked-for records still at -1 become 0, not pending. On
  // failure (including a reply that does not read) the asked-for records
  // only lose their pending flag. systemReady, when given, skips systems
  // the star-system layer cannot give.
  static void ApplyInfoReply(SurveyRecords& records, uint64_t system, uint64_t body, bool succeeded,
                             const oStringA& text, const std::function<bool(uint64_t)>& systemReady = nullptr);
  // The multiscan reply: merged for the listed bodies only; on failure the
  // listed bodies lose their pending flag. True when it succeeded.
  static bool ApplyMultiscanReply(SurveyRecords& records, uint64_t system, const std::vector<uint64_t>& bodies,
                                  bool succeeded, const oStringA& text);
  // The body scan reply: its "bitmask" (any case) replaces the body's mask
  // and clears pending; -1 leaves the record untouched (pending too). A
  // failure or a reply without a mask clears pending. True when a mask was
  // taken.
  static bool ApplyBodyScanReply(SurveyRecords& records, uint64_t body, bool succeeded, const oStringA& text);

  enum class KeyOutcome { kKey, kNoKey, kDropWish, kNothing };
  // The system key reply: status 200 with a "systemKey" gives the key; 204
  // no key (generate at level 1); another success status drops the level-2
  // wish; a failure (or 200 without a key) changes nothing.
  static KeyOutcome ReadSystemKey(bool succeeded, int32_t status, const oStringA& text, uint64_t* key);
};
