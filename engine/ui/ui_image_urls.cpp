/*
 * Builds the URLs of game images and resolves the "<group>/<name>" part of streamed ones to
 * textures. The registry keeps one counted resource set per group; ResolveImage gets a resource
 * reference from ResolveResource, then reads the texture out of its checked header. Group names
 * are lowercased both when stored and when looked up, so their case does not matter. The
 * constructor and destructor tie the registry to the formatter, which must therefore outlive it.
 */
#include "engine/ui/ui_image_urls.h"

#include "engine/ui/ui_texture_manager.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_object.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/texture_resources/texture_resource_header.h"

namespace {

std::string Lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

}  // namespace

oStringA UIImageReference::Url() const {
  if (!group.IsEmpty()) return oStringA::FromFormat("img://streamed:%s/%s", group.Text(), name.Text());
  return oStringA::FromFormat("img://res:%s", name.Text());
}

oStringA UIImageReference::NameText() const { return name.IsEmpty() ? oStringA() : oStringA(name.Text()); }

UIStreamedImageRegistry::UIStreamedImageRegistry(UINumberFormatter* formatter) : formatter_(formatter) {
  if (formatter_ != nullptr) formatter_->RegisterImageResolver(this, oStringA(kScheme));
}

UIStreamedImageRegistry::~UIStreamedImageRegistry() {
  // The formatter lets the resolver go before the sets are released, so that no path is handed to
  // a registry without its groups.
  if (formatter_ != nullptr) formatter_->UnregisterImageResolver(this);
  std::lock_guard<std::recursive_mutex> hold(lock_);
  for (auto& [name, set] : groups_) set->Release();
  groups_.clear();
}

void UIStreamedImageRegistry::SetGroup(const oStringA& group, ResourceObject* set) {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  const std::string key = Lower(group.Text());
  auto it = groups_.find(key);
  if (it != groups_.end()) {
    it->second->Release();
    groups_.erase(it);
  }
  if (set != nullptr) {
    set->AddRef();
    groups_[key] = set;
  }
}

size_t UIStreamedImageRegistry::GroupCount() const {
  std::lock_guard<std::recursive_mutex> hold(lock_);
  return groups_.size();
}

void UIStreamedImageRegistry::Report(std::atomic<bool>& once, const char* what, std::string_view path) {
  // The exchange lets one caller through per flag, even with several threads; later paths failing
  // for the same reason stay silent.
  if (once.exchange(true)) return;
  if (LogFile* log = LogFile::Instance()) {
    log->Write(0, oStringA::FromFormat("UI: no streamed image for \"%.*s\": %s", static_cast<int>(path.size()),
                                       path.data(), what));
  }
}

std::unique_ptr<ResourceRef> UIStreamedImageRegistry::ResolveResource(std::string_view path) {
  const size_t slash = path.find('/');
  if (slash == std::string_view::npos) {
    Report(noSlashLogged_, "the path names no group", path);
    return nullptr;
  }
  // The first slash splits: "hud/icons/a" gives group "hud" and name "icons/a", looked up as
  // "icons/a:tex".
  const std::string_view group = path.substr(0, slash);
  const oStringA name = oStringA::FromCharsMax(path.data() + slash + 1, static_cast<uint32_t>(path.size() - slash - 1));
  std::lock_guard<std::recursive_mutex> hold(lock_);
  auto it = groups_.find(Lower(group));
  if (it == groups_.end()) {
    Report(noGroupLogged_, "the group is not registered", path);
    return nullptr;
  }
  // Built while the lock is held, since SetGroup on another thread could otherwise release the set
  // between the lookup and its use here.
  return std::make_unique<ResourceRef>(name + oStringA(":tex"), it->second);
}

o3dTexture* UIStreamedImageRegistry::ResolveImage(std::string_view path) {
  std::unique_ptr<ResourceRef> resource = ResolveResource(path);
  if (resource == nullptr) return nullptr;
  ResourceManager* manager = ResourceManager::Get();
  if (manager == nullptr) return nullptr;
  manager->PlainLock();
  const TextureResourceHeader* header = UICheckedTextureHeader(resource.get());
  o3dTexture* texture = header != nullptr ? header->Texture() : nullptr;
  // The caller's reference has to be taken before `resource` is destroyed at return, and inside
  // the lock that covers reading the header.
  if (texture != nullptr) texture->AddRef();
  manager->PlainUnlock();
  return texture;
}
