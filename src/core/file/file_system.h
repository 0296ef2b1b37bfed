// The file system: one global mount table of file devices, each serving the
// names under its mount name. Every name a caller gives is made absolute
// against the current directory, normalised, and served by the device whose
// mount name is the longest matching leading part of it (letters compared
// without case). Started and stopped by reference count.
//
// Also here: the abstract file device with its fixed table of operations,
// file entry information, directory listings, the observers of file
// accesses and the temporary files that make whole-file replacement atomic.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class oEvent;
class oFile;
class oFileDevice;
class oFileRequest;

// Open flags of oFile and of oFileDevice::Open.
enum : uint32_t {
  kFileRead = 0x1,
  kFileWrite = 0x2,
  kFileTruncate = 0x4,
  kFileUnbuffered = 0x10,
  kFileIgnoredFlag = 0x80,
  kFileTempName = 0x100,
  kFileDeferredOpen = 0x200,
  kFileKeepPosition = 0x400,
  kFileWindow = 0x1000,
  kFileKeepContents = 0x2000,
  kFileUniqueTempName = 0x4000,
  // Given to the device for a unique temporary name: create the file, and
  // fail when the name already exists.
  kFileCreateNew = 0x8000,
};

// Where a seek's offset counts from (oFile::Seek and oFileDevice::Seek); the
// values are the platform's own.
enum : int32_t {
  kFileSeekBegin = 0,
  kFileSeekCurrent = 1,
  kFileSeekEnd = 2,
};

// Kinds of directory entries.
enum : int32_t {
  kFileEntryFile = 1,
  kFileEntryDirectory = 2,
};

// Attribute bits of FileEntryInfo.
enum : uint32_t {
  kFileAttributeArchive = 1u << 0,
  kFileAttributeCompressed = 1u << 1,
  kFileAttributeEncrypted = 1u << 2,
  kFileAttributeHidden = 1u << 3,
  kFileAttributeReadOnly = 1u << 4,
  kFileAttributeSystem = 1u << 5,
  kFileAttributeTemporary = 1u << 6,
  kFileAttributeNormal = 1u << 7,
};

// A time in calendar form (UTC); month 1-12.
struct FileCalendarTime {
  uint16_t year = 0;
  uint8_t month = 0;
  uint8_t day = 0;
  uint8_t hour = 0;
  uint8_t minute = 0;
  uint8_t second = 0;
  uint8_t spare = 0;
};

// Times are 100 ns units since 1601-01-01 UTC.
struct FileEntryInfo {
  uint64_t creationTime = 0;
  FileCalendarTime creation;
  uint64_t lastWriteTime = 0;
  FileCalendarTime lastWrite;
  uint64_t lastAccessTime = 0;
  FileCalendarTime lastAccess;
  uint64_t size = 0;
  int32_t kind = 0;
  uint32_t attributes = 0;
  uint32_t zero = 0;
  bool valid = false;
};

// The calendar form of a file time.
FileCalendarTime FileTimeToCalendar(uint64_t fileTime);

// A device's directory listing in progress: the current entry's name and
// kind. Devices derive their own state from it.
struct oDeviceFindState {
  virtual ~oDeviceFindState() = default;
  oStringA name;
  int32_t kind = 0;
};

// A device's platform handle of an open file; 0 is none.
using oFileHandle = uint64_t;

// The abstract file device. Names given to a device are full, normalised
// names (oFileSystem::Resolve). Devices are called without the mount lock
// held and must be safe for concurrent use.
class oFileDevice {
 public:
  explicit oFileDevice(const oStringA& rootName);
  virtual ~oFileDevice();
  oFileDevice(const oFileDevice&) = delete;
  oFileDevice& operator=(const oFileDevice&) = delete;

  // A relative name joined to the root, then normalised.
  virtual void GetFullPath(oStringA& out, const oStringA& name);
  virtual const oStringA& GetRoot() const { return rootName_; }
  // The name the platform knows the file by.
  virtual bool GetPlatformPath(oStringA& out, const oStringA& name) = 0;
  // False refuses the mount.
  virtual bool OnMount() = 0;
  virtual bool CanUnmount() = 0;

