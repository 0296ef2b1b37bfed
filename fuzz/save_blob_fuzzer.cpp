// libFuzzer target for the save blob: the input is the blob text. A blob
// that is accepted is written again and read back to the same frame key
// and docked-state bytes; a rejected one leaves the record untouched.
#include <cstdint>
#include <cstdlib>

#include "game/commander/save_blob.h"
#include "src/core/memory/early_setup.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  FrameworkEarlySetUp();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 16)) return 0;
  const oStringA text = oStringA::FromCharsMax(reinterpret_cast<const char*>(data), static_cast<uint32_t>(size));
  CommanderRecord record;
  record.transform.frameKey = 5;
  if (!ReadSaveBlob(record, text, kSaveBlobFormat, nullptr)) {
    if (record.transform.frameKey != 5 || !record.dockedState.empty()) std::abort();
    return 0;
  }
  CommanderRecord again;
  if (!ReadSaveBlob(again, WriteSaveBlob(record), kSaveBlobFormat, nullptr)) std::abort();
  if (again.transform.frameKey != record.transform.frameKey || again.dockedState != record.dockedState) std::abort();
  return 0;
}
