#include "src/core/file/file_system.h"

#include <cstring>

#include "src/core/containers/array.h"
#include "src/core/containers/list.h"
#include "src/core/file/buffered_file.h"
#include "src/core/file/native_device.h"
#include "src/core/file/path.h"
#include "src/core/memory/allocator.h"
#include "src/core/platform/locks.h"
#include "src/core/platform/native_file.h"
#include "src/core/platform/scoped_lock.h"
#include "src/core/platform/time.h"
#include "src/core/serialisation/random.h"
#include "src/core/text/string_keys.h"

namespace {

// The instance: the mount table and the current directory.
struct FsInstance {
  oRWLock lock;
  oStringAMap<oFileDevice*> mounts;
  oStringA currentDirectory;
  oFileDevice* defaultDevice = nullptr;
};

struct FsObserverList {
  oRWLock lock;
  oArray<oFileObserver*> observers;
};

struct FsTempEntry : oListNode {
  oStringA name;
  const oFile* writer = nullptr;  // the file that has it open for writing
};

FsInstance* gFsInstance = nullptr;
int32_t gFsStartCount = 0;
FsObserverList* gFsObservers = nullptr;
int32_t gFsObserverUsers = 0;

oCriticalSection& FsStartLock() {
  static oCriticalSection lock;
  return lock;
}

oCriticalSection& FsTempLock() {
  static oCriticalSection lock;
  return lock;
}

oList<FsTempEntry>& FsTempList() {
  static oList<FsTempEntry> list;
  return list;
}

// A heap buffer for one full name.
struct FsNameBuffer {
  char* data;
  FsNameBuffer() : data(static_cast<char*>(EngineHeapAlloc(16, kPathBufferSize, 0))) {
    if (data != nullptr) data[0] = 0;
  }
  ~FsNameBuffer() {
    if (data != nullptr) EngineHeapFree(data);
  }
  FsNameBuffer(const FsNameBuffer&) = delete;
  FsNameBuffer& operator=(const FsNameBuffer&) = delete;
};

// Names compared as the mount table compares them: letters A-Z without
// case, "\" and "/" as equal.
bool FsTextEqualsNoCase(const oStringA& a, const oStringA& b) {
  if (a.Length() != b.Length()) return false;
  for (uint32_t i = 0; i < static_cast<uint32_t>(a.Length()); ++i) {
    char x = a[i];
    char y = b[i];
    if (IsPathSeparator(x) && IsPathSeparator(y)) continue;
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// True when the mount table holds the name (letters without case). The
// caller holds the lock shared.
bool FsIsMountNameLocked(FsInstance* fs, const oStringA& fullName) {
  for (oTreeLink* link = fs->mounts.Begin(); link != fs->mounts.End(); link = fs->mounts.Next(link)) {
    if (FsTextEqualsNoCase(oStringAMap<oFileDevice*>::AsNode(link)->key, fullName)) return true;
  }
  return false;
}

oStringA FsJoin(const oStringA& directory, const oStringA& name) {
  oStringA joined;
  CombinePath(joined, directory, name, 0);
  return joined;
}

bool FsIsDotEntry(const oStringA& name) { return name.EqualsCString(".") || name.EqualsCString(".."); }

// Replaces `to` by `from` (the commit of one temporary file).
bool FsReplaceFile(const oStringA& from, const oStringA& to) {
  oStringA fromFull;
  oStringA toFull;
  oFileDevice* fromDevice = oFileSystem::Resolve(from, &fromFull);
  oFileDevice* toDevice = oFileSystem::Resolve(to, &toFull);
  if (fromDevice == nullptr || toDevice == nullptr) return false;
  if (fromDevice == toDevice) return fromDevice->Replace(fromFull, toFull);
  toDevice->Delete(toFull);
  return fromDevice->MoveTo(fromFull, toDevice, toFull);
}

bool FsCreateTreeFull(const oStringA& full) {
  if (full.IsEmpty()) return false;
  if (oFileSystem::Exists(full)) return oFileSystem::IsDirectory(full);
  oStringA parent;
  oStringA leaf;
  SplitDirectoryAndName(parent, leaf, full);
  oStringA root;
  oStringA rest;
  SplitRoot(root, rest, full);
  if (!parent.IsEmpty() && parent != full && parent != root) {
    if (!FsCreateTreeFull(parent)) return false;
  }
  return oFileSystem::CreateDirectory(full);
}

}  // namespace

FileCalendarTime FileTimeToCalendar(uint64_t fileTime) {
  const int64_t seconds = static_cast<int64_t>(fileTime / 10000000);
  const int64_t nanoseconds = static_cast<int64_t>(fileTime % 10000000) * 100;
  const oDateTime date = oDateTime::FromTime(oTime(seconds, nanoseconds), oDateTime::kUtc);
  FileCalendarTime calendar;
  calendar.year = static_cast<uint16_t>(date.year);
  calendar.month = static_cast<uint8_t>(date.month + 1);
  calendar.day = date.day;
  calendar.hour = date.hour;
  calendar.minute = date.minute;
  calendar.second = date.second;
  return calendar;
}

// --- oFileDevice --------------------------------------------------------------

oFileDevice::oFileDevice(const oStringA& rootName) : rootName_(rootName), rootNamePointer_(&rootName_) {}

oFileDevice::~oFileDevice() = default;

void oFileDevice::GetFullPath(oStringA& out, const oStringA& name) {
  oStringA joined;
  CombinePath(joined, IsAbsolutePath(name) ? oStringA() : rootName_, name, 0);
  NormalisePath(out, joined);
}

bool oFileDevice::Replace(const oStringA& from, const oStringA& to) {
  Delete(to);
  return Rename(from, to);
}

bool oFileDevice::MoveTo(const oStringA& from, oFileDevice* other, const oStringA& to) {
  (void)other;
  if (!oFileSystem::CopyFile(from, to)) return false;
  Delete(from);
  return true;
}

bool oFileDevice::CopyTo(const oStringA& from, oFileDevice* other, const oStringA& to) {
  (void)other;
  static constexpr uint64_t kCopyChunk = 131072;
  oFile source(from, kFileRead, nullptr, 65536);
  oFile target(to, kFileWrite | kFileTruncate, nullptr, 65536);
  if (!source.IsOpen() || !source.IsGood() || !target.IsOpen() || !target.IsGood()) return false;
  uint64_t remaining = source.GetSize();
  target.SetSize(remaining);
  void* chunk = EngineHeapAlloc(16, kCopyChunk, 0);
  if (chunk == nullptr) return false;
  bool ok = true;
  while (remaining > 0) {
    const uint64_t want = remaining < kCopyChunk ? remaining : kCopyChunk;
    const int64_t got = source.Read(chunk, want);
    if (got <= 0) {
      ok = false;
      break;
    }
    if (target.Write(chunk, static_cast<uint64_t>(got)) != got) {
      ok = false;
      break;
    }
    remaining -= static_cast<uint64_t>(got);
  }
  EngineHeapFree(chunk);
  const bool sourceClosed = source.Close();
  const bool targetClosed = target.Close();
  return ok && sourceClosed && targetClosed;
}

// --- Start-up and mounts ----------------------------------------------------------

bool oFileSystem::StartUp(bool mountDrives) {
  oScopedLock guard(FsStartLock());
  if (gFsStartCount > 0) {
    ++gFsStartCount;
    return true;
  }
  if (gFsObservers == nullptr) gFsObservers = new FsObserverList;
  ++gFsObserverUsers;
  gFsInstance = new FsInstance;

  if (mountDrives) {
    // The root of the platform's file tree stands where the drives would.
    oNativeFileDevice* root = new oNativeFileDevice(oStringA("\\"), oStringA("/"), 0, 0, 0, 0, 0, 0, 1);
    if (!AddMount(root)) delete root;

    char cwd[4096];
    if (NativeGetWorkingDirectory(cwd, sizeof cwd)) {
      oStringA platformRoot(cwd);
      if (platformRoot[static_cast<uint32_t>(platformRoot.Length() - 1)] != '/') platformRoot.AppendChar('/');
      oStringA rootName;
      NormalisePath(rootName, oStringA(cwd));
      oFileDevice* working = FindMount(rootName);
      if (working == nullptr) {
        oNativeFileDevice* device = new oNativeFileDevice(rootName, platformRoot, 0, 0, 0, 0, 0, 0, 1);
        if (AddMount(device)) {
          working = device;
        } else {
          delete device;
        }
      }
      gFsInstance->defaultDevice = working;
      if (working != nullptr && Resolve(rootName, nullptr) != nullptr) SetCurrentDirectory(rootName);
    }
  }
  ++gFsStartCount;
  return true;
}

void oFileSystem::ShutDown() {
  oCriticalSection& startLock = FsStartLock();
  startLock.Lock();
  if (gFsStartCount == 1) {
    FsInstance* fs = gFsInstance;
    // Every I/O thread is told to stop first; each device's destruction
    // below then only waits for its own, already ending thread.
    fs->lock.LockExclusive();
    for (oTreeLink* it = fs->mounts.Begin(); it != fs->mounts.End(); it = fs->mounts.Next(it)) {
      oStringAMap<oFileDevice*>::AsNode(it)->value->BeginStop();
    }
    fs->lock.UnlockExclusive();
    while (!fs->mounts.IsEmpty()) {
      fs->lock.LockExclusive();
      oStringAMap<oFileDevice*>::Node* node = oStringAMap<oFileDevice*>::AsNode(fs->mounts.Begin());
      node->value->CanUnmount();
      delete node->value;
      fs->mounts.Erase(node);
      fs->lock.UnlockExclusive();
    }
    gFsInstance = nullptr;
    delete fs;
    if (--gFsObserverUsers == 0) {
      delete gFsObservers;
      gFsObservers = nullptr;
    }
  }
  if (gFsStartCount > 0) --gFsStartCount;
  startLock.Unlock();
}

bool oFileSystem::IsStarted() { return gFsInstance != nullptr; }
int32_t oFileSystem::StartCount() { return gFsStartCount; }

bool oFileSystem::AddMount(oFileDevice* device) {
  FsInstance* fs = gFsInstance;
  if (fs == nullptr || device == nullptr) return false;
  fs->lock.LockExclusive();
  bool ok = false;
  if (fs->mounts.Find(device->GetRoot()) == nullptr && device->OnMount()) {
    ok = fs->mounts.Insert(device->GetRoot(), device).inserted;
    if (ok) device->SetOwner(fs);
  }
  fs->lock.UnlockExclusive();
  return ok;
}

bool oFileSystem::RemoveMount(oFileDevice* device) {
  FsInstance* fs = gFsInstance;
  if (fs == nullptr || device == nullptr) return false;
  const oStringA root = device->GetRoot();
  fs->lock.LockExclusive();
  bool ok = false;
  oStringAMap<oFileDevice*>::Node* node = fs->mounts.Find(root);
  if (node != nullptr && node->value->CanUnmount()) {
    oFileDevice* mounted = node->value;
    if (fs->defaultDevice == mounted) fs->defaultDevice = nullptr;
    fs->mounts.Erase(node);
    delete mounted;
    ok = true;
  }
  fs->lock.UnlockExclusive();
  return ok;
}

oFileDevice* oFileSystem::FindMount(const oStringA& mountName) {
  FsInstance* fs = gFsInstance;
  if (fs == nullptr) return nullptr;
  oFileDevice* found = nullptr;
  fs->lock.LockShared();
  for (oTreeLink* link = fs->mounts.Begin(); link != fs->mounts.End(); link = fs->mounts.Next(link)) {
    oStringAMap<oFileDevice*>::Node* node = oStringAMap<oFileDevice*>::AsNode(link);
    if (FsTextEqualsNoCase(node->key, mountName)) {
      found = node->value;
      break;
    }
  }
  fs->lock.UnlockShared();
  return found;
}

bool oFileSystem::IsMountPoint(const oStringA& fullName) {
  FsInstance* fs = gFsInstance;
  if (fs == nullptr) return false;
  fs->lock.LockShared();
  const bool found = FsIsMountNameLocked(fs, fullName);
  fs->lock.UnlockShared();
  return found;
}

oFileDevice* oFileSystem::Resolve(const oStringA& name, oStringA* fullName) {
  FsInstance* fs = gFsInstance;
  if (fs == nullptr || name.IsEmpty()) return nullptr;
  FsNameBuffer buffer;
  if (buffer.data == nullptr) return nullptr;
  const oStringA current = IsAbsolutePath(name) ? oStringA() : GetCurrentDirectory();
  const uint32_t n = CombinePathCString(current.Text(), name.Text(), buffer.data, kPathBufferSize, kPathNormalise);
  if (n == 0) return nullptr;

  oFileDevice* best = nullptr;
  int64_t bestLength = -1;
  fs->lock.LockShared();
  for (oTreeLink* link = fs->mounts.Begin(); link != fs->mounts.End(); link = fs->mounts.Next(link)) {
    oStringAMap<oFileDevice*>::Node* node = oStringAMap<oFileDevice*>::AsNode(link);
    const uint32_t b = static_cast<uint32_t>(node->key.Length());
    if (b == 0 || b > n) continue;
    const uint32_t k = CommonPathPrefixLength(buffer.data, node->key.Text());
    if (k == n) {
      best = node->value;
      break;
    }
    // The whole mount name matched, or all of it but its closing separator
    // (where the name has a separator too).
    const bool whole = k == b || (k + 1 == b && IsPathSeparator(node->key[b - 1]) && IsPathSeparator(buffer.data[k]));
    if (whole && static_cast<int64_t>(k) > bestLength) {
      best = node->value;
      bestLength = k;
    }
  }
  fs->lock.UnlockShared();
  if (fullName != nullptr) *fullName = oStringA::FromCharsMax(buffer.data, n);
  return best;
}

oStringA oFileSystem::GetCurrentDirectory() {
  FsInstance* fs = gFsInstance;
  if (fs == nullptr) return oStringA();
  fs->lock.LockShared();
  oStringA current = fs->currentDirectory;
  fs->lock.UnlockShared();
  return current;
}

void oFileSystem::SetCurrentDirectory(const oStringA& directory) {
  FsInstance* fs = gFsInstance;
  if (fs == nullptr) return;
  fs->lock.LockExclusive();
  fs->currentDirectory = directory;
  fs->lock.UnlockExclusive();
}

oFileDevice* oFileSystem::GetDefaultDevice() {
  FsInstance* fs = gFsInstance;
  return fs != nullptr ? fs->defaultDevice : nullptr;
}

// --- File operations ----------------------------------------------------------

bool oFileSystem::Exists(const oStringA& name) {
  oStringA full;
  oFileDevice* device = Resolve(name, &full);
  const bool result = device != nullptr && device->Exists(full);
  NotifyExistsQuery(name, result);
  return result;
}

bool oFileSystem::ExistsCString(const char* name) { return Exists(oStringA(name)); }

bool oFileSystem::GetInfo(const oStringA& name, FileEntryInfo& info) {
  oStringA full;
  oFileDevice* device = Resolve(name, &full);
  return device != nullptr && device->GetInfo(full, info);
}

bool oFileSystem::SetAttributes(const oStringA& name, const FileEntryInfo& info) {
  oStringA full;
  oFileDevice* device = Resolve(name, &full);
  return device != nullptr && device->SetAttributes(full, info);
}

bool oFileSystem::IsDirectory(const oStringA& name) {
  oStringA full;
  oFileDevice* device = Resolve(name, &full);
  if (device == nullptr || !device->Exists(full)) return false;
  FileEntryInfo info;
  return device->GetInfo(full, info) && info.kind == kFileEntryDirectory;
}

int64_t oFileSystem::GetFileSize(const oStringA& name) {
  FileEntryInfo info;
  if (!GetInfo(name, info)) return -1;
  return static_cast<int64_t>(info.size);
}

bool oFileSystem::CreateDirectory(const oStringA& name) {
  oStringA full;
  oFileDevice* device = Resolve(name, &full);
  return device != nullptr && device->CreateDirectory(full);
}

bool oFileSystem::CreateDirectoryCString(const char* name) { return CreateDirectory(oStringA(name)); }

bool oFileSystem::CreateDirectoryTree(const oStringA& name) {
  oStringA full;
  if (name.IsEmpty() || Resolve(name, &full) == nullptr) return false;
  return FsCreateTreeFull(full);
}

bool oFileSystem::DeleteFile(const oStringA& name) {
  oStringA full;
  oFileDevice* device = Resolve(name, &full);
  return device != nullptr && device->Delete(full);
}

bool oFileSystem::DeleteFileCString(const char* name) { return DeleteFile(oStringA(name)); }

bool oFileSystem::DeleteTree(const oStringA& directory) {
  oStringA full;
  oFileDevice* device = Resolve(directory, &full);
  if (device == nullptr) return false;
  {
    oDirectoryIterator it(full, oStringA("*.*"), true);
    for (; it.IsValid(); it.Next()) {
      const oStringA name = it.GetName();
      if (FsIsDotEntry(name)) continue;
      // Another device's files are not this tree's to delete.
      if (it.IsMountPoint()) continue;
      const oStringA entry = FsJoin(full, name);
      if (Resolve(entry, nullptr) != device) continue;
      const bool ok = it.IsDirectory() ? DeleteTree(entry) : DeleteFile(entry);
      if (!ok) return false;
    }
  }
  return DeleteFile(full);
}

bool oFileSystem::MoveFile(const oStringA& from, const oStringA& to) {
  oStringA fromFull;
  oStringA toFull;
  oFileDevice* fromDevice = Resolve(from, &fromFull);
  oFileDevice* toDevice = Resolve(to, &toFull);
  if (fromDevice == nullptr || toDevice == nullptr) return false;
  if (fromDevice == toDevice) return fromDevice->Rename(fromFull, toFull);
  return fromDevice->MoveTo(fromFull, toDevice, toFull);
}

bool oFileSystem::CopyFile(const oStringA& from, const oStringA& to) {
  oStringA fromFull;
  oStringA toFull;
  oFileDevice* fromDevice = Resolve(from, &fromFull);
  oFileDevice* toDevice = Resolve(to, &toFull);
  if (fromDevice == nullptr || toDevice == nullptr) return false;
  if (fromDevice == toDevice) return fromDevice->Copy(fromFull, toFull);
  return fromDevice->CopyTo(fromFull, toDevice, toFull);
}

// --- Temporary files ----------------------------------------------------------

bool oFileSystem::IsTempName(const oStringA& name) {
  const int32_t at = name.FindLastCString(".tmp", kStringToEnd);
  if (at < 0) return false;
  for (int32_t i = at + 4; i < name.Length(); ++i) {
    const char c = name[static_cast<uint32_t>(i)];
    if (c < '0' || c > '9') return false;
  }
  return true;
}

oStringA oFileSystem::FinalNameOf(const oStringA& tempName) {
  if (!IsTempName(tempName)) return tempName;
  const int32_t at = tempName.FindLastCString(".tmp", kStringToEnd);
  return oStringA::FromCharsMax(tempName.Text(), static_cast<uint32_t>(at));
}

oStringA oFileSystem::MakeTempName(const oStringA& name, bool unique) {
  if (IsTempName(name)) return name;
  if (!unique) return name.PlusCString(".tmp");
  oStringA candidate;
  for (int attempt = 0; attempt < 1000; ++attempt) {
    oCriticalSection& lock = FsTempLock();
    lock.Lock();
    const uint32_t number = RandomUInt32();
    lock.Unlock();
    candidate = name.PlusCString(".tmp");
    candidate.AppendUInt(number);
    if (!Exists(candidate)) break;
  }
  return candidate;
}

void oFileSystem::RegisterTempFile(const oStringA& tempName, const oFile* writer) {
  FsTempEntry* entry = new FsTempEntry;
  entry->name = tempName;
  entry->writer = writer;
  oScopedLock<oCriticalSection> guard(FsTempLock());
  FsTempList().PushBack(entry);
}

void oFileSystem::ReleaseTempFile(const oFile* writer) {
  if (writer == nullptr) return;
  oScopedLock<oCriticalSection> guard(FsTempLock());
  oList<FsTempEntry>& list = FsTempList();
  for (FsTempEntry* entry = list.First(); entry != nullptr; entry = list.Next(entry)) {
    if (entry->writer == writer) entry->writer = nullptr;
  }
}

bool oFileSystem::CommitTempFiles() {
  // Take every entry whose file is no longer being written off the list,
  // keeping their order; the files are moved outside the lock so that other
  // threads can register and release meanwhile.
  oList<FsTempEntry> ready;
  {
    oScopedLock<oCriticalSection> guard(FsTempLock());
    oList<FsTempEntry>& list = FsTempList();
    for (FsTempEntry* entry = list.First(); entry != nullptr;) {
      FsTempEntry* next = list.Next(entry);
      if (entry->writer == nullptr) {
        oList<FsTempEntry>::Remove(entry);
        ready.PushBack(entry);
      }
      entry = next;
    }
  }

  bool ok = true;
  while (FsTempEntry* entry = ready.First()) {
    const oStringA finalName = FinalNameOf(entry->name);
    if (!FsReplaceFile(entry->name, finalName)) ok = false;
    oList<FsTempEntry>::Remove(entry);
    delete entry;
  }
  return ok;
}

uint32_t oFileSystem::PendingTempFileCount() {
  oCriticalSection& lock = FsTempLock();
  lock.Lock();
  const uint32_t n = FsTempList().Count();
  lock.Unlock();
  return n;
}

// --- Listing ----------------------------------------------------------------

oFileFindState* oFileSystem::FindFirst(const oStringA& directory) {
  oStringA full;
  oFileDevice* device = Resolve(directory, &full);
  if (device == nullptr) return nullptr;
  oDeviceFindState* deviceState = device->FindFirst(full);
  if (deviceState == nullptr) return nullptr;
  oFileFindState* state = new oFileFindState;
  state->directory = full;
  state->device = device;
  state->deviceState = deviceState;
  state->name = deviceState->name;
  state->kind = deviceState->kind;
  if (IsMountPoint(FsJoin(full, state->name))) {
    if (FindNext(state) != 0) {
      FindClose(state);
      return nullptr;
    }
  }
  return state;
}

int32_t oFileSystem::FindNext(oFileFindState* state) {
  if (state == nullptr) return 2;
  state->isMountPoint = false;
  if (state->deviceState != nullptr) {
    for (;;) {
      const int32_t r = state->device->FindNext(state->deviceState);
      if (r == 0) {
        state->name = state->deviceState->name;
        state->kind = state->deviceState->kind;
        // A mount point that also exists on this device is reported once,
        // with the mounts.
        if (IsMountPoint(FsJoin(state->directory, state->name))) continue;
        return 0;
      }
      state->device->FindClose(state->deviceState);
      state->deviceState = nullptr;
      if (r != 1) return 2;
      break;
    }
  }
  FsInstance* fs = gFsInstance;
  if (fs == nullptr) return 1;
  int32_t result = 1;
  uint32_t seen = 0;
  fs->lock.LockShared();
  for (oTreeLink* link = fs->mounts.Begin(); link != fs->mounts.End(); link = fs->mounts.Next(link)) {
    const oStringA& mountName = oStringAMap<oFileDevice*>::AsNode(link)->key;
    oStringA parent;
    GetDirectoryPart(parent, mountName);
    if (!FsTextEqualsNoCase(parent, state->directory)) continue;
    oStringA leaf;
    GetFileName(leaf, mountName);
    if (leaf.IsEmpty()) continue;
    if (seen++ < state->mountsReported) continue;
    ++state->mountsReported;
    state->name = leaf;
    state->kind = kFileEntryDirectory;
    state->isMountPoint = true;
    result = 0;
    break;
  }
  fs->lock.UnlockShared();
  if (result != 0) state->name = oStringA();
  return result;
}

void oFileSystem::FindClose(oFileFindState* state) {
  if (state == nullptr) return;
  if (state->deviceState != nullptr) state->device->FindClose(state->deviceState);
  delete state;
}

// --- Observers ----------------------------------------------------------------

bool oFileSystem::AddObserver(oFileObserver* observer) {
  FsObserverList* list = gFsObservers;
  if (list == nullptr || observer == nullptr) return false;
  list->lock.LockExclusive();
  list->observers.Append(observer);
  list->lock.UnlockExclusive();
  return true;
}

void oFileSystem::RemoveObserver(oFileObserver* observer) {
  FsObserverList* list = gFsObservers;
  if (list == nullptr) return;
  list->lock.LockExclusive();
  for (uint32_t i = 0; i < list->observers.Count(); ++i) {
    if (list->observers[i] == observer) {
      list->observers.EraseAt(i);
      break;
    }
  }
  list->lock.UnlockExclusive();
}

namespace {

template <typename Call>
void FsNotify(Call call) {
  FsObserverList* list = gFsObservers;
  if (list == nullptr) return;
  list->lock.LockShared();
  for (uint32_t i = 0; i < list->observers.Count(); ++i) call(list->observers[i]);
  list->lock.UnlockShared();
}

}  // namespace

void oFileSystem::NotifyOpenFailed(oFile* file) {
  FsNotify([&](oFileObserver* o) { o->OnOpenFailed(file); });
}
void oFileSystem::NotifyOpened(oFile* file) {
  FsNotify([&](oFileObserver* o) { o->OnOpened(file); });
}
void oFileSystem::NotifyClosed(oFile* file) {
  FsNotify([&](oFileObserver* o) { o->OnClosed(file); });
}
void oFileSystem::NotifyRead(oFile* file, const void* buffer, int64_t count) {
  FsNotify([&](oFileObserver* o) { o->OnRead(file, buffer, count); });
}
void oFileSystem::NotifyExistsQuery(const oStringA& name, bool result) {
  FsNotify([&](oFileObserver* o) { o->OnExistsQuery(name, result); });
}

// --- oDirectoryIterator -------------------------------------------------------------

oDirectoryIterator::oDirectoryIterator(const oStringA& directory, const oStringA& pattern, bool fold)
    : pattern_(pattern) {
  if (fold) pattern_.ReplaceAll("*.*", "*");
  oStringA full;
  oFileDevice* device = oFileSystem::Resolve(directory, &full);
  directory_ = full;
  if (device == nullptr) return;
  FileEntryInfo info;
  if (!device->GetInfo(full, info) || info.kind != kFileEntryDirectory) return;
  state_ = oFileSystem::FindFirst(full);
  if (state_ == nullptr) return;
  done_ = false;
  SkipToMatch();
}

oDirectoryIterator::~oDirectoryIterator() { Finish(); }

void oDirectoryIterator::Finish() {
  if (state_ != nullptr) oFileSystem::FindClose(state_);
  state_ = nullptr;
  done_ = true;
}

void oDirectoryIterator::SkipToMatch() {
  while (state_ != nullptr && !WildcardMatch(pattern_.Text(), state_->name.Text())) {
    if (oFileSystem::FindNext(state_) != 0) Finish();
  }
}

void oDirectoryIterator::Next() {
  if (!IsValid()) return;
  if (oFileSystem::FindNext(state_) != 0) {
    Finish();
    return;
  }
  SkipToMatch();
}

oStringA oDirectoryIterator::GetName() const { return IsValid() ? state_->name : oStringA(); }
bool oDirectoryIterator::IsDirectory() const { return IsValid() && state_->kind == kFileEntryDirectory; }
bool oDirectoryIterator::IsMountPoint() const { return IsValid() && state_->isMountPoint; }

// --- DirectoryWalker ------------------------------------------------------------

DirectoryWalker::DirectoryWalker(const oStringA& start, const oStringA& pattern, int32_t depthLimit)
    : start_(start), pattern_(pattern), depthLimit_(depthLimit) {}

bool DirectoryWalker::Walk(const oStringA& directory, int32_t depth) {
  oDirectoryIterator it(directory, oStringA("*"), false);
  for (; it.IsValid(); it.Next()) {
    const oStringA name = it.GetName();
    if (FsIsDotEntry(name)) continue;
    const oStringA full = FsJoin(it.GetDirectory(), name);
    if (WildcardMatchString(pattern_, name.Text()) && !Visit(full)) return false;
    if (it.IsDirectory() && depth < depthLimit_ && !Walk(full, depth + 1)) return false;
  }
  return true;
}
