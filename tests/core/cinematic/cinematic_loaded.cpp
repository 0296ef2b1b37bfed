#include "cinematic_loaded.h"

#include "src/core/file/file_system.h"
#include "src/core/file/path.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_system.h"

namespace cinematic_test {

void Loaded::SetUp() {
  ASSERT_TRUE(temp_.Made());
  ASSERT_TRUE(oFileSystem::StartUp(true));
  ASSERT_TRUE(ResourceSystem::Init(64));
  // The registration the cinematic module makes.
  type_ = new RawBlockResourceType("OMNIX4", "CinematicDesc", 3, "cinematic");
  node_ = ResourceSystem::NewOverlayNode(4);
  gEvents.clear();
}

void Loaded::TearDown() {
  for (uint32_t slot = 0; slot < 4; ++slot) Unmount(node_, slot);
  node_->Release();
  delete type_;
  ResourceSystem::Shutdown();
  oFileSystem::ShutDown();
}

ResourceOverlay* Loaded::Mount(const std::string& file, const std::map<std::string, Desc>& descs,
                               ResourceOverlayNode* node, uint32_t slot) {
  std::map<std::string, LaidOut> blocks;
  for (const auto& [name, desc] : descs) blocks[name] = LayOut(desc);
  return MountBlocks(file, blocks, node != nullptr ? node : node_, slot);
}

ResourceOverlay* Loaded::MountBlocks(const std::string& file, const std::map<std::string, LaidOut>& blocks,
                                     ResourceOverlayNode* node, uint32_t slot) {
  auto build = [&](const std::vector<uint32_t>& indices, PackWriterOutput& out) {
    PackWriter w;
    const uint32_t t = w.AddType("OMNIX4:CinematicDesc:cinematic", type_->Key(), 3);
    PackWriterStream main;
    main.name = "STATIC";
    uint32_t n = 0;
    for (const auto& [name, laid] : blocks) {
      w.AddItem(name, t);
      PackWriterBlock block;
      block.bytes = laid.bytes;
      for (const auto& [at, target] : laid.slots) {
        block.pointerSlots.push_back(at);
        main.locals.push_back({n, at, n, target});
      }
      main.blocks.push_back(block);
      main.blockDefs.push_back({indices.empty() ? n : indices[n], n, 0});
      ++n;
    }
    w.AddStream(main);
    std::string error;
    EXPECT_TRUE(w.Build(out, &error)) << error;
    std::vector<uint32_t> written;
    for (uint32_t i = 0; i < n; ++i) written.push_back(w.ItemIndex(i));
    return written;
  };
  PackWriterOutput probe;
  const std::vector<uint32_t> indices = build({}, probe);
  PackWriterOutput out;
  build(indices, out);
  EXPECT_TRUE(out.WriteFiles(temp_.Path() + "/" + file));
  oStringA path;
  NormalisePath(path, oStringA((temp_.Path() + "/" + file).c_str()));
  ResourceOverlay* overlay = MountOverlay(node, slot, path.Text());
  ResourceManager::Get()->ProcessQueue();
  EXPECT_NE(overlay, nullptr);
  if (overlay != nullptr) {
    EXPECT_EQ(overlay->GetLoadState(), 2);
  }
  return overlay;
}

void Loaded::Unmount(ResourceOverlayNode* node, uint32_t slot) {
  ResourceOverlay* held = static_cast<ResourceOverlay*>(node->Slot(slot));
  if (held == nullptr) return;
  UnmountOverlay(node, slot, &held);
  ResourceManager::Get()->ProcessQueue();
}

std::unique_ptr<CinematicManager> Loaded::NewManager(CinematicDependencySource* source) {
  auto manager = std::make_unique<CinematicManager>(CinematicContext(node_, source, nullptr));
  manager->Factories()->Set("A", {&CreateRecordingAction, nullptr});
  manager->Factories()->Set("B", {&CreateRecordingAction, nullptr});
  manager->Factories()->Set("C", {&CreateRecordingAction, nullptr});
  manager->Factories()->Set("Silent", {&CreateRecordingAction, nullptr});
  manager->SetEnabled(true);
  return manager;
}

}  // namespace cinematic_test
