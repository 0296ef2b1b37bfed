// ClientResourceCache: the client's copies of resource files the game
// server delivers while the game runs (the star-data overlay service).
// Each name has one local file under <base>"ClientResource/Win32/"; the
// cache checks a local copy against the digest and size the server
// announces, downloads it again chunk by chunk when it is missing or
// differs, and verifies the result with the 512-bit Keccak digest.
//
// A file's state: 0 waiting, 1 verification failed (or refused), 2
// verified, 3 ready. GetFile hands out a counted reference; the file lives
// as long as a reference is held, and the cache only remembers it.
//
// The server's answers arrive through IClientResourceReceiver
// (ClientResourceInfo is SetExpected, ClientResourceChunk WriteChunk) and
// are outside data:
//   - names must be relative, without "." or ".." segments, rooted or drive
//     forms; other names get no file;
//   - chunks are taken only after the expectation, and only when they lie
//     within the expected size, which may not exceed the setting
//     "ClientResources"/"MaxFileMB" (256 MB unless set);
//   - a gap before a chunk is zero-filled (in pieces of at most 1024 bytes)
//     only from the end of what the file holds, so chunks may come out of
//     order without overwriting each other;
//   - verification starts once every byte of the expected size has been
//     covered by some chunk, never on a count of repeated chunks.
// The digest comes from the same server as the bytes: it guards against
// corruption on the way and on disk, not against a server that lies.
//
// A mounted file is hashed once more just before its overlay is opened,
// since the overlay reads the file from disk again; a copy changed since
// verification fails instead of being mapped.
//
// Game thread only: no locks, and the reference counts are not atomic.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>

#include "game/interfaces/client_resource_receiver.h"
#include "src/core/text/string.h"

class XmlElement;
class oFile;
class ClientResourceCache;
class ResourceOverlay;
class ResourceOverlayNode;

// The download requests of the server connection: the platform folder
// ("Win32/"), the name, whether the digest and whether the content are
// wanted. False when the request could not be sent.
class IClientResourceDownloader {
 public:
  virtual bool RequestClientResource(const oStringA& platform, const oStringA& name, bool digestWanted,
                                     bool contentWanted) = 0;

 protected:
  ~IClientResourceDownloader() = default;
};

struct ClientResourceCacheSettings {
  static constexpr uint32_t kDefaultMaxFileMegabytes = 256;
  static constexpr uint32_t kMaxMaxFileMegabytes = 4096;
  uint32_t maxFileMegabytes = kDefaultMaxFileMegabytes;

  // Applies a configuration document's "ClientResources" section (null:
  // none); a value moved into 1..4096 is noted in *notes.
  void Read(const XmlElement* documentRoot, oStringA* notes = nullptr);
  uint64_t MaxFileBytes() const { return static_cast<uint64_t>(maxFileMegabytes) << 20; }
};

class ClientResourceFile {
 public:
  enum State : int32_t { kWaiting = 0, kFailed = 1, kVerified = 2, kReady = 3 };
  static constexpr uint32_t kZeroPieceBytes = 1024;

  ~ClientResourceFile();
  ClientResourceFile(const ClientResourceFile&) = delete;
  ClientResourceFile& operator=(const ClientResourceFile&) = delete;

  const oStringA& Name() const { return name_; }
  const oStringA& LocalPath() const { return path_; }
  State GetState() const { return state_; }
  // The digest and size of the local content (or, while a download runs,
  // those expected).
  const oStringA& Digest() const { return digest_; }
  uint64_t Size() const { return size_; }
  // Zero bytes written to fill gaps since the download (re)started.
  uint64_t ZeroBytesWritten() const { return zeroBytes_; }

  void SetExpected(const oStringA& digest, uint64_t size);
  void WriteChunk(uint64_t offset, const oStringA& data);

  // A mounted file opens its verified local copy as a resource overlay in
  // a node of its own, put into the tree it was mounted in, and is ready
  // once the overlay has loaded.
  bool IsMounted() const { return mount_; }
  ResourceOverlay* Overlay() const { return overlay_; }
  ResourceOverlayNode* Node() const { return node_; }

