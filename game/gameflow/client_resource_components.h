// The client resource components. ClientResourceCacheComponent (key
// 0xDD33101F) keeps the client's ClientResourceCache on its object: it
// offers IClientResourceCache to the flow's activities and session code,
// takes the server admin's answers as the object's client resource
// receiver, asks for files through the server admin that the object's
// ServerAdminRegister holds now, and lets mounted files finish each frame.
// Its files lie under the resource manager's root folder (the working
// folder without one), where the item database looks for client
// balancing; mounted files put their overlay nodes into the application's
// core resource node, so their resources are found like the base
// overlay's. On activation it reads "ClientResources"/"MaxFileMB" from the
// application's settings store (256 MB when absent).
// ClientResourceHolder (key 0xDD7E53DD) keeps files alive for as long as
// it holds them: each held once, released when taken out or when the
// component goes. Game thread.
#pragma once

#include <cstdint>
#include <memory>
#include <set>

#include "engine/objects/component_base.h"
#include "game/gameflow/client_resource_cache.h"
#include "game/interfaces/client_resource_receiver.h"
#include "src/core/app/subscriber_hub.h"

class IClientResourceCache {
 public:
  static constexpr const char* kInterfaceName = "IClientResourceCache";

  // Null for a name that is not a safe relative name.
  virtual std::shared_ptr<ClientResourceFile> GetFile(const oStringA& name) = 0;
  virtual std::shared_ptr<ClientResourceFile> GetMountedFile(const oStringA& name) = 0;
  virtual void SetExpected(const oStringA& name, const oStringA& digest, uint64_t size) = 0;
  virtual void WriteChunk(const oStringA& name, uint64_t offset, const oStringA& data) = 0;

 protected:
  ~IClientResourceCache() = default;
};

class IClientResourceHolder {
 public:
  static constexpr const char* kInterfaceName = "IClientResourceHolder";

  virtual void Add(const std::shared_ptr<ClientResourceFile>& file) = 0;
  virtual void Remove(const std::shared_ptr<ClientResourceFile>& file) = 0;

 protected:
  ~IClientResourceHolder() = default;
};

class ClientResourceCacheComponent final : public ComponentBase,
                                           public IClientResourceCache,
                                           public IClientResourceReceiver,
                                           public IClientResourceDownloader {
 public:
  static constexpr const char* kClassName = "ClientResourceCache";
  static constexpr uint32_t kClassKey = 0xDD33101Fu;
  static constexpr uint32_t kPoolElements = 1;

  ClientResourceCacheComponent(GameObject* owner, const void* data);
  ~ClientResourceCacheComponent() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  void OnActivated() override;
  void OnDeactivated() override;
  bool Update(float dt);

  // IClientResourceCache.
  std::shared_ptr<ClientResourceFile> GetFile(const oStringA& name) override { return cache_.GetFile(name); }
  std::shared_ptr<ClientResourceFile> GetMountedFile(const oStringA& name) override;
  void SetExpected(const oStringA& name, const oStringA& digest, uint64_t size) override {
    cache_.SetExpected(name, digest, size);
  }
  void WriteChunk(const oStringA& name, uint64_t offset, const oStringA& data) override {
    cache_.WriteChunk(name, offset, data);
  }
  // IClientResourceReceiver (the server admin's answers).
  void ClientResourceInfo(const oStringA& name, const oStringA& digest, uint64_t size) override {
    cache_.SetExpected(name, digest, size);
  }
  void ClientResourceChunk(const oStringA& name, uint64_t offset, const oStringA& bytes) override {
    cache_.WriteChunk(name, offset, bytes);
  }
  // IClientResourceDownloader: through the register's current server admin.
  bool RequestClientResource(const oStringA& platform, const oStringA& name, bool digestWanted,
                             bool contentWanted) override;

  ClientResourceCache& Cache() { return cache_; }

 private:
  void ReadSettings();

  ClientResourceCache cache_;
  SubscriberSlot slot_;
  bool subscribed_ = false;

  static const UpdatePass<ClientResourceCacheComponent, &ClientResourceCacheComponent::slot_, float,
                          &ClientResourceCacheComponent::Update>
      kPass;
};

class ClientResourceHolder final : public ComponentBase, public IClientResourceHolder {
 public:
  static constexpr const char* kClassName = "ClientResourceHolder";
  static constexpr uint32_t kClassKey = 0xDD7E53DDu;
  static constexpr uint32_t kPoolElements = 1;

  ClientResourceHolder(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override {
    RegisterInterface<IClientResourceHolder>(registry, this, clearing);
  }
  void Add(const std::shared_ptr<ClientResourceFile>& file) override {
    if (file != nullptr) held_.insert(file);
  }
  void Remove(const std::shared_ptr<ClientResourceFile>& file) override { held_.erase(file); }
  size_t HeldCount() const { return held_.size(); }

 private:
  std::set<std::shared_ptr<ClientResourceFile>> held_;
};

// The two component types (counted like the other families).
void RegisterClientResourceComponents();
void UnregisterClientResourceComponents();
