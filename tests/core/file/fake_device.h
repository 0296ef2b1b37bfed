// A file device that touches no disk: it answers every operation with a
// fixed result and records what it was asked, for tests of the file
// system's own rules (mount resolution, mount table, failures).
#pragma once

#include <string>
#include <vector>

#include "src/core/file/file_system.h"

namespace file_test {

class FakeDevice : public oFileDevice {
 public:
  explicit FakeDevice(const char* root, bool* destroyed = nullptr) : oFileDevice(oStringA(root)), destroyed_(destroyed) {}
  ~FakeDevice() override {
    if (destroyed_ != nullptr) *destroyed_ = true;
  }

  bool GetPlatformPath(oStringA& out, const oStringA& name) override {
    out = name;
    return true;
  }
  bool OnMount() override { return acceptMount; }
  bool CanUnmount() override { return allowUnmount; }
  oFileHandle Open(const oStringA& name, uint32_t&, uint64_t&, oFile*, oFileDevice*& device) override {
    asked.push_back(std::string("open ") + name.Text());
    device = this;
    return openHandle;
  }
  bool Close(oFileHandle) override { return true; }
  int64_t ReadAt(oFileHandle, uint32_t, uint64_t, uint64_t count, void*) override {
    ++reads;
    return failReads ? -1 : static_cast<int64_t>(count);
  }
  int64_t WriteAt(oFileHandle, uint32_t, uint64_t, uint64_t count, const void*) override {
    return static_cast<int64_t>(count);
  }
  int64_t Seek(oFileHandle, int64_t offset, int32_t) override { return offset; }
  bool Flush(oFileHandle) override { return true; }
  bool SetSize(oFileHandle, uint64_t) override { return true; }
  int64_t GetSize(oFileHandle, const oStringA&) override { return size; }
  int64_t QueryHandle(oFileHandle) override { return -1; }
  bool GetInfo(const oStringA&, FileEntryInfo&) override { return false; }
  bool SetAttributes(const oStringA&, const FileEntryInfo&) override { return false; }
  bool Exists(const oStringA& name) override {
    asked.push_back(std::string("exists ") + name.Text());
    return existsAnswer;
  }
  bool CreateDirectory(const oStringA&) override { return false; }
  bool Delete(const oStringA&) override { return true; }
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

  bool acceptMount = true;
  bool allowUnmount = true;
  bool existsAnswer = true;
  bool failReads = false;
  oFileHandle openHandle = 1;
  int64_t size = 1 << 20;
  int reads = 0;
  std::vector<std::string> asked;

 private:
  bool* destroyed_;
};

}  // namespace file_test
