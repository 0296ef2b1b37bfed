// oFile: the synchronous file. A name, open flags, a device handle found
// through the file system, a 64-bit position and one buffer that serves
// either reads (read-ahead) or writes (write-behind). Used by one thread at a
// time; it takes no lock.
//
// Writes that must replace a file as a whole go to a temporary name (open
// flags kFileTempName or kFileUniqueTempName) and become final with
// oFileSystem::CommitTempFiles once the file is closed.
#pragma once

#include <cstdint>

#include "src/core/containers/tree_map.h"
#include "src/core/file/file_system.h"
#include "src/core/text/string.h"

// An object handed to a file at construction that decodes the file's
// sections of its kind; the file keeps it under its tag and destroys it.
class oFileSectionSource {
 public:
  virtual ~oFileSectionSource() = default;
  virtual uint32_t GetTag() const = 0;
};

class oFile {
 public:
  // The buffer: data, the file position of its first byte, the offset of
  // the current byte in it, the valid bytes (in write mode: the bytes
  // waiting to be written) and its capacity.
  struct Buffer {
    uint8_t* data = nullptr;
    uint64_t offset = 0;
    uint64_t filePosition = 0;
    uint64_t valid = 0;
    uint64_t capacity = 0;
    bool readMode = true;
  };

  // Stores the arguments; with read, write and kFileKeepContents all set the
  // truncate flag is cleared; opens unless kFileDeferredOpen is set. The
  // buffer size is rounded up to a power of two (0: no buffer).
  oFile(const oStringA& name, uint32_t flags, oFileSectionSource* source, uint64_t bufferSize);
  oFile(const char* name, uint32_t flags, oFileSectionSource* source, uint64_t bufferSize);
  ~oFile();
  oFile(const oFile&) = delete;
  oFile& operator=(const oFile&) = delete;

  // Opens the file (at once true when it is open).
  bool Open();
  // Bytes read, 0 at the end, -1 on failure or without the read flag.
  int64_t Read(void* buffer, uint64_t count);
  // Bytes accepted, -1 on failure.
  int64_t Write(const void* buffer, uint64_t count);
  // Origin kFileSeekBegin, kFileSeekCurrent or kFileSeekEnd; the new
  // position or -1.
  int64_t Seek(int64_t offset, int32_t origin);
  uint64_t GetSize();
  bool SetSize(uint64_t size);
  // Writes out buffered data. A file written to a temporary name is also
  // made durable on the disk, so that a commit never publishes data that a
  // crash could still lose.
  bool Flush();
  // True when the file ended good and closed.
  bool Close();
  // Writes through the write-behind buffer (Write).
  int64_t WriteBuffered(const void* buffer, uint64_t count) { return Write(buffer, count); }
  // Writes what is buffered, then the data straight through to the device.
  int64_t WriteDirect(const void* buffer, uint64_t count);
  // Writes out what is buffered (Flush).
  bool FlushWriteBuffer() { return Flush(); }
  // A new file of the C text name (mode 1 read, 2 write); priority and owner
  // are not used here. The caller deletes it.
  static oFile* oFileCString(const char* name, uint32_t mode, int32_t priority, uint64_t bufferBytes, void* owner);

  bool IsGood() const { return good_; }
  bool IsOpen() const { return open_; }
  uint64_t GetPosition() const { return position_; }
  uint32_t GetFlags() const { return flags_; }
  const oStringA& GetName() const { return name_; }
  const oStringA& GetGivenName() const { return givenName_; }
  oFileDevice* GetDevice() const { return device_; }
  const Buffer& GetBuffer() const { return buffer_; }

  // Window mode (kFileWindow): the file is the byte range [base, base +
  // length) of the underlying file. Set before opening.
  void SetWindow(uint64_t base, uint64_t length) {
    windowBase_ = base;
    windowLength_ = length;
  }

 private:
  bool IsWindow() const { return (flags_ & kFileWindow) != 0; }
  bool WritesTempName() const { return (flags_ & (kFileTempName | kFileUniqueTempName)) != 0; }
  // Underlying position of a file position.
  uint64_t Underlying(uint64_t position) const { return IsWindow() ? windowBase_ + position : position; }
  // The file's end as an underlying position.
  uint64_t UnderlyingEnd();
  // The size callers see (window length in window mode).
  uint64_t VisibleSize();
  bool OpenTempName();
  // Lists the temporary name for the commit, held back while it is written.
  void RegisterTemp();
  bool Fill(uint64_t underlying);
  int64_t ChunkRead(uint8_t* out, uint64_t count);
  int64_t DirectRead(void* buffer, uint64_t count);
  bool WriteOut();
  int64_t DirectSeek(int64_t offset, int32_t origin);

  uint64_t windowBase_ = 0;
  uint64_t windowLength_ = 0;
  uint32_t mapped_ = 0;
  oStringA name_;
  oStringA givenName_;
  uint64_t position_ = 0;
  uint64_t baseOffset_ = 0;
  uint64_t size_ = 0;
  uint64_t bufferSize_ = 0;
  oFileDevice* device_ = nullptr;
  oFileHandle handle_ = 0;
  Buffer buffer_;
  oTreeMap<uint32_t, oFileSectionSource*> sources_;
  uint32_t flags_ = 0;
  bool good_ = true;
  bool open_ = false;
  bool holdsTempEntry_ = false;  // a listed temporary name waits for this file's close
};
