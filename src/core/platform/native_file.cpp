/*
 * Wraps Linux file calls in small functions that report failure through their result, while failed
 * system calls leave the reason in errno for NativeLastError. NativeFileOpen is the general way
 * in, and the copy and NativeSyncPath calls go through it, so its refusal of directories holds for
 * them too. Positioned reads and writes leave the descriptor's own offset alone; NativeFileSeek
 * moves it. There is no other shared state, so read errno before a later call on the same thread
 * replaces it. Descriptors and NativeDirectory handles belong to the caller until the matching
 * close.
 */
#include "src/core/platform/native_file.h"

#include <dirent.h>
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace {

// Seconds from 1601-01-01 to 1970-01-01 (both UTC).
constexpr int64_t kNativeFileEpochOffset = 11644473600;

// Shifts to the 1601 epoch and scales to 100 ns units: 0 s and 250 ns give 116444736000000002, the
// last 50 ns being dropped. A time before 1601 is negative here and becomes 0, as the unsigned
// cast would turn it into a huge future time.
uint64_t NativeFileTimeOf(int64_t seconds, int64_t nanoseconds) {
  const int64_t units = (seconds + kNativeFileEpochOffset) * 10000000 + nanoseconds / 100;
  return units < 0 ? 0 : static_cast<uint64_t>(units);
}

int NativeOpenFlags(bool read, bool write, int32_t creation) {
  // Close-on-exec keeps the descriptor out of any program this process starts.
  int flags = O_CLOEXEC;
  if (read && write) {
    flags |= O_RDWR;
  } else if (write) {
    flags |= O_WRONLY;
  } else {
    flags |= O_RDONLY;
  }
  switch (creation) {
    case kNativeOpenAlways:
      flags |= O_CREAT;
      break;
    case kNativeCreateAlways:
      flags |= O_CREAT | O_TRUNC;
      break;
    // O_EXCL makes the system test for the name and create the file in one step, so two creators
    // cannot both succeed.
    case kNativeCreateNew:
      flags |= O_CREAT | O_EXCL;
      break;
    default:
      break;
  }
  return flags;
}

// The directory part of a platform path ("." when it has none).
void NativeParentOf(const char* path, char* out, size_t size) {
  // "a/b.txt" gives "a" and "b.txt" gives ".". For "/b" the slash is at index 0, so one character
  // is kept and the result is "/" rather than an empty string.
  const char* slash = strrchr(path, '/');
  if (slash == nullptr) {
    snprintf(out, size, ".");
    return;
  }
  size_t n = static_cast<size_t>(slash - path);
  if (n == 0) n = 1;  // the root
  if (n >= size) n = size - 1;
  memcpy(out, path, n);
  out[n] = 0;
}

}  // namespace

// An open listing. The stream owns the descriptor; fd is kept beside it only for lookups relative
// to the directory and must not be closed separately.
struct NativeDirectory {
  DIR* dir;
  int fd;
};

int NativeFileOpen(const char* path, bool read, bool write, int32_t creation, bool direct) {
  if (path == nullptr || *path == 0) {
    errno = ENOENT;
    return -1;
  }
  const int flags = NativeOpenFlags(read, write, creation);
  int fd = -1;
  // Only EINVAL leads on to the cached open below. Any other error, such as a missing file, is
  // returned as it stands.
  if (direct) {
    do {
      fd = open(path, flags | O_DIRECT, 0666);
    } while (fd < 0 && errno == EINTR);
    // Some file systems (tmpfs among them) refuse uncached access.
    if (fd >= 0 || errno != EINVAL) return fd;
  }
  do {
    fd = open(path, flags, 0666);
  } while (fd < 0 && errno == EINTR);
  if (fd >= 0) {
    // A directory opens for reading; it is not a file.
    struct stat st;
    // The type is read from the open descriptor, so it describes the file actually opened even if
    // the path changes meanwhile. errno is set after close, which could overwrite it.
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
      close(fd);
      errno = EISDIR;
      return -1;
    }
  }
  return fd;
}

