// libFuzzer target for the survey replies: the input is a reply text given
// to each reader. Records asked about never stay pending after their reply,
// and a mask once known never returns to unknown.
#include <cstdint>
#include <cstdlib>

#include "game/galaxyserver/survey_replies.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const oStringA text = oStringA::FromCharsMax(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  constexpr uint64_t kSystem = 1000;
  constexpr uint64_t kBody = (uint64_t{3} << 55) | kSystem;
  SurveyRecords records;
  records[kSystem].bodies[kBody].mask = 1;
  records[kSystem].bodies[kBody + 1].mask = -1;
  SurveyReplies::ApplyInfoReply(records, kSystem, 0, true, text);
  for (const auto& [body, record] : records[kSystem].bodies) {
    if (record.pending && (body == kBody || body == kBody + 1)) std::abort();
  }
  if (records[kSystem].bodies[kBody].mask == -1) std::abort();
  SurveyReplies::ApplyMultiscanReply(records, kSystem, {kBody}, true, text);
  SurveyReplies::ApplyBodyScanReply(records, kBody, true, text);
  uint64_t key = 0;
  SurveyReplies::ReadSystemKey(true, 200, text, &key);
  return 0;
}