  // The handle of the opened file, 0 on failure. flags may be changed;
  // baseOffset receives the offset to add to sizes; device may be set to
  // the device that really serves the file.
  virtual oFileHandle Open(const oStringA& name, uint32_t& flags, uint64_t& baseOffset, oFile* owner,
                           oFileDevice*& device) = 0;
  virtual bool Close(oFileHandle handle) = 0;
  // Bytes transferred, -1 on failure.
  virtual int64_t ReadAt(oFileHandle handle, uint32_t flags, uint64_t position, uint64_t count, void* buffer) = 0;
  virtual int64_t WriteAt(oFileHandle handle, uint32_t flags, uint64_t position, uint64_t count,
                          const void* buffer) = 0;
  // Origin 0 begin, 1 current, 2 end; the new position or -1.
  virtual int64_t Seek(oFileHandle handle, int64_t offset, int32_t origin) = 0;
  // Makes what was written durable.
  virtual bool Flush(oFileHandle handle) = 0;
  // Cuts or extends the file; the position is kept.
  virtual bool SetSize(oFileHandle handle, uint64_t size) = 0;
  // The size of the open file (of the named one without a handle), -1 on
  // failure.
  virtual int64_t GetSize(oFileHandle handle, const oStringA& name) = 0;
  virtual int64_t QueryHandle(oFileHandle handle) = 0;
  virtual bool GetInfo(const oStringA& name, FileEntryInfo& info) = 0;
  virtual bool SetAttributes(const oStringA& name, const FileEntryInfo& info) = 0;
  virtual bool Exists(const oStringA& name) = 0;
  // One level.
  virtual bool CreateDirectory(const oStringA& name) = 0;
  // A file, or an empty directory; a missing name answers true.
  virtual bool Delete(const oStringA& name) = 0;
  // Never replaces an existing file.
  virtual bool Rename(const oStringA& from, const oStringA& to) = 0;
  // Moves from over to in one step, so that to holds either its old or its
  // new contents whatever happens; the new contents are made durable first.
  // This base form can only delete the old file and rename.
  virtual bool Replace(const oStringA& from, const oStringA& to);
  // Copies through oFileSystem::CopyFile, then deletes the source.
  virtual bool MoveTo(const oStringA& from, oFileDevice* other, const oStringA& to);
  // Fails when the target exists.
  virtual bool Copy(const oStringA& from, const oStringA& to) = 0;
  // Stream copy to a name on another device.
  virtual bool CopyTo(const oStringA& from, oFileDevice* other, const oStringA& to);
  virtual bool RootQueryFirst() = 0;
  virtual bool RootQuerySecond() = 0;
  virtual int64_t GetFreeSpace(const oStringA& name) = 0;
  virtual int64_t GetUsedSpace(const oStringA& name) = 0;
  // Null when the directory cannot be listed.
  virtual oDeviceFindState* FindFirst(const oStringA& directory) = 0;
  // 0 next entry stored, 1 no more entries, 2 error.
  virtual int32_t FindNext(oDeviceFindState* state) = 0;
  virtual void FindClose(oDeviceFindState* state) = 0;
  virtual bool QueryStatus() = 0;
  // Queues an asynchronous request (oFileAsync) for the device's I/O
  // thread; false when the device runs none or is stopping (the caller then
  // fails the request).
  virtual bool Submit(oFileRequest* request) {
    (void)request;
    return false;
  }
  // The event the section processors of the device's files signal; null
  // without an I/O thread.
  virtual oEvent* GetIoEvent() { return nullptr; }
  // Tells the device's I/O thread to finish what it holds and end, without
  // waiting for it; Submit refuses from then on. The file system's shut-down
  // calls it on every mount before destroying any, so that the threads stop
  // together. Nothing without an I/O thread.
  virtual void BeginStop() {}

  void* GetOwner() const { return owner_; }
  void SetOwner(void* owner) { owner_ = owner; }

 protected:
  oStringA rootName_;
  const oStringA* rootNamePointer_;
  void* owner_ = nullptr;
};

// Observers of file accesses, called on the thread of the operation.
class oFileObserver {
 public:
  virtual ~oFileObserver() = default;
  virtual void OnOpenFailed(oFile* file) = 0;
  virtual void OnOpened(oFile* file) = 0;
  virtual void OnClosed(oFile* file) = 0;
  virtual void OnRead(oFile* file, const void* buffer, int64_t count) = 0;
  virtual void OnExistsQuery(const oStringA& name, bool result) = 0;
};

// A listing in progress through oFileSystem::FindFirst / FindNext.
struct oFileFindState {
  oStringA directory;
  oFileDevice* device = nullptr;
  oDeviceFindState* deviceState = nullptr;
  uint32_t mountsReported = 0;
  oStringA name;
  int32_t kind = 0;
  // The current entry is a mount point (another device's root).
  bool isMountPoint = false;
};

class oFileSystem {
 public:
  // Reference counted; the first start-up creates the instance and, with
  // mountDrives, mounts the root of the platform's file tree as "\" and the
  // working directory under its own name, which becomes the current
  // directory.
  static bool StartUp(bool mountDrives);
  static void ShutDown();
  static bool IsStarted();
  static int32_t StartCount();

  // False for a duplicate name or a refusing device (the caller keeps it);
  // otherwise the file system owns the device.
  static bool AddMount(oFileDevice* device);
  // Destroys the mounted device of that root name; false when none is
  // mounted or it refuses.
  static bool RemoveMount(oFileDevice* device);
  // The mounted device of that exact name (letters without case), or null.
  static oFileDevice* FindMount(const oStringA& mountName);
  // True when the full name is a mount name.
  static bool IsMountPoint(const oStringA& fullName);
  // The device that serves a name, and its full name; null when none.
  static oFileDevice* Resolve(const oStringA& name, oStringA* fullName);
  // The platform's own path of a name (UTF-8, "/"-separated); false when no
  // device serves it or the device has no platform path.
  static bool GetNativePath(const oStringA& name, oStringA& out);

