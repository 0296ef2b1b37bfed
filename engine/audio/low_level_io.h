// The sound engine kit's file access: omWiseFileResolver finds each file the
// kit asks for among the banks and external-source groups registered with
// the bank loader and opens it as a region of a resource's auxiliary file
// (omWiseStreamFile); omWiseLowLevelIO is the kit's deferred I/O hook,
// serving reads as asynchronous reads of the file layer.
//
// The kit calls the resolver and the hook from its own threads; completions
// arrive on the file layer's I/O threads. The open-file list and each
// file's running requests have their own locks. A region that lies past its
// file is refused; a read at or past the region's end fails with size 0.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/sound/ssnd_stream.h"
#include "src/core/file/file_async.h"
#include "src/core/platform/locks.h"
#include "src/core/text/string.h"

class omWiseBankLoader;
class oFileRequestRef;

class omWiseStreamFile {
 public:
  // Opens path (flags 0x11 plus deferred open 0x200, block value 65536) and
  // waits; size 0 becomes the file's size once it is open.
  omWiseStreamFile(const char* path, uint64_t base, uint64_t size);
  // Waits until no read of the file is running, then closes it.
  ~omWiseStreamFile();
  omWiseStreamFile(const omWiseStreamFile&) = delete;
  omWiseStreamFile& operator=(const omWiseStreamFile&) = delete;

  bool IsOpenAndGood() const { return file.IsOpen() && file.IsGood(); }

  oFileAsync file;
  uint64_t base = 0;
  uint64_t size = 0;
  std::vector<oFileRequestRef*> running;
  oCriticalSection lock;
  uint64_t lastPosition = 0;
};

class omWiseLowLevelIO : public ssnd::DeferredIOHook {
 public:
  // Looks files up in the given loader, or in the running engine's when null.
  explicit omWiseLowLevelIO(omWiseBankLoader* loader = nullptr);
  ~omWiseLowLevelIO() override;

  virtual int32_t OpenById(uint32_t fileId, ssnd::OpenMode mode, const ssnd::FileSystemFlags* flags, bool& syncOpen,
                           ssnd::FileDesc& desc);
  virtual int32_t OpenByName(const char16_t* name, ssnd::OpenMode mode, const ssnd::FileSystemFlags* flags,
                             bool& syncOpen, ssnd::FileDesc& desc);
  virtual bool CreateDevice(ssnd::DeviceSettings& settings);
  virtual bool CanOpenById(uint32_t fileId, const ssnd::FileSystemFlags* flags);
  virtual bool CanOpenByName(const char16_t* name, const ssnd::FileSystemFlags* flags);
  virtual int64_t SizeOfFileByName(const char16_t* name);
  // Waits until every open file has closed, then destroys the device.
  virtual void DestroyDevice();

  int32_t Close(ssnd::FileDesc& desc) override;
  uint32_t GetBlockSize(ssnd::FileDesc& desc) override;
  void GetDeviceDesc(void* out) override;
  uint32_t GetDeviceData() override;
  int32_t Read(ssnd::FileDesc& desc, const ssnd::Heuristics& heuristics, ssnd::Transfer& transfer) override;
  int32_t Write(ssnd::FileDesc& desc, const ssnd::Heuristics& heuristics, ssnd::Transfer& transfer) override;
  void Cancel(ssnd::FileDesc& desc, ssnd::Transfer& transfer, bool& cancelAll) override;

  ssnd::DeviceId Device() const { return device_; }
  size_t OpenFileCount();
  // The file layer's priority for the kit's (0-100).
  static int32_t MapPriority(int32_t kitPriority);
  // The file title of a name: no folder, no extension.
  static oStringA FileTitle(const char* name);

 private:
  omWiseBankLoader* Loader() const;
  int32_t OpenRegion(const oStringA& path, uint64_t offset, uint64_t size, bool& syncOpen, ssnd::FileDesc& desc);
  // Which file and region a request means; the kit's result when none.
  int32_t LookupById(uint32_t fileId, const ssnd::FileSystemFlags* flags, oStringA* path, uint64_t* offset,
                     uint64_t* size);
  int32_t LookupByName(const char16_t* name, const ssnd::FileSystemFlags* flags, oStringA* path, uint64_t* offset,
                       uint64_t* size);

  omWiseBankLoader* loader_;
  ssnd::DeviceId device_ = ssnd::kInvalidDeviceId;
  std::vector<omWiseStreamFile*> open_;
  oCriticalSection lock_;
};

class omWiseFileResolver : public ssnd::FileLocationResolver {
 public:
  explicit omWiseFileResolver(omWiseLowLevelIO* io) : io_(io) {}
  // Destroys the device and deletes the I/O object.
  ~omWiseFileResolver() override;
  int32_t Open(uint32_t fileId, ssnd::OpenMode mode, const ssnd::FileSystemFlags* flags, bool& syncOpen,
               ssnd::FileDesc& out) override;
  int32_t Open(const char16_t* name, ssnd::OpenMode mode, const ssnd::FileSystemFlags* flags, bool& syncOpen,
               ssnd::FileDesc& out) override;
  omWiseLowLevelIO* Io() const { return io_; }

 private:
  omWiseLowLevelIO* io_;
};
