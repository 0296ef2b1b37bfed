// oEncipheredFileDevice: the read-only device mounted as "The:/". A name
// "The:/" + file name opens that file name through the file system as an
// oEncipheredFile, which is the handle. Reads answer -1 unless the whole
// count was delivered; writes, seeks, directory, deletion and attribute
// operations are refused. Names of 32767 characters or more are refused.
#pragma once

#include "src/core/file/file_system.h"

class oEncipheredFileDevice : public oFileDevice {
 public:
  static constexpr uint32_t kMaxName = 32767;

  oEncipheredFileDevice() : oFileDevice(oStringA("The:/")) {}

  bool GetPlatformPath(oStringA&, const oStringA&) override { return false; }
  bool OnMount() override { return true; }
  bool CanUnmount() override { return true; }
  oFileHandle Open(const oStringA& name, uint32_t& flags, uint64_t& baseOffset, oFile* owner,
                   oFileDevice*& device) override;
  bool Close(oFileHandle handle) override;
  int64_t ReadAt(oFileHandle handle, uint32_t flags, uint64_t position, uint64_t count, void* buffer) override;
  int64_t WriteAt(oFileHandle, uint32_t, uint64_t, uint64_t, const void*) override { return -1; }
  int64_t Seek(oFileHandle, int64_t, int32_t) override { return -1; }
  bool Flush(oFileHandle) override { return false; }
  bool SetSize(oFileHandle, uint64_t) override { return false; }
  int64_t GetSize(oFileHandle handle, const oStringA& name) override;
  int64_t QueryHandle(oFileHandle) override { return -1; }
  bool GetInfo(const oStringA&, FileEntryInfo&) override { return false; }
  bool SetAttributes(const oStringA&, const FileEntryInfo&) override { return false; }
  bool Exists(const oStringA& name) override;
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

  // The name without the mount prefix (the first five characters).
  static oStringA Inner(const oStringA& name);
};
