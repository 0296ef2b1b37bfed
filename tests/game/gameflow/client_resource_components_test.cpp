// The client resource components on one object: the server's answers reach
// the cache as the object's receiver, requests go nowhere without a server
// admin, and the holder keeps files alive until they are taken out.
#include "game/gameflow/client_resource_components.h"

#include <gtest/gtest.h>

#include <stdlib.h>

#include <cstdlib>
#include <string>

#include "game/gameflow/server_admin_register.h"
#include "src/core/file/file_system.h"
#include "src/core/text/keccak_hash.h"
#include "tests/engine/objects/object_fixture.h"

namespace client_resource_components_test {
namespace {

using object_test::ObjectWorld;

class ClientResourceComponents : public ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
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
    oFileSystem::SetCurrentDirectory(previous_);
    oFileSystem::ShutDown();
    std::system(("rm -rf '" + root_ + "'").c_str());
  }
  template <class I>
  I* Interface() {
    return static_cast<I*>(object_->QueryInterface(InterfaceIdFor<I>()));
  }

  ComponentType<ServerAdminRegister> registerType_{"ServerAdminRegister", 1};
  ComponentType<ClientResourceCacheComponent> cacheType_{"ClientResourceCache", 1};
  ComponentType<ClientResourceHolder> holderType_{"ClientResourceHolder", 1};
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

}  // namespace
}  // namespace client_resource_components_test
