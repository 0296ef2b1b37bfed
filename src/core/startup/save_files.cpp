#include "src/core/startup/save_files.h"

#include <new>

#include "src/core/file/buffered_file.h"
#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/maths/scalar_functions.h"
#include "src/core/platform/time.h"

namespace {

constexpr char kSaveValuePrefix[] = "fsave_";
constexpr uint32_t kSaveValuePrefixLength = sizeof(kSaveValuePrefix) - 1;

oStringA SaveJoinPath(const oStringA& directory, const oStringA& name) {
  oStringA out;
  CombinePath(out, directory, name, kPathNormalise);
  return out;
}

}  // namespace

// --- SaveDesc_File ---------------------------------------------------------------

void SaveDesc_File::MakeUniqueName() { folderName_ = oStringA("uniqsave_").Append(key_); }

bool SaveDesc_File::Equals(const SaveDescriptor& other) const {
  const SaveDesc_File* file = dynamic_cast<const SaveDesc_File*>(&other);
  return file != nullptr && file->location_ == location_ && file->folderName_ == folderName_;
}

SaveDescriptor* SaveDesc_File::Clone() const { return new (std::nothrow) SaveDesc_File(location_, key_, folderName_); }

void SaveDesc_File::Describe(oStringA& out) const {
  out.Append(
      oStringA::FromFormat("SaveDesc_File(%p, \"%s\")", static_cast<const void*>(location_), folderName_.Text()));
}

// --- SaveRequestMap ----------------------------------------------------------------

