/*
 * Turns engine names into platform paths and runs the file operations on them through the native
 * layer. Operations that take a name first call GetPlatformPath, which strips the mount name and
 * has MapPlatformPathNoCase find the spelling on disk; operations that take an open handle go
 * straight to its descriptor. The platform root stays empty until OnMount, so name lookups fail
 * before the device is mounted. Submitted requests pass to a worker that lives as long as the
 * device. The named-folder functions at the end find a user folder, from an installed lookup or
 * the environment, and mount a device on it.
 */
#include "src/core/file/native_device.h"

#include <errno.h>
#include <fcntl.h>

#include <atomic>
#include <cstring>

#include "src/core/file/file_io_worker.h"
#include "src/core/file/path.h"
#include "src/core/platform/native_file.h"

namespace {

// Handles are descriptors + 1, so that 0 stays "none".
int NativeDeviceFd(oFileHandle handle) { return handle == 0 ? -1 : static_cast<int>(handle - 1); }

char NativeDeviceFold(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The first name ends at its 0, the second is a slice of a longer path and ends at bLength. Both
// must end together: "Data" equals the 4-character slice "DATA", while "Data2" and "Dat" do not.
bool NativeDeviceNamesEqualNoCase(const char* a, const char* b, uint32_t bLength) {
  uint32_t i = 0;
  for (; i < bLength; ++i) {
    // The test for 0 comes first, so a short entry name is never read past its end.
    if (a[i] == 0 || NativeDeviceFold(a[i]) != NativeDeviceFold(b[i])) return false;
  }
  return a[i] == 0;
}

// Adds the separator only when the directory lacks one, so "/" and "/srv/" do not end up with
// "//". An empty directory becomes "/" and the result is an absolute path.
oStringA NativeDeviceJoin(const oStringA& directory, const char* name, uint32_t length) {
  oStringA joined = directory;
  if (joined.IsEmpty() || joined[static_cast<uint32_t>(joined.Length() - 1)] != '/') joined.AppendChar('/');
  joined.AppendChars(name, length);
  return joined;
}

// Finds an entry of the directory whose name equals the component without
// regard to case; empty when there is none.
oStringA NativeDeviceFindNoCase(const oStringA& directory, const char* component, uint32_t length) {
  NativeDirectory* dir = NativeDirectoryOpen(directory.IsEmpty() ? "/" : directory.Text());
  if (dir == nullptr) return oStringA();
  oStringA found;
  const char* entry = nullptr;
  bool isDirectory = false;
  while (NativeDirectoryRead(dir, &entry, &isDirectory) == 0) {
    if (NativeDeviceNamesEqualNoCase(entry, component, length)) {
      // The first match wins. When a folder holds both "Data" and "DATA" and neither is the exact
      // spelling asked for, the order in which the directory lists them decides.
      found = entry;
      break;
    }
  }
  NativeDirectoryClose(dir);
  return found;
}

// Fills every time twice, as the raw value and as calendar fields, and reports size 0 for
// directories. The path is used only for its last component, which decides the hidden attribute.
void NativeDeviceFillInfo(const NativeFileStat& st, const char* platformPath, FileEntryInfo& info) {
  info.creationTime = st.creationTime;
  info.creation = FileTimeToCalendar(st.creationTime);
  info.lastWriteTime = st.lastWriteTime;
  info.lastWrite = FileTimeToCalendar(st.lastWriteTime);
  info.lastAccessTime = st.lastAccessTime;
  info.lastAccess = FileTimeToCalendar(st.lastAccessTime);
  info.size = st.isDirectory ? 0 : st.size;
  info.kind = st.isDirectory ? kFileEntryDirectory : kFileEntryFile;
  uint32_t attributes = 0;
  if (!st.writable) attributes |= kFileAttributeReadOnly;
  const char* slash = std::strrchr(platformPath, '/');
  const char* last = slash != nullptr ? slash + 1 : platformPath;
  // A leading dot marks a hidden entry, as is the custom on this platform. "." and ".." are folder
  // references, not names, and do not count.
  if (last[0] == '.' && std::strcmp(last, ".") != 0 && std::strcmp(last, "..") != 0) {
    attributes |= kFileAttributeHidden;
  }
  // The normal attribute stands alone: it is set only when no other bit is, and SetAttributes
  // reads it the same way.
  info.attributes = attributes != 0 ? attributes : kFileAttributeNormal;
  info.zero = 0;
  info.valid = true;
}

struct NativeDeviceFindState : oDeviceFindState {
  NativeDirectory* directory = nullptr;
};

// Passes the directory reader's result through: on 0 the state holds the new entry, on anything
// else name and kind keep their previous values. FindFirst and FindNext both depend on this.
int32_t NativeDeviceReadEntry(NativeDeviceFindState* state) {
  const char* name = nullptr;
  bool isDirectory = false;
  const int32_t r = NativeDirectoryRead(state->directory, &name, &isDirectory);
  if (r == 0) {
    state->name = name;
    state->kind = isDirectory ? kFileEntryDirectory : kFileEntryFile;
  }
  return r;
}

// A variable counts only when it holds an absolute path; unset, empty or relative values fall back
// to a folder below HOME, which must itself be absolute. Without either the answer is false and
// path is not written.
bool DefaultKnownFolderLookup(KnownFolder folder, oStringA& path) {
  const char* home = NativeGetEnvironment("HOME");
  const bool haveHome = home != nullptr && home[0] == '/';
  auto fromEnvironment = [&](const char* variable, const char* fallback) {
    const char* value = NativeGetEnvironment(variable);
    if (value != nullptr && value[0] == '/') {
      path = value;
      return true;
    }
    if (!haveHome) return false;
    path = home;
    path.AppendCString(fallback);
    return true;
  };
  switch (folder) {
    case KnownFolder::kLocalAppData:
      return fromEnvironment("XDG_DATA_HOME", "/.local/share");
    case KnownFolder::kRoamingAppData:
      return fromEnvironment("XDG_CONFIG_HOME", "/.config");
    case KnownFolder::kPictures:
      return fromEnvironment("XDG_PICTURES_DIR", "/Pictures");
    case KnownFolder::kSavedGames:
      // With XDG_DATA_HOME unset and HOME=/home/u this gives "/home/u/.local/share/Saved Games".
      if (!fromEnvironment("XDG_DATA_HOME", "/.local/share")) return false;
      path.AppendCString("/Saved Games");
      return true;
  }
  return false;
}

// Null selects DefaultKnownFolderLookup. Atomic, so a lookup can be installed while another thread
// resolves a folder; GetKnownFolderPath loads it once and uses that one value throughout.
std::atomic<KnownFolderLookup> gKnownFolderLookup{nullptr};

}  // namespace

// For root "/srv/" and rest "\data\Maps\x.bin", with only "/srv/Data/maps" on disk, the walk finds
// "Data", then "maps", and keeps "x.bin" as given: "/srv/Data/maps/x.bin". A result is therefore
// no proof that the path exists, which lets callers create new files in folders spelled
// differently.
oStringA MapPlatformPathNoCase(const oStringA& platformRoot, const char* rest) {
  oStringA relative(rest);
  relative.ReplaceChar('\\', '/', 0, kStringToEnd);
  uint32_t skip = 0;
  while (skip < static_cast<uint32_t>(relative.Length()) && relative[skip] == '/') ++skip;
  const char* text = relative.Text() + skip;

  oStringA exact = platformRoot;
  if (*text == 0) return exact;
  // The whole path is tried first, so a correctly spelled name costs one existence check and no
  // directory scan.
  exact = NativeDeviceJoin(platformRoot, text, static_cast<uint32_t>(std::strlen(text)));
  if (NativePathExists(exact.Text())) return exact;

  oStringA current = platformRoot;
  // Once a component has no match nothing below it can exist, so the remaining components are
  // joined without touching the disk.
  bool missing = false;
  const char* p = text;
  while (*p != 0) {
    const char* start = p;
    while (*p != 0 && *p != '/') ++p;
    const uint32_t n = static_cast<uint32_t>(p - start);
    while (*p == '/') ++p;
    if (n == 0) continue;
    if (!missing) {
      oStringA candidate = NativeDeviceJoin(current, start, n);
      // The exact spelling is preferred at each level; the directory is scanned only when it is
      // absent.
      if (NativePathExists(candidate.Text())) {
        current = candidate;
        continue;
      }
      const oStringA match = NativeDeviceFindNoCase(current, start, n);
      if (!match.IsEmpty()) {
        current = NativeDeviceJoin(current, match.Text(), static_cast<uint32_t>(match.Length()));
        continue;
      }
      missing = true;
    }
    current = NativeDeviceJoin(current, start, n);
  }
  return current;
}

// The worker is created last in the list, after the members it could reach through this. Flag 0
// sets flagSet_, any other value clears it. platformRoot_ is left empty here and is prepared by
// OnMount.
oNativeFileDevice::oNativeFileDevice(const oStringA& rootName, const oStringA& platformRoot, int32_t firstMode,
                                     int32_t secondMode, int32_t firstWord, int32_t ignoredWord, int32_t secondWord,
                                     int32_t flag, int32_t jobThread)
    : oFileDevice(rootName),
      givenRoot_(platformRoot),
      firstMode_(firstMode),
      secondMode_(secondMode),
      firstWord_(firstWord),
      secondWord_(secondWord),
      flagSet_(flag == 0),
      jobThread_(jobThread),
      worker_(new oFileIoWorker(this, jobThread, rootName_.Text())) {
  (void)ignoredWord;
}

oNativeFileDevice::~oNativeFileDevice() { delete worker_; }

bool oNativeFileDevice::Submit(oFileRequest* request) { return worker_->Submit(request); }

void oNativeFileDevice::BeginStop() { worker_->BeginStop(); }

oEvent* oNativeFileDevice::GetIoEvent() { return worker_->GetIoEvent(); }

// Gives the root its working form, with "/" separators and one at the end, then tells the worker.
// A later GetPlatformPath can append to the root without looking at its ending.
bool oNativeFileDevice::OnMount() {
  oStringA root = givenRoot_;
  root.ReplaceChar('\\', '/', 0, kStringToEnd);
  if (root.IsEmpty() || root[static_cast<uint32_t>(root.Length() - 1)] != '/') root.AppendChar('/');
  platformRoot_ = root;
  worker_->OnMount(secondMode_);
  return true;
}

// Answers false for an unmounted device, an empty name or a name outside this mount, and leaves
// out unwritten. A relative name is made absolute first, because the comparison with the mount
// name needs the full form.
bool oNativeFileDevice::GetPlatformPath(oStringA& out, const oStringA& name) {
  if (platformRoot_.IsEmpty() || name.IsEmpty()) return false;
  oStringA full = name;
  if (!IsAbsolutePath(full)) GetFullPath(full, name);
  const uint32_t rootLength = static_cast<uint32_t>(rootName_.Length());
  const uint32_t k = CommonPathPrefixLength(full.Text(), rootName_.Text());
  uint32_t restStart;
  if (k >= rootLength) {
    // When the common prefix stops just before the mount name's closing separator and the name
    // also has a separator there, the name still belongs to this mount. The rest then starts with
    // that separator, which MapPlatformPathNoCase skips.
    restStart = rootLength;
  } else if (rootLength > 0 && k + 1 == rootLength && IsPathSeparator(rootName_[rootLength - 1]) &&
             IsPathSeparator(full[k])) {
    restStart = k;
  } else {
    return false;
  }
  // Keeps the pointer below inside the text when the name is shorter than the mount name.
  if (restStart > static_cast<uint32_t>(full.Length())) restStart = static_cast<uint32_t>(full.Length());
  out = MapPlatformPathNoCase(platformRoot_, full.Text() + restStart);
  return true;
}

// Returns 0 on failure and then leaves baseOffset and device unwritten. With neither read nor
// write asked for, the file is opened for reading.
oFileHandle oNativeFileDevice::Open(const oStringA& name, uint32_t& flags, uint64_t& baseOffset, oFile* owner,
                                    oFileDevice*& device) {
  (void)owner;
  oStringA path;
  if (!GetPlatformPath(path, name)) return 0;
  const bool write = (flags & kFileWrite) != 0;
  const bool read = (flags & kFileRead) != 0 || !write;
  int32_t creation = kNativeOpenExisting;
  if (write) {
    // Creating new outranks truncating when both flags are set. Writing with neither flag opens an
    // existing file or creates it, keeping its contents. Without the write flag the file must
    // exist.
    if ((flags & kFileCreateNew) != 0) {
      creation = kNativeCreateNew;
    } else if ((flags & kFileTruncate) != 0) {
      creation = kNativeCreateAlways;
    } else {
      creation = kNativeOpenAlways;
    }
  }
  // The page-cache bypass is asked for on read-only opens alone, so writes need not meet its
  // alignment rules.
  const bool direct = (flags & kFileUnbuffered) != 0 && !write;
  const int fd = NativeFileOpen(path.Text(), read, write, creation, direct);
  if (fd < 0) return 0;
  baseOffset = 0;
  device = this;
  return static_cast<oFileHandle>(fd) + 1;
}

bool oNativeFileDevice::Close(oFileHandle handle) { return NativeFileClose(NativeDeviceFd(handle)); }

int64_t oNativeFileDevice::ReadAt(oFileHandle handle, uint32_t flags, uint64_t position, uint64_t count, void* buffer) {
  const int fd = NativeDeviceFd(handle);
  const int64_t got = NativeFileReadAt(fd, position, buffer, count);
  if (got < 0 && (flags & kFileUnbuffered) != 0 && errno == EINVAL) {
    // The page-cache bypass refuses unaligned buffers, offsets and lengths:
    // read through the cache instead.
    const int status = fcntl(fd, F_GETFL);
    // Clearing O_DIRECT changes the open file itself, so later reads through this handle use the
    // cache too and do not come back here. If the flag cannot be cleared, the first error is
    // returned.
    if (status >= 0 && (status & O_DIRECT) != 0 && fcntl(fd, F_SETFL, status & ~O_DIRECT) == 0) {
      return NativeFileReadAt(fd, position, buffer, count);
    }
  }
  return got;
}

int64_t oNativeFileDevice::WriteAt(oFileHandle handle, uint32_t flags, uint64_t position, uint64_t count,
                                   const void* buffer) {
  (void)flags;
  return NativeFileWriteAt(NativeDeviceFd(handle), position, buffer, count);
}

static_assert(static_cast<int32_t>(kFileSeekBegin) == kNativeSeekBegin &&
                  static_cast<int32_t>(kFileSeekCurrent) == kNativeSeekCurrent &&
                  static_cast<int32_t>(kFileSeekEnd) == kNativeSeekEnd,
              "seek origins pass to the platform unchanged");

int64_t oNativeFileDevice::Seek(oFileHandle handle, int64_t offset, int32_t origin) {
  return NativeFileSeek(NativeDeviceFd(handle), offset, origin);
}

bool oNativeFileDevice::Flush(oFileHandle handle) { return NativeFileSync(NativeDeviceFd(handle)); }

bool oNativeFileDevice::SetSize(oFileHandle handle, uint64_t size) {
  return NativeFileSetSize(NativeDeviceFd(handle), size);
}

// An open handle is asked directly and the name is then ignored; handle 0 selects the lookup by
// name. Failure of the lookup gives -1.
int64_t oNativeFileDevice::GetSize(oFileHandle handle, const oStringA& name) {
  if (handle != 0) return NativeFileGetSize(NativeDeviceFd(handle));
  oStringA path;
  NativeFileStat st;
  if (!GetPlatformPath(path, name) || !NativePathStat(path.Text(), &st, true)) return -1;
  return static_cast<int64_t>(st.size);
}

bool oNativeFileDevice::GetInfo(const oStringA& name, FileEntryInfo& info) {
  oStringA path;
  NativeFileStat st;
  if (!GetPlatformPath(path, name) || !NativePathStat(path.Text(), &st, true)) return false;
  NativeDeviceFillInfo(st, path.Text(), info);
  return true;
}

bool oNativeFileDevice::SetAttributes(const oStringA& name, const FileEntryInfo& info) {
  oStringA path;
  if (!GetPlatformPath(path, name) || !NativePathExists(path.Text())) return false;
  // Only the read-only bit has a counterpart here (the write permission);
  // the other settable bits are accepted without effect.
  const bool readOnly =
      (info.attributes & kFileAttributeNormal) == 0 && (info.attributes & kFileAttributeReadOnly) != 0;
  return NativeSetWritable(path.Text(), !readOnly);
}

bool oNativeFileDevice::Exists(const oStringA& name) {
  oStringA path;
  return GetPlatformPath(path, name) && NativePathExists(path.Text());
}

bool oNativeFileDevice::CreateDirectory(const oStringA& name) {
  oStringA path;
  return GetPlatformPath(path, name) && NativeMakeDirectory(path.Text());
}

bool oNativeFileDevice::Delete(const oStringA& name) {
  oStringA path;
  if (!GetPlatformPath(path, name)) return false;
  NativeFileStat st;
  // A path that is already gone counts as deleted, so deleting the same name twice answers true
  // both times.
  if (!NativePathStat(path.Text(), &st, false)) return !NativePathExists(path.Text());
  return st.isDirectory ? NativeRemoveDirectory(path.Text()) : NativeRemoveFile(path.Text());
}

bool oNativeFileDevice::Rename(const oStringA& from, const oStringA& to) {
  oStringA fromPath;
  oStringA toPath;
  return GetPlatformPath(fromPath, from) && GetPlatformPath(toPath, to) &&
         NativeRenameNoReplace(fromPath.Text(), toPath.Text());
}

bool oNativeFileDevice::Replace(const oStringA& from, const oStringA& to) {
  oStringA fromPath;
  oStringA toPath;
  if (!GetPlatformPath(fromPath, from) || !GetPlatformPath(toPath, to)) return false;
  // The new contents reach the disk before they take the final name; a
  // failure leaves the final file as it was.
  if (!NativeSyncPath(fromPath.Text())) return false;
  if (!NativeRenameReplace(fromPath.Text(), toPath.Text())) return false;
  // Syncing the folder makes the rename itself last. Its result is not used, because the new file
  // already has its final name by now.
  NativeSyncDirectoryOf(toPath.Text());
  return true;
}

bool oNativeFileDevice::Copy(const oStringA& from, const oStringA& to) {
  oStringA fromPath;
  oStringA toPath;
  return GetPlatformPath(fromPath, from) && GetPlatformPath(toPath, to) &&
         NativeCopyFileNoReplace(fromPath.Text(), toPath.Text());
}

int64_t oNativeFileDevice::GetFreeSpace(const oStringA& name) {
  oStringA path;
  uint64_t freeBytes = 0;
  if (!GetPlatformPath(path, name)) return -1;
  // The name may not exist yet, for instance a file about to be written; the device's root folder
  // is asked instead.
  if (!NativeDiskSpace(path.Text(), &freeBytes, nullptr) &&
      !NativeDiskSpace(platformRoot_.Text(), &freeBytes, nullptr)) {
    return -1;
  }
  return static_cast<int64_t>(freeBytes);
}

int64_t oNativeFileDevice::GetUsedSpace(const oStringA& name) {
  oStringA path;
  uint64_t freeBytes = 0;
  uint64_t total = 0;
  if (!GetPlatformPath(path, name)) return -1;
  if (!NativeDiskSpace(path.Text(), &freeBytes, &total) && !NativeDiskSpace(platformRoot_.Text(), &freeBytes, &total)) {
    return -1;
  }
  // Used space is the difference: a total of 100 units with 40 free gives 60.
  return static_cast<int64_t>(total - freeBytes);
}

// A returned state already holds the first entry, so callers read it before calling FindNext, and
// release it with FindClose. Null covers a folder that cannot be opened as well as one that yields
// no entry.
oDeviceFindState* oNativeFileDevice::FindFirst(const oStringA& directory) {
  oStringA path;
  if (!GetPlatformPath(path, directory)) return nullptr;
  NativeDirectory* dir = NativeDirectoryOpen(path.Text());
  if (dir == nullptr) return nullptr;
  NativeDeviceFindState* state = new NativeDeviceFindState;
  state->directory = dir;
  if (NativeDeviceReadEntry(state) != 0) {
    FindClose(state);
    return nullptr;
  }
  return state;
}

int32_t oNativeFileDevice::FindNext(oDeviceFindState* state) {
  if (state == nullptr) return 2;
  return NativeDeviceReadEntry(static_cast<NativeDeviceFindState*>(state));
}

// The state is deleted as the type FindFirst allocated, after its directory is closed, since the
// state holds the only pointer to it.
void oNativeFileDevice::FindClose(oDeviceFindState* state) {
  if (state == nullptr) return;
  NativeDeviceFindState* native = static_cast<NativeDeviceFindState*>(state);
  NativeDirectoryClose(native->directory);
  delete native;
}

// --- Named folders ----------------------------------------------------------

void SetKnownFolderLookup(KnownFolderLookup lookup) { gKnownFolderLookup.store(lookup); }

// Works on a local string, so out keeps its old value on failure. An empty answer from a lookup
// counts as a failure.
bool GetKnownFolderPath(oStringA& out, KnownFolder folder) {
  KnownFolderLookup lookup = gKnownFolderLookup.load();
  oStringA path;
  const bool ok = lookup != nullptr ? lookup(folder, path) : DefaultKnownFolderLookup(folder, path);
  if (!ok || path.IsEmpty()) return false;
  if (path[static_cast<uint32_t>(path.Length() - 1)] != '/') path.AppendChar('/');
  out = path;
  return true;
}

bool GetAppDataFolder(oStringA& out, bool local) {
  return GetKnownFolderPath(out, local ? KnownFolder::kLocalAppData : KnownFolder::kRoamingAppData);
}

bool GetPicturesFolder(oStringA& out) { return GetKnownFolderPath(out, KnownFolder::kPictures); }

bool GetSavedGamesFolder(oStringA& out) { return GetKnownFolderPath(out, KnownFolder::kSavedGames); }

bool MountNamedFolder(const oStringA& mountName, KnownFolder folder, const oStringA& subFolder) {
  oStringA platform;
  if (!GetKnownFolderPath(platform, folder)) return false;
  oStringA sub = subFolder;
  sub.ReplaceChar('\\', '/', 0, kStringToEnd);
  uint32_t skip = 0;
  while (skip < static_cast<uint32_t>(sub.Length()) && sub[skip] == '/') ++skip;
  // The folder path already ends in "/", so leading separators of the subfolder are dropped:
  // "/home/u/.config/" and "\Game\Cfg" give "/home/u/.config/Game/Cfg", closed with "/" below.
  platform.AppendCString(sub.Text() + skip);
  if (platform[static_cast<uint32_t>(platform.Length() - 1)] != '/') platform.AppendChar('/');

  // The folder as the file system names it (under the platform's root).
  oStringA folderName;
  NormalisePath(folderName, platform);
  // The folder is made before any mount changes, so a failure here leaves an existing mount of
  // that name in place.
  if (folderName.IsEmpty() || !oFileSystem::CreateDirectoryTree(folderName)) return false;

  oStringA name;
  NormaliseRelativePath(name, mountName);
  if (name.IsEmpty()) return false;
  oFileDevice* existing = oFileSystem::FindMount(name);
  if (existing != nullptr && !oFileSystem::RemoveMount(existing)) return false;
  // The second mode word 0 makes QueryStatus answer false, the flag 0 makes QueryFlagged answer a
  // pointer, and the last argument puts its I/O on job thread 1.
  oNativeFileDevice* device = new oNativeFileDevice(name, platform, 0, 0, 1, 0, 0, 0, 1);
  if (!oFileSystem::AddMount(device)) {
    // The device still belongs to this function when it was not added.
    delete device;
    return false;
  }
  return true;
}
