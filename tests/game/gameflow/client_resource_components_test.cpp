// The client resource components on one object: the server's answers reach
// the cache as the object's receiver, requests go nowhere without a server
// admin, the holder keeps files alive until they are taken out, the size
// limit comes from the application's settings store and mounted files go
// into the application's core resource node.
#include "game/gameflow/client_resource_components.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "engine/objects/root_object_provider.h"
#include "game/gameflow/server_admin_register.h"
#include "src/core/app/framework_application.h"
#include "src/core/file/file_system.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/text/keccak_hash.h"
#include "src/core/xml/xml_document.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/support/quiet_application.h"

namespace client_resource_components_test {
namespace {

using object_test::ObjectWorld;

class SettingsApplication final : public QuietApplication {
 public:
  XmlDocument* GetSettingsStore() override { return &store; }
  XmlDocument store;
};

class CoreNodeProvider final : public IRootObjectProvider {
 public:
  GameObjectHandle GetRootObject() const override { return {}; }
  oNetObjectContext* GetNetContext() const override { return nullptr; }
  ResourceOverlayNode* GetCoreResourceNode() const override { return node; }
  ResourceOverlayNode* node = nullptr;
};

class ClientResourceComponents : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    oStringA error;
    ASSERT_TRUE(application_.store.Parse(
        oStringA("<Settings><ClientResources><MaxFileMB>1</MaxFileMB></ClientResources></Settings>"), &error))
        << error.Text();
    global_.Register(InterfaceIdOf<IApplication>(), static_cast<IApplication*>(&application_));
    core_.node = ResourceSystem::NewOverlayNode(4);
    global_.Register(InterfaceIdFor<IRootObjectProvider>(), static_cast<IRootObjectProvider*>(&core_));
    ASSERT_TRUE(oFileSystem::StartUp(true));
    char pattern[] = "/tmp/client_resource_components_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    root_ = pattern;
    previous_ = oFileSystem::GetCurrentDirectory();
    oFileSystem::SetCurrentDirectory(oStringA(root_.c_str()));
    prototypes_.push_back(std::make_unique<ObjectPrototype>("Root"));
    const char byte = 0;
    for (const char* type : {"ServerAdminRegister", "ClientResourceCache", "ClientResourceHolder"}) {
      EXPECT_TRUE(prototypes_.back()->AddComponent(type, &byte, 1));
    }
    object_ = GameObject::FromHandle(Create(*prototypes_.back()));
    ASSERT_NE(object_, nullptr);
    object_->GoLive();
    system_->RunPass(0.016f);
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    if (core_.node != nullptr) core_.node->Release();
    oFileSystem::SetCurrentDirectory(previous_);
    oFileSystem::ShutDown();
    std::system(("rm -rf '" + root_ + "'").c_str());
  }
  template <class I>
  I* Interface() {
    return static_cast<I*>(object_->QueryInterface(InterfaceIdFor<I>()));
  }

  ComponentType<ServerAdminRegister> registerType_{"ServerAdminRegister", 2};
  ComponentType<ClientResourceCacheComponent> cacheType_{"ClientResourceCache", 2};
  ComponentType<ClientResourceHolder> holderType_{"ClientResourceHolder", 2};
  SettingsApplication application_;
  CoreNodeProvider core_;
  std::string root_;
  oStringA previous_;
  GameObject* object_ = nullptr;
};

