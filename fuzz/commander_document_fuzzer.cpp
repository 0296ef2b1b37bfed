// libFuzzer target for the commander document: the first byte picks the
// cargo unit limit, the rest is the reply text. A document that loads has
// a record whose blob and ship state text can be written, and the blob
// reads back to the same docked-state bytes; cargo never passes the limit.
#include <cstdint>
#include <cstdlib>

#include "game/commander/commander_document.h"
#include "game/commander/save_blob.h"
#include "game/commander/ship_record.h"
#include "src/core/memory/early_setup.h"

namespace {

class NullSink final : public FailureSink {
 public:
  void Report(uint32_t code, const char* text) override {
    if (code != kSaveEventCode || text == nullptr) std::abort();
  }
  void ReportString(uint32_t code, const oStringA&) override {
    if (code != kSaveEventCode) std::abort();
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1 || size > (1u << 16)) return 0;
  const uint32_t limit = data[0] * 16u;
  CommanderRecord record;
  NullSink sink;
  bool saveMissing = false;
  const bool loaded =
      ReadCommanderDocument(record, reinterpret_cast<const char*>(data + 1), size - 1, &saveMissing, &sink, limit);
  if (loaded && saveMissing) std::abort();
  if (record.currentShip != nullptr && record.currentShip->cargo.size() > limit) std::abort();
  if (!loaded) return 0;
  CommanderRecord again;
  if (!ReadSaveBlob(again, WriteSaveBlob(record), kSaveBlobFormat, &sink)) std::abort();
  if (again.dockedState != record.dockedState) std::abort();
  BuildSaveUploadFields(record);
  return 0;
}
