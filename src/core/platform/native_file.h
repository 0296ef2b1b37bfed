// The platform's file calls: descriptors with positioned reads and writes,
// path queries, directories, renaming, disk space and the process's working
// directory and environment. Paths are the platform's own ("/"-separated,
// UTF-8). Every call answers a result (-1, false or null on failure) and
// never throws; NativeLastError gives the reason of the last failure on the
// calling thread.
#pragma once

#include <cstddef>
#include <cstdint>

// How NativeFileOpen treats an existing or missing file.
enum NativeCreation : int32_t {
  kNativeOpenExisting = 0,  // fails when the file is missing
  kNativeOpenAlways = 1,    // opens it, or creates it when missing
  kNativeCreateAlways = 2,  // creates it anew (an existing file is cut to 0)
  kNativeCreateNew = 3,     // creates it; fails when the name exists
};

// Opens a file; the descriptor, or -1. With `direct` the transfers bypass
// the system's cache where the file system allows it (the open falls back to
// cached access where it does not).
int NativeFileOpen(const char* path, bool read, bool write, int32_t creation, bool direct);
bool NativeFileClose(int fd);
// Opens an existing regular file for reading and gives its size; -1 when it
// cannot be opened or is anything but a regular file (a FIFO, a device, a
// directory: opening never blocks on them), with *notRegular set then.
int NativeOpenRegularFileForRead(const char* path, uint64_t* size, bool* notRegular);
// Transfers count bytes at the position (retrying short transfers); the
// bytes transferred (fewer at the end of the file), or -1.
int64_t NativeFileReadAt(int fd, uint64_t position, void* buffer, uint64_t count);
int64_t NativeFileWriteAt(int fd, uint64_t position, const void* buffer, uint64_t count);
// Where a seek's offset counts from.
enum NativeSeekOrigin : int32_t {
  kNativeSeekBegin = 0,
  kNativeSeekCurrent = 1,
  kNativeSeekEnd = 2,
};

// Moves the descriptor's offset (origin: a NativeSeekOrigin); the new offset
// or -1.
int64_t NativeFileSeek(int fd, int64_t offset, int32_t origin);
// Makes the file's data and size durable on the disk.
bool NativeFileSync(int fd);
bool NativeFileSetSize(int fd, uint64_t size);
int64_t NativeFileGetSize(int fd);

struct NativeFileStat {
  uint64_t size = 0;
  // Times in 100 ns units since 1601-01-01 UTC. The creation time is the
  // birth time where the file system records one, else the last write time.
  uint64_t creationTime = 0;
  uint64_t lastWriteTime = 0;
  uint64_t lastAccessTime = 0;
  bool isDirectory = false;
  bool isSymbolicLink = false;
  bool writable = false;  // the owner may write it
};

// With followLinks clear a symbolic link describes itself.
bool NativePathStat(const char* path, NativeFileStat* out, bool followLinks);
// True when the name exists (a dangling symbolic link exists too).
bool NativePathExists(const char* path);
bool NativeMakeDirectory(const char* path);
bool NativeRemoveFile(const char* path);
bool NativeRemoveDirectory(const char* path);
// Renames; fails when the target exists.
bool NativeRenameNoReplace(const char* from, const char* to);
// Renames over an existing target in one atomic step.
bool NativeRenameReplace(const char* from, const char* to);
// Copies a file's bytes into a new file; fails when the target exists.
bool NativeCopyFileNoReplace(const char* from, const char* to);
// Makes a file's data durable (opened, synced, closed).
bool NativeSyncPath(const char* path);
// Makes a directory's entries durable (after a rename into it).
bool NativeSyncDirectoryOf(const char* path);
// Gives or takes the write permission of owner, group and others (group
// and others only where they may read).
bool NativeSetWritable(const char* path, bool writable);
bool NativeDiskSpace(const char* path, uint64_t* freeForCaller, uint64_t* total);

// Directory listings. Entries come as the platform gives them, "." and ".."
// included; names are the bytes of the directory entry.
struct NativeDirectory;
NativeDirectory* NativeDirectoryOpen(const char* path);
// 0: an entry was stored (name valid until the next call), 1: no more
// entries, 2: error. isDirectory is false for symbolic links, so that a walk
// never leaves the tree through one.
int32_t NativeDirectoryRead(NativeDirectory* directory, const char** name, bool* isDirectory);
void NativeDirectoryClose(NativeDirectory* directory);

// The working directory into the buffer (with its NUL); false when it does
// not fit or cannot be read.
bool NativeGetWorkingDirectory(char* buffer, size_t size);
// The value of an environment variable, null when it is not set.
const char* NativeGetEnvironment(const char* name);
// Creates a fresh directory from a template ending in "XXXXXX" (replaced in
// place).
bool NativeMakeTemporaryDirectory(char* pathTemplate);
// The error number of the calling thread's last failed call.
int NativeLastError();
// True when the last failure was "the name exists".
bool NativeLastErrorWasExists();