TEST_F(ClientResourceComponents, AnswersReachTheCacheAndTheHolderKeepsFilesAlive) {
  IClientResourceCache* cache = Interface<IClientResourceCache>();
  IClientResourceReceiver* receiver = Interface<IClientResourceReceiver>();
  IClientResourceHolder* holder = Interface<IClientResourceHolder>();
  ASSERT_NE(cache, nullptr);
  ASSERT_NE(receiver, nullptr);
  ASSERT_NE(holder, nullptr);
  auto* component = static_cast<ClientResourceCacheComponent*>(cache);
  EXPECT_FALSE(component->RequestClientResource(oStringA("Win32/"), oStringA("a.txt"), true, true))
      << "no server admin yet";

  std::shared_ptr<ClientResourceFile> file = cache->GetFile(oStringA("Plain/a.txt"));
  ASSERT_NE(file, nullptr);
  const std::string bytes = "plain file";
  KeccakHash hash;
  hash.Update(bytes.data(), bytes.size());
  receiver->ClientResourceInfo(oStringA("Plain/a.txt"), hash.FinalHex(), bytes.size());
  receiver->ClientResourceChunk(oStringA("Plain/a.txt"), 0, oStringA(bytes.c_str()));
  EXPECT_EQ(file->GetState(), ClientResourceFile::kReady);
  EXPECT_EQ(std::string(file->LocalPath().Text()), "ClientResource\\Win32\\Plain\\a.txt");

  ClientResourceCache& kept = component->Cache();
  holder->Add(file);
  holder->Add(file);
  file.reset();
  ASSERT_NE(kept.FindFile(oStringA("Plain/a.txt")), nullptr) << "held";
  holder->Remove(kept.FindFile(oStringA("Plain/a.txt")));
  EXPECT_EQ(kept.FindFile(oStringA("Plain/a.txt")), nullptr) << "held once, released once";
}

TEST_F(ClientResourceComponents, TheSettingsStoreLimitsFilesAndMountedFilesJoinTheCoreNode) {
  IClientResourceCache* cache = Interface<IClientResourceCache>();
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(static_cast<ClientResourceCacheComponent*>(cache)->Cache().MaxFileBytes(), uint64_t{1} << 20);

  // Over the stored limit of 1 MB: refused; at the limit: waits for chunks.
  std::shared_ptr<ClientResourceFile> large = cache->GetFile(oStringA("Large.bin"));
  ASSERT_NE(large, nullptr);
  cache->SetExpected(oStringA("Large.bin"), oStringA("00"), (uint64_t{1} << 20) + 1);
  EXPECT_EQ(large->GetState(), ClientResourceFile::kFailed);
  cache->SetExpected(oStringA("Large.bin"), oStringA("00"), uint64_t{1} << 20);
  EXPECT_EQ(large->GetState(), ClientResourceFile::kWaiting);

  // A mounted file, once verified, puts its node into the core node.
  std::shared_ptr<ClientResourceFile> mounted = cache->GetMountedFile(oStringA("Extra/Pack.ovl"));
  ASSERT_NE(mounted, nullptr);
  const std::string bytes = "packed bytes";
  KeccakHash hash;
  hash.Update(bytes.data(), bytes.size());
  cache->SetExpected(oStringA("Extra/Pack.ovl"), hash.FinalHex(), bytes.size());
  cache->WriteChunk(oStringA("Extra/Pack.ovl"), 0, oStringA(bytes.c_str()));
  ASSERT_NE(mounted->Node(), nullptr);
  EXPECT_EQ(core_.node->Slot(0), mounted->Node());
}

TEST_F(ClientResourceComponents, WithoutTheSettingTheLimitIs256Megabytes) {
  oStringA error;
  ASSERT_TRUE(application_.store.Parse(oStringA("<Settings/>"), &error));
  // The setting is read when the component is activated.
  const GameObjectHandle other = Create(*prototypes_.back());
  GameObject* object = GameObject::FromHandle(other);
  ASSERT_NE(object, nullptr);
  object->GoLive();
  system_->RunPass(0.016f);
  auto* cache = static_cast<IClientResourceCache*>(object->QueryInterface(InterfaceIdFor<IClientResourceCache>()));
  ASSERT_NE(cache, nullptr);
  EXPECT_EQ(static_cast<ClientResourceCacheComponent*>(cache)->Cache().MaxFileBytes(), uint64_t{256} << 20);
}

}  // namespace
}  // namespace client_resource_components_test
