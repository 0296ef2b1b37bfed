// The native file device: serves the platform's files under a root folder.
// The engine's names (with "\") are turned into platform names by replacing
// the mount name with the device's platform root and every "\" with "/".
// Because data is authored on a file system that ignores case, a component
// that does not exist under its exact name is looked up again without
// regard to the case of the letters A-Z.
//
// Named folders: the application's folders for local and roaming
// application data, pictures and saved games, mapped to the XDG folders,
// and the helper that mounts a native device on one of them.
#pragma once

#include <cstdint>

#include "src/core/file/file_system.h"

class oFileIoWorker;

class oNativeFileDevice : public oFileDevice {
 public:
  // rootName is the mount name, platformRoot the platform folder it serves
  // ("/"-separated). The mode words, the further words and the flag are
  // kept for the device's queries; jobThread is the job-thread number of its
  // I/O thread.
  oNativeFileDevice(const oStringA& rootName, const oStringA& platformRoot, int32_t firstMode, int32_t secondMode,
                    int32_t firstWord, int32_t ignoredWord, int32_t secondWord, int32_t flag, int32_t jobThread);
  ~oNativeFileDevice() override;

  bool GetPlatformPath(oStringA& out, const oStringA& name) override;
  bool OnMount() override;
  bool CanUnmount() override { return true; }
  oFileHandle Open(const oStringA& name, uint32_t& flags, uint64_t& baseOffset, oFile* owner,
                   oFileDevice*& device) override;
  bool Close(oFileHandle handle) override;
  int64_t ReadAt(oFileHandle handle, uint32_t flags, uint64_t position, uint64_t count, void* buffer) override;
  int64_t WriteAt(oFileHandle handle, uint32_t flags, uint64_t position, uint64_t count, const void* buffer) override;
  int64_t Seek(oFileHandle handle, int64_t offset, int32_t origin) override;
  bool Flush(oFileHandle handle) override;
  bool SetSize(oFileHandle handle, uint64_t size) override;
  int64_t GetSize(oFileHandle handle, const oStringA& name) override;
  int64_t QueryHandle(oFileHandle) override { return -1; }
  bool GetInfo(const oStringA& name, FileEntryInfo& info) override;
  bool SetAttributes(const oStringA& name, const FileEntryInfo& info) override;
  bool Exists(const oStringA& name) override;
  bool CreateDirectory(const oStringA& name) override;
  bool Delete(const oStringA& name) override;
  bool Rename(const oStringA& from, const oStringA& to) override;
  bool Replace(const oStringA& from, const oStringA& to) override;
  bool Copy(const oStringA& from, const oStringA& to) override;
  bool RootQueryFirst() override { return true; }
  bool RootQuerySecond() override { return true; }
  int64_t GetFreeSpace(const oStringA& name) override;
  int64_t GetUsedSpace(const oStringA& name) override;
  oDeviceFindState* FindFirst(const oStringA& directory) override;
  int32_t FindNext(oDeviceFindState* state) override;
  void FindClose(oDeviceFindState* state) override;
  // True when the first mode word is not 0 and the second is 1.
  bool QueryStatus() override { return firstMode_ != 0 && secondMode_ == 1; }
  // Asynchronous requests run on the device's I/O worker.
  bool Submit(oFileRequest* request) override;
  oEvent* GetIoEvent() override;
  void BeginStop() override;
  oFileIoWorker* GetIoWorker() const { return worker_; }
  // A pointer into the device when its creator passed flag 0, else null.
  const void* QueryFlagged() const { return flagSet_ ? &flagSet_ : nullptr; }

  const oStringA& GetPlatformRoot() const { return platformRoot_; }
  int32_t GetFirstWord() const { return firstWord_; }
  int32_t GetSecondWord() const { return secondWord_; }
  int32_t GetJobThread() const { return jobThread_; }

 private:
  oStringA givenRoot_;
  oStringA platformRoot_;  // ends in "/"; prepared at mount
  int32_t firstMode_;
  int32_t secondMode_;
  int32_t firstWord_;
  int32_t secondWord_;
  bool flagSet_;
  int32_t jobThread_;
  oFileIoWorker* worker_;
};

// The platform path for the rest of a name below a platform root ("\" or
// "/" separated): the exact path when it exists, else each missing
// component is looked up without regard to case; components below the
// first one that is missing altogether are kept as given.
oStringA MapPlatformPathNoCase(const oStringA& platformRoot, const char* rest);

// --- Named folders ----------------------------------------------------------

enum class KnownFolder : int32_t {
  kLocalAppData = 0,    // $XDG_DATA_HOME, else $HOME/.local/share
  kRoamingAppData = 1,  // $XDG_CONFIG_HOME, else $HOME/.config
  kPictures = 2,        // $XDG_PICTURES_DIR, else $HOME/Pictures
  kSavedGames = 3,      // the local application-data folder + "/Saved Games"
};

// Where the folders come from: the environment unless a lookup has been
// installed (tests point it at a temporary folder). A lookup writes the
// folder's platform path, without a trailing "/", and answers true.
using KnownFolderLookup = bool (*)(KnownFolder folder, oStringA& path);
void SetKnownFolderLookup(KnownFolderLookup lookup);

// The folder's platform path with "/" appended; false when it cannot be
// determined.
bool GetKnownFolderPath(oStringA& out, KnownFolder folder);
bool GetAppDataFolder(oStringA& out, bool local);
bool GetPicturesFolder(oStringA& out);
bool GetSavedGamesFolder(oStringA& out);

// Mounts a native device for a named folder: the folder's platform path
// joined with subFolder (may be empty), created when missing, served under
// the mount name (normalised with NormaliseRelativePath). A mount of the
// same name is replaced. False when the folder cannot be found or created or
// the mount fails.
bool MountNamedFolder(const oStringA& mountName, KnownFolder folder, const oStringA& subFolder);
