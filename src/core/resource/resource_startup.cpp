#include "src/core/resource/resource_startup.h"

#include "src/core/file/file_system.h"
#include "src/core/platform/time.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_system.h"
#include "src/core/resource/resource_type_info.h"

namespace {
ResourceOverlayNode* gCoreNode = nullptr;
}

ResourceOverlayNode* GetCoreResourceNode() { return gCoreNode; }

ResourceRef ResourceRefOfType(const char* name, const ResourceTypeInfo& type) {
  return ResourceRef(type.QualifyName(name), gCoreNode);
}

bool ResourceStartup::Start(const char* basePath) {
  if (ResourceManager::Get() == nullptr || node_ != nullptr) return false;
  node_ = ResourceSystem::NewOverlayNode(kNodeSlots);
  if (node_ == nullptr) return false;
  gCoreNode = node_;
  if (basePath != nullptr && basePath[0] != '\0') {
    base_ = MountOverlay(node_, kBaseSlot, basePath);
    oStringA final(basePath);
    final.AppendCString("_Final");
    oStringA finalFile(final);
    finalFile.AppendCString(".ovl");
    oStringA rooted = ResourceManager::Get()->rootFolder;
    const bool hasDrive = final.Length() > 1 && final[1] == ':';
    if (!hasDrive && !final.StartsWith("//") && !rooted.IsEmpty()) finalFile = rooted + finalFile;
    if (oFileSystem::Exists(finalFile)) final_ = MountOverlay(node_, kFinalSlot, final.Text());
  }
  root_ = ResourceRef(oStringA("RootGameObject"), node_);
  return true;
}

void ResourceStartup::Stop() {
  if (node_ == nullptr) return;
  UnmountOverlay(node_, kBaseSlot, &base_);
  UnmountOverlay(node_, kFinalSlot, &final_);
  root_ = ResourceRef();
  if (gCoreNode == node_) gCoreNode = nullptr;
  node_->Release();
  node_ = nullptr;
}

void ResourceStartup::ServiceFrame(uint64_t budgetMicroseconds) {
  ResourceManager* manager = ResourceManager::Get();
  if (manager == nullptr) return;
  const int64_t start = GetPerformanceCounter();
  for (int32_t round = 0; round < kServiceRounds; ++round) {
    manager->RunCompletions();
    const uint64_t spent = static_cast<uint64_t>(GetPerformanceCounter() - start) / 1000;
    if (spent >= budgetMicroseconds) break;
    manager->Service(budgetMicroseconds - spent);
    if (static_cast<uint64_t>(GetPerformanceCounter() - start) / 1000 >= budgetMicroseconds) break;
  }
}
