// A file device over one byte buffer, for the fuzz targets: every name it
// serves reads the same bytes, and asynchronous requests run on its own I/O
// worker. The bytes are set between runs (no request in flight).
#pragma once

#include <cstring>
#include <vector>

#include "src/core/file/file_io_worker.h"
#include "src/core/file/file_system.h"

// Serves one shared byte vector under every name, read-only. Open hands out the same handle, 1,
// for any name, and ReadAt and GetSize ignore the handle, so a position is always an offset into
// bytes_. OnMount must come before Submit, because it sets up the worker that Submit passes
// requests to. The operations that would change a file or list a directory fail or find nothing.
class FuzzMemoryDevice : public oFileDevice {
 public:
  explicit FuzzMemoryDevice(const char* root) : oFileDevice(oStringA(root)), worker_(this, 1, "FuzzMemory") {}

  // Copies the input, so the caller's buffer may go away afterwards. The assignment can move the
  // storage ReadAt copies from, and no lock guards it.
  void SetBytes(const uint8_t* data, size_t size) { bytes_.assign(data, data + size); }

  bool GetPlatformPath(oStringA&, const oStringA&) override { return false; }
  bool OnMount() override {
    worker_.OnMount(0);
    return true;
  }
  bool CanUnmount() override { return true; }
  oFileHandle Open(const oStringA&, uint32_t& flags, uint64_t& baseOffset, oFile*, oFileDevice*& device) override {
    // Handle 0 is the refusal; baseOffset and device are then left untouched.
    if ((flags & kFileWrite) != 0) return 0;
    baseOffset = 0;
    device = this;
    return 1;
  }
  bool Close(oFileHandle handle) override { return handle == 1; }
  int64_t ReadAt(oFileHandle, uint32_t, uint64_t position, uint64_t count, void* buffer) override {
    // Also keeps the subtraction below from wrapping, and returns early for an empty buffer.
    if (position >= bytes_.size()) return 0;
    // Clamps to what is left: with 10 bytes, position 8 and count 4 give n = 2. Comparing against
    // the remainder avoids adding position and count, which could overflow.
    const uint64_t n = count < bytes_.size() - position ? count : bytes_.size() - position;
    std::memcpy(buffer, bytes_.data() + position, n);
    return static_cast<int64_t>(n);
  }
  int64_t WriteAt(oFileHandle, uint32_t, uint64_t, uint64_t, const void*) override { return -1; }
  int64_t Seek(oFileHandle, int64_t, int32_t) override { return -1; }
  bool Flush(oFileHandle) override { return true; }
  bool SetSize(oFileHandle, uint64_t) override { return false; }
  int64_t GetSize(oFileHandle, const oStringA&) override { return static_cast<int64_t>(bytes_.size()); }
  int64_t QueryHandle(oFileHandle) override { return -1; }
  bool GetInfo(const oStringA&, FileEntryInfo&) override { return false; }
  bool SetAttributes(const oStringA&, const FileEntryInfo&) override { return false; }
  bool Exists(const oStringA&) override { return true; }
  bool CreateDirectory(const oStringA&) override { return false; }
  bool Delete(const oStringA&) override { return false; }
  bool Rename(const oStringA&, const oStringA&) override { return false; }
  bool Copy(const oStringA&, const oStringA&) override { return false; }
  bool RootQueryFirst() override { return true; }
  bool RootQuerySecond() override { return true; }
  int64_t GetFreeSpace(const oStringA&) override { return -1; }
  int64_t GetUsedSpace(const oStringA&) override { return -1; }
  oDeviceFindState* FindFirst(const oStringA&) override { return nullptr; }
  int32_t FindNext(oDeviceFindState*) override { return 2; }
  void FindClose(oDeviceFindState*) override {}
  bool QueryStatus() override { return false; }
  bool Submit(oFileRequest* request) override { return worker_.Submit(request); }
  oEvent* GetIoEvent() override { return worker_.GetIoEvent(); }

 private:
  std::vector<uint8_t> bytes_;
  // Declared after bytes_, so it is destroyed first, while the bytes still exist.
  oFileIoWorker worker_;
};
