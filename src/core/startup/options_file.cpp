#include "src/core/startup/options_file.h"

#include "src/core/platform/time.h"
#include "src/core/startup/save_files.h"

namespace {

// Opens the options folder (mode 0), runs one read or write of the blob,
// waits while the store is busy and closes it. True when the store did not
// fail.
bool OptionsRunOperation(const oStringA& saveDirectory, int32_t operation, SaveRequestMap& map,
                         oStringA* error = nullptr) {
  SaveLocation location(saveDirectory);
  const SaveDesc_File descriptor(&location, oStringA(OptionsFile::kFolderName), oStringA(OptionsFile::kFolderName));
  SaveFileStore* store = location.CreateStore(descriptor);
  if (store == nullptr) return false;
  store->SetMaxValueBytes(OptionsFile::kMaxBytes);
  store->Open(kSaveOpenExisting);
  if (operation == kSaveOpRead) {
    store->Read(map);
  } else {
    store->Apply(map);
  }
  while (store->GetState(nullptr) == kSaveStoreBusy) SleepMilliseconds(1);
  const bool ok = store->GetState(nullptr) != kSaveStoreFailed;
  if (!ok && error != nullptr) *error = store->ErrorText();
  store->Close();
  delete store;
  return ok;
}

}  // namespace

bool OptionsFile::Read(oArray<uint8_t>& out, oStringA* error) const {
  SaveRequestMap map;
  SaveRequest* request = map.Insert(oStringA(kValueKey), kSaveOpRead);
  if (request == nullptr) return false;
  if (!OptionsRunOperation(saveDirectory_, kSaveOpRead, map, error)) return false;
  out = request->data;
  return true;
}

bool OptionsFile::Write(const void* data, uint32_t size) const {
  SaveRequestMap map;
  if (map.InsertData(oStringA(kValueKey), kSaveOpWrite, data, size) == nullptr) return false;
  return OptionsRunOperation(saveDirectory_, kSaveOpWrite, map);
}
