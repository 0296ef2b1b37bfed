/*
 * Ties the cache to a game object: activation reads the size limit and subscribes to the frame
 * update, which polls mounted files until deactivation. Requests travel from the cache through
 * this component to the current server admin, and the answers come back through the receiver
 * interface into the same cache. The two component types are created and destroyed by a shared
 * user count.
 */
#include "game/gameflow/client_resource_components.h"

#include "engine/objects/component_type.h"
#include "engine/objects/root_object_provider.h"
#include "engine/replication/object_log.h"
#include "game/gameflow/server_admin_register.h"
#include "src/core/app/framework_application.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/xml/xml_document.h"

const UpdatePass<ClientResourceCacheComponent, &ClientResourceCacheComponent::slot_, float,
                 &ClientResourceCacheComponent::Update>
    ClientResourceCacheComponent::kPass;

namespace {

// The resource manager's root folder, where the item database looks for
// "ClientResource/Win32/..." too (empty: the working folder).
oStringA ClientResourceCacheBase() {
  const ResourceManager* manager = ResourceManager::Get();
  oStringA base = manager != nullptr ? manager->rootFolder : oStringA();
  const uint32_t length = static_cast<uint32_t>(base.Length());
  // "C:\game" becomes "C:\game/", and the cache later turns the slash into its own separator. An
  // empty base stays empty, since a lone "/" would make the path rooted instead of relative to the
  // working folder.
  if (length != 0 && base.Text()[length - 1] != '/' && base.Text()[length - 1] != '\\') base += oStringA("/");
  return base;
}

}  // namespace

// The component passes itself as the downloader while still under construction; the cache's
// constructor only stores the pointer and requests nothing yet.
ClientResourceCacheComponent::ClientResourceCacheComponent(GameObject* owner, const void* data)
    : ComponentBase(owner, data), cache_(ClientResourceCacheBase(), this) {}

ClientResourceCacheComponent::~ClientResourceCacheComponent() = default;

void ClientResourceCacheComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IClientResourceCache>(registry, this, clearing);
  RegisterInterface<IClientResourceReceiver>(registry, this, clearing);
}

void ClientResourceCacheComponent::ReadSettings() {
  auto* application = static_cast<IApplication*>(LookupInterface(InterfaceIdOf<IApplication>()));
  const XmlDocument* store = application != nullptr ? application->GetSettingsStore() : nullptr;
  // Starts from the defaults on each activation, so a missing application, store or value gives
  // 256 MB and not the limit of an earlier activation.
  ClientResourceCacheSettings settings;
  oStringA notes;
  settings.Read(store != nullptr ? store->Root() : nullptr, &notes);
  if (!notes.IsEmpty()) ObjectLogFormat(1, "%s: %s", kClassName, notes.Text());
  cache_.SetSettings(settings);
}

std::shared_ptr<ClientResourceFile> ClientResourceCacheComponent::GetMountedFile(const oStringA& name) {
  const auto* root = LookupInterface<IRootObjectProvider>();
  // The core node is looked up on each call. Without a root provider the file is still mounted,
  // but its node goes into no tree.
  return cache_.GetMountedFile(name, root != nullptr ? root->GetCoreResourceNode() : nullptr);
}

void ClientResourceCacheComponent::OnActivated() {
  ReadSettings();
  SubscriberSlot::SubscribeFrameUpdate(slot_, kPass);
  subscribed_ = true;
}

void ClientResourceCacheComponent::OnDeactivated() {
  // The flag makes a deactivation without a preceding activation, or a second one, do nothing.
  if (!subscribed_) return;
  SubscriberSlot::UnsubscribeFrameUpdate(slot_, kPass);
  subscribed_ = false;
}

bool ClientResourceCacheComponent::Update(float dt) {
  (void)dt;
  cache_.Update();
  return false;
}

bool ClientResourceCacheComponent::RequestClientResource(const oStringA& platform, const oStringA& name,
                                                         bool digestWanted, bool contentWanted) {
  // Looked up for each request, so a changed server admin is used from the next request on. False
  // covers a missing register, a missing admin and a request the admin turned down.
  const ServerAdminRegister* servers = LookupInterface<ServerAdminRegister>();
  ServerAdmin* admin = servers != nullptr ? servers->GetServerAdmin() : nullptr;
  return admin != nullptr && admin->RequestClientResource(platform, name, digestWanted, contentWanted);
}

namespace {

std::unique_ptr<ComponentType<ClientResourceCacheComponent>> gCacheType;
std::unique_ptr<ComponentType<ClientResourceHolder>> gHolderType;
int32_t gClientResourceTypeUsers = 0;

}  // namespace

void RegisterClientResourceComponents() {
  // Only the first user creates the types; later calls just raise the count.
  if (gClientResourceTypeUsers++ > 0) return;
  gCacheType = std::make_unique<ComponentType<ClientResourceCacheComponent>>(
      ClientResourceCacheComponent::kClassName, ClientResourceCacheComponent::kPoolElements,
      FixedPool::kUnlimitedBlocks, ClientResourceCacheComponent::kClassKey);
  gHolderType = std::make_unique<ComponentType<ClientResourceHolder>>(
      ClientResourceHolder::kClassName, ClientResourceHolder::kPoolElements, FixedPool::kUnlimitedBlocks,
      ClientResourceHolder::kClassKey);
}

void UnregisterClientResourceComponents() {
  // The test for 0 comes first so that a surplus call cannot push the count to -1. From there the
  // next registration would only bring it back to 0, and the matching call here would return
  // without destroying the types.
  if (gClientResourceTypeUsers == 0 || --gClientResourceTypeUsers > 0) return;
  gCacheType.reset();
  gHolderType.reset();
}
