// The two streaming components on a game object: made by their factories,
// the streaming service found through the object, the accounting total as
// the main group's external GPU usage, the hub passes while the object is
// live, and the shutdown check at teardown.
#include <gtest/gtest.h>

#include "engine/streaming/memory_accounting_component.h"
#include "engine/streaming/memory_charge.h"
#include "engine/streaming/resource_streaming_component.h"
#include "engine/streaming/streaming_hub.h"
#include "engine/streaming/streaming_module.h"
#include "tests/engine/objects/object_fixture.h"
#include "tests/engine/streaming/streaming_fixture.h"

namespace {

class StreamingObject : public object_test::ObjectWorld {
 protected:
  void SetUp() override {
    ObjectWorld::SetUp();
    StreamingModule::StartUp();
  }
  void TearDown() override {
    ObjectWorld::TearDown();
    StreamingModule::ShutDown();
    EXPECT_EQ(gStreamingHub.FirstList(), nullptr);  // freed by the last shut-down
  }
  streaming_test::SymbolScope symbols_;
};

TEST_F(StreamingObject, ServiceAccountingAndTeardown) {
  static const StreamingGpuTier kTiers[] = {{0, 64}};
  static const StreamingBudgetEntry kEntries[] = {{"Textures", 128, 1, kTiers}, {"Models", 32, 0, nullptr}};
  const streaming_test::StoredStreamingConfig config({kEntries, 2, 0.1f, "Textures"});
  prototypes_.push_back(std::make_unique<ObjectPrototype>("Streaming"));
  ASSERT_TRUE(prototypes_.back()->AddComponentByKey(MemoryAccountingComponent::kClassKey));
  ASSERT_TRUE(prototypes_.back()->AddComponentByKey(ResourceStreamingComponent::kClassKey, config.Get(),
                                                    sizeof(ResourceStreamingConfigData)));
  GameObjectHandle handle = Create(*prototypes_.back());
  ASSERT_TRUE(handle.IsSet());
  GameObject* object = GameObject::FromHandle(handle);
  ASSERT_EQ(object->Components().size(), 2u);
  object->GoLive();
  PassUntil([&] { return handle.IsLive(); });
  ASSERT_TRUE(handle.IsLive());

  auto* streaming = object->ProvideInterface<IResourceStreaming>();
  ASSERT_NE(streaming, nullptr);
  auto* component = static_cast<ResourceStreamingComponent*>(streaming);
  ASSERT_NE(object->ProvideInterface<IMemoryAccounting>(), nullptr);
  StreamingManager* textures = component->FindManager(oSymbol(oStringA("Textures")));
  StreamingManager* models = component->FindManager(oSymbol(oStringA("Models")));
  ASSERT_NE(textures, nullptr);
  ASSERT_NE(models, nullptr);
  EXPECT_EQ(textures->Budget().gpu, 64ull << 20);
  EXPECT_EQ(models->Budget().cpu, 32ull << 20);

  MemoryCharge target;
  target.Set(3ull << 20);
  RunStreamingPasses(0.016f);  // the component's pass: the rebuild takes the total
  EXPECT_EQ(textures->External().gpu, 3ull << 20);
  EXPECT_EQ(models->External().gpu, 0u);
  target.Clear();
  RunStreamingPasses(0.016f);  // frame n: still counted
  EXPECT_EQ(textures->External().gpu, 3ull << 20);
  RunStreamingPasses(0.016f);
  RunStreamingPasses(0.016f);
  EXPECT_EQ(textures->External().gpu, 0u);

  handle.KillObject(0);
  system_->RunPass(0.016f);
  EXPECT_EQ(system_->ObjectCount(), 0u);
  EXPECT_EQ(MemoryAccountingScope::Current(), nullptr);
  RunStreamingPasses(0.016f);  // the hub no longer reaches the destroyed components
  // The module's last shut-down frees the hub's pass lists while the engine
  // heaps still exist (the hub itself is a global that outlives them).
  ASSERT_NE(gStreamingHub.FirstList(), nullptr);
  StreamingModule::StartUp();
  StreamingModule::ShutDown();  // not the last: the lists stay
  EXPECT_NE(gStreamingHub.FirstList(), nullptr);
}

}  // namespace