  static oStringA GetCurrentDirectory();
  static void SetCurrentDirectory(const oStringA& directory);
  static oFileDevice* GetDefaultDevice();

  static bool Exists(const oStringA& name);
  static bool ExistsCString(const char* name);
  static bool GetInfo(const oStringA& name, FileEntryInfo& info);
  static bool SetAttributes(const oStringA& name, const FileEntryInfo& info);
  static bool IsDirectory(const oStringA& name);
  static int64_t GetFileSize(const oStringA& name);
  static bool CreateDirectory(const oStringA& name);
  static bool CreateDirectoryCString(const char* name);
  // Creates every missing level; stops at the first that fails.
  static bool CreateDirectoryTree(const oStringA& name);
  static bool DeleteFile(const oStringA& name);
  static bool DeleteFileCString(const char* name);
  // Deletes a directory with everything in it, depth first. Mount points
  // inside it (other devices) are neither entered nor deleted.
  static bool DeleteTree(const oStringA& directory);
  static bool MoveFile(const oStringA& from, const oStringA& to);
  static bool CopyFile(const oStringA& from, const oStringA& to);

  // Temporary files. The name for a file opened with kFileTempName or
  // kFileUniqueTempName: unchanged when it already ends in ".tmp" and
  // digits; else name + ".tmp", or with unique set name + ".tmp" + a number
  // not in use.
  static oStringA MakeTempName(const oStringA& name, bool unique);
  // True when the name ends in ".tmp" followed only by digits.
  static bool IsTempName(const oStringA& name);
  // The final name of a temporary name (the name itself when it is not one).
  static oStringA FinalNameOf(const oStringA& tempName);
  // Adds a temporary name to the process's commit list. `writer` is the
  // file that has it open for writing (null for none): its entry is not
  // committed until the writer lets it go with ReleaseTempFile.
  static void RegisterTempFile(const oStringA& tempName, const oFile* writer = nullptr);
  // The writer has closed its temporary file (or is gone): its entries may
  // be committed from now on.
  static void ReleaseTempFile(const oFile* writer);
  // Moves every temporary file of the process over its final name, in
  // registration order, whichever thread wrote it: the temporary file is
  // made durable and then renamed over the final name in one step, so the
  // final name holds the old or the new contents, never neither. A file
  // still open for writing is never committed half written: it stays listed
  // for a later commit. Every other entry is tried; true only when every
  // move succeeded.
  static bool CommitTempFiles();
  // Entries listed, committable or not.
  static uint32_t PendingTempFileCount();

  // Listing: null when the directory cannot be listed; FindNext answers 0
  // (entry stored), 1 (no more) or 2 (error). FindClose frees the state.
  static oFileFindState* FindFirst(const oStringA& directory);
  static int32_t FindNext(oFileFindState* state);
  static void FindClose(oFileFindState* state);

  // Observers: added and removed under the list's exclusive lock, notified
  // under its shared lock.
  static bool AddObserver(oFileObserver* observer);
  static void RemoveObserver(oFileObserver* observer);
  static void NotifyOpenFailed(oFile* file);
  static void NotifyOpened(oFile* file);
  static void NotifyClosed(oFile* file);
  static void NotifyRead(oFile* file, const void* buffer, int64_t count);
  static void NotifyExistsQuery(const oStringA& name, bool result);
};

// Iterates over a directory's entries that match a pattern.
class oDirectoryIterator {
 public:
  // With fold set, every "*.*" in the pattern becomes "*".
  oDirectoryIterator(const oStringA& directory, const oStringA& pattern, bool fold);
  ~oDirectoryIterator();
  oDirectoryIterator(const oDirectoryIterator&) = delete;
  oDirectoryIterator& operator=(const oDirectoryIterator&) = delete;

  // Moves to the next matching entry; at the end closes the listing.
  void Next();
  bool IsValid() const { return state_ != nullptr && !done_; }
  // Empty when finished.
  oStringA GetName() const;
  bool IsDirectory() const;
  // The current entry is another device's mount point.
  bool IsMountPoint() const;
  const oStringA& GetDirectory() const { return directory_; }

 private:
  void Finish();
  void SkipToMatch();

  oStringA directory_;
  oStringA pattern_;
  oFileFindState* state_ = nullptr;
  bool done_ = true;
};

// Visits the entries of a directory tree that match a pattern.
class DirectoryWalker {
 public:
  DirectoryWalker(const oStringA& start, const oStringA& pattern, int32_t depthLimit);
  virtual ~DirectoryWalker() = default;

  bool Run() { return Walk(start_, 0); }
  // Lists "*", skips "." and "..", visits every matching entry and enters
  // sub-directories while depth < the limit; a false from Visit or a deeper
  // walk stops everything with false.
  bool Walk(const oStringA& directory, int32_t depth);
  virtual bool Visit(const oStringA& fullName) = 0;

 protected:
  oStringA start_;
  oStringA pattern_;
  int32_t depthLimit_;
};