 private:
  friend class ClientResourceCache;
  ClientResourceFile(ClientResourceCache& owner, const oStringA& name);

  // Opens the local file, hashes it, or creates it for the download.
  void Start();
  void Restart(const oStringA& digest, uint64_t size);
  // Closes the download and hashes what it holds into digest_ and size_.
  void FinishDownload();
  void Verify();
  // After verification: a plain file is ready; a mounted one is hashed
  // again (the overlay reads the file anew, so what it maps must still be
  // what was verified) and opened as an overlay.
  void Complete();
  void Mount();
  void PollMount();
  bool HashLocalFile(oStringA* digest, uint64_t* size) const;
  void AddCovered(uint64_t begin, uint64_t end);

  ClientResourceCache& owner_;
  oStringA name_;
  oStringA path_;
  State state_ = kWaiting;
  oStringA digest_;
  uint64_t size_ = 0;
  bool expectationKnown_ = false;
  oStringA expectedDigest_;
  uint64_t expectedSize_ = 0;
  // Covered ranges [begin, end) of the download, merged; their total.
  std::map<uint64_t, uint64_t> covered_;
  uint64_t coveredBytes_ = 0;
  uint64_t fileEnd_ = 0;
  uint64_t zeroBytes_ = 0;
  std::unique_ptr<oFile> download_;
  bool mount_ = false;
  ResourceOverlayNode* tree_ = nullptr;
  ResourceOverlayNode* node_ = nullptr;
  ResourceOverlay* overlay_ = nullptr;
};

class ClientResourceCache final : public IClientResourceReceiver {
 public:
  static constexpr const char* kPlatform = "Win32/";

  // base: the folder that holds "ClientResource/" (ends with a separator or
  // is empty). The downloader may be null (nothing is requested then).
  ClientResourceCache(const oStringA& base, IClientResourceDownloader* downloader,
                      const ClientResourceCacheSettings& settings = ClientResourceCacheSettings());
  ~ClientResourceCache();
  ClientResourceCache(const ClientResourceCache&) = delete;
  ClientResourceCache& operator=(const ClientResourceCache&) = delete;

  // The file of that name, made (and its check or download started) when
  // no reference is held; null for a name that is not a safe relative name.
  std::shared_ptr<ClientResourceFile> GetFile(const oStringA& name);
  // The same for a file that is mounted as a resource overlay once
  // verified, its node put into tree (null: into no tree); a plain file of
  // that name already held becomes mounted.
  std::shared_ptr<ClientResourceFile> GetMountedFile(const oStringA& name, ResourceOverlayNode* tree);
  // The file of that name while a reference is held; null otherwise.
  std::shared_ptr<ClientResourceFile> FindFile(const oStringA& name) const;
  // Once a frame: mounted files whose overlay has loaded become ready (a
  // failed load fails them).
  void Update();

  // Forwarded to the file of that name; nothing without one.
  void SetExpected(const oStringA& name, const oStringA& digest, uint64_t size);
  void WriteChunk(const oStringA& name, uint64_t offset, const oStringA& data);

  void ClientResourceInfo(const oStringA& name, const oStringA& digest, uint64_t size) override {
    SetExpected(name, digest, size);
  }
  void ClientResourceChunk(const oStringA& name, uint64_t offset, const oStringA& bytes) override {
    WriteChunk(name, offset, bytes);
  }

  // <base>"ClientResource/Win32/" + name, '/' and '\' as the engine's
  // separator.
  oStringA LocalPath(const oStringA& name) const;
  uint64_t MaxFileBytes() const { return settings_.MaxFileBytes(); }
  // The limit applies to expectations announced from now on.
  void SetSettings(const ClientResourceCacheSettings& settings) { settings_ = settings; }
  void Request(const oStringA& name, bool digestWanted, bool contentWanted);

 private:
  oStringA base_;
  IClientResourceDownloader* downloader_;
  ClientResourceCacheSettings settings_;
  std::unordered_map<std::string, std::weak_ptr<ClientResourceFile>> files_;
  std::unordered_map<std::string, std::weak_ptr<ClientResourceFile>> mounted_;
};