bool NativeFileClose(int fd) { return fd >= 0 && close(fd) == 0; }

int NativeOpenRegularFileForRead(const char* path, uint64_t* size, bool* notRegular) {
  // Cleared first, so that after a plain open failure the caller reads false and can tell it from
  // a wrong file type.
  if (notRegular != nullptr) *notRegular = false;
  if (path == nullptr || *path == 0) {
    errno = ENOENT;
    return -1;
  }
  int fd = -1;
  // Non-blocking, so that opening a FIFO without a writer returns at once.
  do {
    fd = open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return -1;
  struct stat st;
  // A failed fstat counts as not regular too, since the type could not be confirmed.
  if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    if (notRegular != nullptr) *notRegular = true;
    close(fd);
    errno = EINVAL;
    return -1;
  }
  const int flags = fcntl(fd, F_GETFL);
  // Non-blocking mode was needed only for the open; the caller gets an ordinary blocking
  // descriptor.
  if (flags >= 0) fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  if (size != nullptr) *size = static_cast<uint64_t>(st.st_size);
  return fd;
}

// Loops because pread may return less than asked. With a 100-byte file, position 90 and count 20,
// the first call gives 10 bytes, the next gives 0 and the result is 10. An error returns -1 even
// when earlier rounds moved some bytes. A null buffer is accepted for count 0.
int64_t NativeFileReadAt(int fd, uint64_t position, void* buffer, uint64_t count) {
  if (fd < 0 || (buffer == nullptr && count > 0)) return -1;
  uint64_t done = 0;
  char* out = static_cast<char*>(buffer);
  while (done < count) {
    const ssize_t r = pread(fd, out + done, count - done, static_cast<off_t>(position + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    if (r == 0) break;
    done += static_cast<uint64_t>(r);
  }
  return static_cast<int64_t>(done);
}

int64_t NativeFileWriteAt(int fd, uint64_t position, const void* buffer, uint64_t count) {
  if (fd < 0 || (buffer == nullptr && count > 0)) return -1;
  uint64_t done = 0;
  const char* in = static_cast<const char*>(buffer);
  while (done < count) {
    const ssize_t r = pwrite(fd, in + done, count - done, static_cast<off_t>(position + done));
    if (r < 0) {
      if (errno == EINTR) continue;
      return -1;
    }
    // A write that makes no progress is a failure, or the loop would never end. A result other
    // than -1 therefore equals count.
    if (r == 0) return -1;
    done += static_cast<uint64_t>(r);
  }
  return static_cast<int64_t>(done);
}

int64_t NativeFileSeek(int fd, int64_t offset, int32_t origin) {
  // Any origin other than current or end counts from the beginning.
  const int whence = origin == kNativeSeekCurrent ? SEEK_CUR : (origin == kNativeSeekEnd ? SEEK_END : SEEK_SET);
  const off_t r = lseek(fd, static_cast<off_t>(offset), whence);
  return r < 0 ? -1 : static_cast<int64_t>(r);
}

bool NativeFileSync(int fd) { return fd >= 0 && fsync(fd) == 0; }

// Growing the file fills the new part with zeros; shrinking it discards the tail.
bool NativeFileSetSize(int fd, uint64_t size) {
  int r;
  do {
    r = ftruncate(fd, static_cast<off_t>(size));
  } while (r != 0 && errno == EINTR);
  return r == 0;
}

int64_t NativeFileGetSize(int fd) {
  struct stat st;
  if (fd < 0 || fstat(fd, &st) != 0) return -1;
  return static_cast<int64_t>(st.st_size);
}

bool NativePathStat(const char* path, NativeFileStat* out, bool followLinks) {
  if (path == nullptr || out == nullptr) return false;
  struct statx sx;
  const int flags = followLinks ? 0 : AT_SYMLINK_NOFOLLOW;
  // statx is used because plain stat has no birth time.
  if (statx(AT_FDCWD, path, flags, STATX_BASIC_STATS | STATX_BTIME, &sx) != 0) return false;
  out->size = sx.stx_size;
  out->lastWriteTime = NativeFileTimeOf(sx.stx_mtime.tv_sec, sx.stx_mtime.tv_nsec);
  out->lastAccessTime = NativeFileTimeOf(sx.stx_atime.tv_sec, sx.stx_atime.tv_nsec);
  // The returned mask tells whether the file system supplied a birth time; without that bit the
  // field holds nothing usable.
  out->creationTime = (sx.stx_mask & STATX_BTIME) != 0 ? NativeFileTimeOf(sx.stx_btime.tv_sec, sx.stx_btime.tv_nsec)
                                                       : out->lastWriteTime;
  out->isDirectory = S_ISDIR(sx.stx_mode);
  out->isSymbolicLink = S_ISLNK(sx.stx_mode);
  // This is the owner's mode bit, not a test of whether this process may write.
  out->writable = (sx.stx_mode & S_IWUSR) != 0;
  return true;
}

bool NativePathExists(const char* path) {
  struct stat st;
  // lstat looks at the link itself. False also covers a failed lookup, for example in a directory
  // that may not be searched.
  return path != nullptr && lstat(path, &st) == 0;
}

bool NativeMakeDirectory(const char* path) { return path != nullptr && mkdir(path, 0777) == 0; }
bool NativeRemoveFile(const char* path) { return path != nullptr && unlink(path) == 0; }
bool NativeRemoveDirectory(const char* path) { return path != nullptr && rmdir(path) == 0; }

bool NativeRenameNoReplace(const char* from, const char* to) {
  if (from == nullptr || to == nullptr) return false;
  // With this flag the system checks the target and renames in one step.
  if (renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return true;
  // EINVAL means the file system lacks the flag and ENOSYS that the system lacks the call. Other
  // errors, EEXIST among them, are final.
  if (errno != EINVAL && errno != ENOSYS) return false;
  // The file system cannot refuse by itself: check first.
  if (NativePathExists(to)) {
    errno = EEXIST;
    return false;
  }
  return rename(from, to) == 0;
}

bool NativeRenameReplace(const char* from, const char* to) {
  return from != nullptr && to != nullptr && rename(from, to) == 0;
}

bool NativeCopyFileNoReplace(const char* from, const char* to) {
  // The source is opened first, so a missing source leaves no empty target behind.
  const int in = NativeFileOpen(from, true, false, kNativeOpenExisting, false);
  if (in < 0) return false;
  const int out = NativeFileOpen(to, false, true, kNativeCreateNew, false);
  if (out < 0) {
    close(in);
    return false;
  }
  static constexpr size_t kChunk = 65536;
  char* chunk = static_cast<char*>(malloc(kChunk));
  bool ok = chunk != nullptr;
  uint64_t position = 0;
  while (ok) {
    // Positions are explicit, so both files advance together: 150000 bytes go as 65536, 65536 and
    // 18928, and then a read of 0 ends the loop.
    const int64_t r = NativeFileReadAt(in, position, chunk, kChunk);
    if (r < 0) {
      ok = false;
      break;
    }
    if (r == 0) break;
    ok = NativeFileWriteAt(out, position, chunk, static_cast<uint64_t>(r)) == r;
    position += static_cast<uint64_t>(r);
  }
  free(chunk);
  struct stat st;
  // The new file got default permissions, so the source's mode is copied over. A failure to do so
  // does not fail the copy.
  if (ok && fstat(in, &st) == 0) fchmod(out, st.st_mode & 07777);
  close(in);
  // Some file systems report a delayed write error only at close, so its result counts.
  if (close(out) != 0) ok = false;
  // The target was created by this call, so removing a partial copy destroys no earlier file.
  if (!ok) unlink(to);
  return ok;
}

bool NativeSyncPath(const char* path) {
  const int fd = NativeFileOpen(path, true, false, kNativeOpenExisting, false);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

bool NativeSyncDirectoryOf(const char* path) {
  if (path == nullptr) return false;
  char parent[4096];
  NativeParentOf(path, parent, sizeof parent);
  // Opened directly because NativeFileOpen refuses directories. A rename or creation is durable
  // only once the directory holding the name is synced.
  const int fd = open(parent, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = fsync(fd) == 0;
  close(fd);
  return ok;
}

bool NativeSetWritable(const char* path, bool writable) {
  struct stat st;
  if (path == nullptr || stat(path, &st) != 0) return false;
  // Keeps the permission and special bits and drops the file type. Making 0440 writable gives
  // 0660, as others may not read; making 0666 read-only gives 0444.
  mode_t mode = st.st_mode & 07777;
  if (writable) {
    mode |= S_IWUSR;
    if (mode & S_IRGRP) mode |= S_IWGRP;
    if (mode & S_IROTH) mode |= S_IWOTH;
  } else {
    mode &= ~static_cast<mode_t>(S_IWUSR | S_IWGRP | S_IWOTH);
  }
  return chmod(path, mode) == 0;
}

bool NativeDiskSpace(const char* path, uint64_t* freeForCaller, uint64_t* total) {
  struct statvfs sv;
  if (path == nullptr || statvfs(path, &sv) != 0) return false;
  // f_bavail leaves out blocks reserved for privileged users. The block counts are in units of
  // f_frsize, and the cast makes the product 64 bits wide.
  if (freeForCaller != nullptr) *freeForCaller = static_cast<uint64_t>(sv.f_bavail) * sv.f_frsize;
  if (total != nullptr) *total = static_cast<uint64_t>(sv.f_blocks) * sv.f_frsize;
  return true;
}

NativeDirectory* NativeDirectoryOpen(const char* path) {
  if (path == nullptr) return nullptr;
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return nullptr;
  // On success the stream takes over fd. That is why this failure closes fd, while the one after
  // it closes the stream.
  DIR* dir = fdopendir(fd);
  if (dir == nullptr) {
    close(fd);
    return nullptr;
  }
  NativeDirectory* d = static_cast<NativeDirectory*>(malloc(sizeof(NativeDirectory)));
  if (d == nullptr) {
    closedir(dir);
    return nullptr;
  }
  d->dir = dir;
  d->fd = fd;
  return d;
}

int32_t NativeDirectoryRead(NativeDirectory* directory, const char** name, bool* isDirectory) {
  if (directory == nullptr) return 2;
  // readdir returns null both at the end and on error, and only errno tells them apart, so it must
  // be 0 before the call.
  errno = 0;
  const struct dirent* entry = readdir(directory->dir);
  if (entry == nullptr) return errno == 0 ? 1 : 2;
  bool dir = entry->d_type == DT_DIR;
  // Some file systems do not report entry types. The entry is then looked up relative to the open
  // directory, without following a link.
  if (entry->d_type == DT_UNKNOWN) {
    struct stat st;
    dir = fstatat(directory->fd, entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
  }
  if (name != nullptr) *name = entry->d_name;
  if (isDirectory != nullptr) *isDirectory = dir;
  return 0;
}

void NativeDirectoryClose(NativeDirectory* directory) {
  if (directory == nullptr) return;
  // This also closes the stored fd and ends the life of the last name handed out.
  closedir(directory->dir);
  free(directory);
}

bool NativeGetWorkingDirectory(char* buffer, size_t size) {
  return buffer != nullptr && size > 0 && getcwd(buffer, size) != nullptr;
}

const char* NativeGetEnvironment(const char* name) { return name != nullptr ? getenv(name) : nullptr; }

bool NativeMakeTemporaryDirectory(char* pathTemplate) {
  return pathTemplate != nullptr && mkdtemp(pathTemplate) != nullptr;
}

// Meaningful only right after a failure, as a successful call does not reset errno.
int NativeLastError() { return errno; }
bool NativeLastErrorWasExists() { return errno == EEXIST; }