bool SaveRequestMap::IsValidKey(const oStringA& key) {
  const int32_t length = key.Length();
  if (length < 1 || length > kMaxKeyLength) return false;
  for (int32_t i = 0; i < length; ++i) {
    const char c = key[static_cast<uint32_t>(i)];
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

SaveRequest* SaveRequestMap::Insert(const oStringA& key, int32_t operation) {
  if (!IsValidKey(key)) return nullptr;
  SaveRequest request;
  request.operation = operation;
  const Map::InsertResult result = map_.Insert(key, request);
  return result.inserted ? &result.node->value : nullptr;
}

SaveRequest* SaveRequestMap::InsertData(const oStringA& key, int32_t operation, const void* data, uint32_t size) {
  SaveRequest* request = Insert(key, operation);
  if (request != nullptr && size != 0) request->data.CopyBytes(static_cast<const uint8_t*>(data), size);
  return request;
}

SaveRequest* SaveRequestMap::Find(const oStringA& key) {
  Map::Node* node = map_.Find(key);
  return node != nullptr ? &node->value : nullptr;
}

// --- SaveLocation -----------------------------------------------------------------

SaveLocation::SaveLocation(const oStringA& path) : path_(path) {
  nameState_ = static_cast<uint32_t>(static_cast<uint64_t>(ElapsedNanoseconds()));
  if (nameState_ == 0) nameState_ = 1;
}

uint32_t SaveLocation::NextNameState(uint32_t state) { return Xorshift32(state); }

uint32_t SaveLocation::AdvanceNameGenerator() {
  nameState_ = NextNameState(nameState_);
  return nameState_;
}

SaveFileStore* SaveLocation::CreateStore(const SaveDesc_File& descriptor) {
  return new (std::nothrow) SaveFileStore(this, descriptor);
}

SaveDesc_File* SaveLocation::CreateDescriptor(const oStringA& key) {
  return new (std::nothrow) SaveDesc_File(this, key, oStringA());
}

int32_t SaveLocation::SetBusy() {
  state_ = 2;
  return state_;
}

int32_t SaveLocation::List(SaveListListener* listener) {
  for (oDirectoryIterator it(path_, oStringA("*"), false); it.IsValid(); it.Next()) {
    if (!it.IsDirectory()) continue;
    const oStringA name = it.GetName();
    if (name.IsEmpty() || name[0] == '.') continue;
    if (name.Length() < 10 || name[8] != '_') continue;
    const SaveDesc_File descriptor(this, oStringA::Substring(name, 9, kStringToEnd), name);
    if (listener != nullptr) listener->Report(descriptor);
  }
  state_ = 1;
  return 1;
}

// --- SaveFileStore -----------------------------------------------------------------

SaveFileStore::SaveFileStore(SaveLocation* location, const SaveDesc_File& descriptor)
    : location_(location), descriptor_(descriptor) {
  if (!descriptor_.FolderName().IsEmpty()) path_ = SaveJoinPath(location_->Path(), descriptor_.FolderName());
}

SaveFileStore::~SaveFileStore() = default;

void SaveFileStore::Fail(int32_t error) {
  state_ = kSaveStoreFailed;
  error_ = error;
}

bool SaveFileStore::RequireOpen() {
  if (state_ == kSaveStoreOpen) return true;
  Fail(kSaveErrorNotOpen);
  return false;
}

oStringA SaveFileStore::ValuePath(const oStringA& key) const {
  return SaveJoinPath(path_, oStringA(kSaveValuePrefix).Append(key));
}

bool SaveFileStore::DeleteFolder() {
  if (path_.IsEmpty() || !oFileSystem::DeleteTree(path_)) {
    Fail(kSaveErrorFileOperation);
    return false;
  }
  return true;
}

bool SaveFileStore::Open(int32_t mode) {
  if (mode == kSaveOpenNew) {
    if (!oFileSystem::CreateDirectoryTree(location_->Path())) return false;
    for (int32_t attempt = 0; attempt < SaveLocation::kUniqueNameAttempts; ++attempt) {
      const uint32_t state = location_->AdvanceNameGenerator();
      const oStringA folder = oStringA::FromFormat("%08X_%s", state, descriptor_.Key().Text());
      path_ = SaveJoinPath(location_->Path(), folder);
      if (oFileSystem::CreateDirectory(path_)) {
        descriptor_.SetFolderName(folder);
        state_ = kSaveStoreOpen;
        return true;
      }
    }
    Fail(kSaveErrorNoUniqueName);
    return false;
  }
  // Without a folder name there is no folder: an empty path must never stand
  // for the current directory.
  if (path_.IsEmpty()) {
    Fail(kSaveErrorFolderMissing);
    return false;
  }
  bool result = false;
  if (oFileSystem::Exists(path_)) {
    if (!oFileSystem::IsDirectory(path_)) {
      Fail(kSaveErrorFolderMissing);
      return false;
    }
    result = mode != kSaveOpenDelete || DeleteFolder();
  } else if (mode == kSaveOpenRequire) {
    Fail(kSaveErrorFolderMissing);
    return false;
  }
  if (state_ != kSaveStoreFailed) state_ = kSaveStoreOpen;
  return result;
}

void SaveFileStore::Close() {
  if (state_ == kSaveStoreOpen) state_ = kSaveStoreClosed;
}

void SaveFileStore::Read(SaveRequestMap& requests) {
  if (!RequireOpen()) return;
  SaveRequestMap::Map& map = requests.Entries();
  for (oTreeLink* link = map.Begin(); link != map.End(); link = map.Next(link)) {
    SaveRequestMap::Map::Node* node = SaveRequestMap::Map::AsNode(link);
    if (node->value.operation != kSaveOpRead) continue;
    oFile file(ValuePath(node->key), kFileRead, nullptr, kFileBufferBytes);
    bool ok = file.IsGood() && file.IsOpen();
    const uint64_t size = ok ? file.GetSize() : 0;
    if (ok && size > maxValueBytes_) {
      errorText_ =
          oStringA::FromFormat("%s: %llu bytes, larger than the %llu this value may have", ValuePath(node->key).Text(),
                               static_cast<unsigned long long>(size), static_cast<unsigned long long>(maxValueBytes_));
      ok = false;
    }
    oArray<uint8_t>& data = node->value.data;
    if (ok) ok = data.Resize(static_cast<uint32_t>(size), 0);
    if (ok && size != 0) ok = file.Read(data.Data(), size) == static_cast<int64_t>(size);
    file.Close();
    if (!ok) {
      Fail(kSaveErrorFileOperation);
      return;
    }
  }
}

bool SaveFileStore::WriteValue(const oStringA& key, const oArray<uint8_t>& data) {
  if (!oFileSystem::CreateDirectoryTree(path_)) return false;
  // The new value goes to a temporary file that replaces the old one in one
  // step once it is complete, so that a crash leaves the old or the new
  // value, never a cut one.
  oFile file(ValuePath(key), kFileWrite | kFileTruncate | kFileUniqueTempName, nullptr, kFileBufferBytes);
  bool ok = file.IsGood() && file.IsOpen();
  if (ok) ok = file.SetSize(data.Count());
  if (ok && data.Count() != 0) ok = file.Write(data.Data(), data.Count()) == static_cast<int64_t>(data.Count());
  if (ok) ok = file.Flush();
  if (!file.Close()) ok = false;
  if (!ok) {
    // Nothing of a failed value may be published: the temporary file goes,
    // and the commit then only drops its entry (the old value stays).
    const oStringA temporary = file.GetName();
    if (oFileSystem::IsTempName(temporary)) oFileSystem::DeleteFile(temporary);
    oFileSystem::CommitTempFiles();
    return false;
  }
  return oFileSystem::CommitTempFiles();
}

void SaveFileStore::Apply(SaveRequestMap& changes) {
  if (!RequireOpen()) return;
  bool failed = false;
  bool writeFailed = false;
  SaveRequestMap::Map& map = changes.Entries();
  for (oTreeLink* link = map.Begin(); link != map.End(); link = map.Next(link)) {
    SaveRequestMap::Map::Node* node = SaveRequestMap::Map::AsNode(link);
    if (node->value.operation == kSaveOpWrite) {
      if (writeFailed) continue;
      if (!WriteValue(node->key, node->value.data)) {
        writeFailed = true;
        failed = true;
      }
    } else if (node->value.operation == kSaveOpDelete) {
      if (!oFileSystem::DeleteFile(ValuePath(node->key))) failed = true;
    }
  }
  if (failed) Fail(kSaveErrorFileOperation);
}

void SaveFileStore::ListKeys(SaveRequestMap& keys) {
  if (!RequireOpen()) return;
  for (oDirectoryIterator it(path_, oStringA("*"), false); it.IsValid(); it.Next()) {
    if (it.IsDirectory()) continue;
    const oStringA name = it.GetName();
    if (name.Length() <= static_cast<int32_t>(kSaveValuePrefixLength) || !name.StartsWith(kSaveValuePrefix)) continue;
    keys.Insert(oStringA::Substring(name, kSaveValuePrefixLength, kStringToEnd), kSaveOpNone);
  }
}

int32_t SaveFileStore::GetState(float* progress) const {
  if (progress != nullptr) *progress = -1.0f;
  return state_;
}

int32_t SaveFileStore::GetError(int32_t* word) const {
  if (word != nullptr) *word = 0;
  return error_;
}
