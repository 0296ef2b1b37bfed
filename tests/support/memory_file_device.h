// MemoryFileDevice: a file device that touches no disk, for tests and fuzz
// targets. It holds one file's bytes in memory and serves that file under
// every name: opens, reads, writes and sizes go to the same bytes, and
// every name exists. Asynchronous requests run on its own I/O thread,
// started when the device is mounted.
//
// Its answers can be set for tests of the file system's own rules: whether
// it takes the mount or lets it go, whether opens or reads fail, whether it
// refuses to be written, and which write comes up a byte short. It notes the
// changes it is asked for ("size <n>", "write <position> <count>") in order.
//
// Set the bytes and the answers while no request is in flight (the test's
// or the fuzz run's own thread); the file system may then call it from its
// I/O thread. `destroyed`, when given, is set by the destructor.
#pragma once

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "src/core/file/file_io_worker.h"
#include "src/core/file/file_system.h"

namespace test_support {

class MemoryFileDevice : public oFileDevice {
 public:
  explicit MemoryFileDevice(const char* root, bool* destroyed = nullptr)
      : oFileDevice(oStringA(root)), destroyed_(destroyed) {}
  ~MemoryFileDevice() override {
    worker_.reset();
    if (destroyed_ != nullptr) *destroyed_ = true;
  }

  void SetBytes(const void* data, size_t size) {
    const auto* first = static_cast<const uint8_t*>(data);
    bytes_.assign(first, first + size);
  }
  const std::vector<uint8_t>& Bytes() const { return bytes_; }

  // --- Answers ---
  bool acceptMount = true;    // false: OnMount refuses the mount
  bool allowUnmount = true;   // false: CanUnmount keeps it mounted
  bool failOpens = false;     // every open fails
  bool failReads = false;     // every read fails
  bool readOnly = false;      // opens for writing fail; writes, sizes and deletes too
  int64_t shortWriteAt = -1;  // the write (by its index) that takes a byte less
  // The changes asked of it, in order.
  std::vector<std::string> calls;

  bool GetPlatformPath(oStringA&, const oStringA&) override { return false; }
  bool OnMount() override {
    if (!acceptMount) return false;
    if (worker_ == nullptr) worker_ = std::make_unique<oFileIoWorker>(this, 1, "MemoryFileDevice");
    worker_->OnMount(0);
    return true;
  }
  bool CanUnmount() override { return allowUnmount; }
  oFileHandle Open(const oStringA&, uint32_t& flags, uint64_t& baseOffset, oFile*, oFileDevice*& device) override {
    const bool writing = (flags & kFileWrite) != 0;
    if (failOpens || (writing && readOnly)) return 0;
    if (writing && (flags & kFileTruncate) != 0) bytes_.clear();
    baseOffset = 0;
    device = this;
    return kHandle;
  }
  bool Close(oFileHandle handle) override { return handle == kHandle; }
  int64_t ReadAt(oFileHandle, uint32_t, uint64_t position, uint64_t count, void* buffer) override {
    if (failReads) return -1;
    if (position >= bytes_.size()) return 0;
    const uint64_t n = count < bytes_.size() - position ? count : bytes_.size() - position;
    std::memcpy(buffer, bytes_.data() + position, n);
    return static_cast<int64_t>(n);
  }
  int64_t WriteAt(oFileHandle, uint32_t, uint64_t position, uint64_t count, const void* buffer) override {
    if (readOnly) return -1;
    calls.push_back("write " + std::to_string(position) + " " + std::to_string(count));
    const uint64_t taken = static_cast<int64_t>(writes_++) == shortWriteAt && count > 0 ? count - 1 : count;
    if (bytes_.size() < position + taken) bytes_.resize(position + taken);
    std::memcpy(bytes_.data() + position, buffer, taken);
    return static_cast<int64_t>(taken);
  }
  // The device keeps no position: a seek answers where it lands, from the
  // start or the end.
  int64_t Seek(oFileHandle, int64_t offset, int32_t origin) override {
    const int64_t target = origin == kFileSeekEnd ? static_cast<int64_t>(bytes_.size()) + offset : offset;
    return target < 0 ? -1 : target;
  }
  bool Flush(oFileHandle) override { return true; }
  bool SetSize(oFileHandle, uint64_t size) override {
    if (readOnly) return false;
    calls.push_back("size " + std::to_string(size));
    bytes_.resize(size);
    return true;
  }
  int64_t GetSize(oFileHandle, const oStringA&) override { return static_cast<int64_t>(bytes_.size()); }
  int64_t QueryHandle(oFileHandle) override { return -1; }
  bool GetInfo(const oStringA&, FileEntryInfo&) override { return false; }
  bool SetAttributes(const oStringA&, const FileEntryInfo&) override { return false; }
  bool Exists(const oStringA&) override { return true; }
  bool CreateDirectory(const oStringA&) override { return false; }
  bool Delete(const oStringA&) override {
    if (readOnly) return false;
    bytes_.clear();
    return true;
  }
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
  bool Submit(oFileRequest* request) override { return worker_ != nullptr && worker_->Submit(request); }
  oEvent* GetIoEvent() override { return worker_ != nullptr ? worker_->GetIoEvent() : nullptr; }
  void BeginStop() override {
    if (worker_ != nullptr) worker_->BeginStop();
  }

 private:
  static constexpr oFileHandle kHandle = 1;

  bool* destroyed_;
  std::vector<uint8_t> bytes_;
  uint64_t writes_ = 0;
  std::unique_ptr<oFileIoWorker> worker_;
};

}  // namespace test_support
