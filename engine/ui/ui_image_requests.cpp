/*
 * Feeds images and clips into a movie's loader objects, keeping one request per loader. A request
 * works out its URL at construction, from an icon record or straight from the path; Start then
 * loads at once or registers with the poller, and OnNameReady does the load later. The list
 * replaces and drops requests, and destroying one is what cancels its wait and unloads its loader.
 */
#include "engine/ui/ui_image_requests.h"

#include <cctype>
#include <mutex>

#include "engine/ui/ui_kit_system.h"
#include "engine/ui/ui_value.h"
#include "platform/uikit/sui_movie.h"
#include "src/core/memory/resource_arena.h"
#include "src/core/resource/resource_manager.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/resource/resource_type_info.h"

namespace {

std::mutex gIconTypeLock;
GenericResourceType* gIconType = nullptr;
// Registrations outstanding, guarded by gIconTypeLock like the type itself; gIconType exists while
// this is above 0.
uint32_t gIconTypeUsers = 0;

// A text of the loaded data: terminated within the arena, at most 255
// characters.
bool ArenaText(const ResourceArena* arena, const char* text, std::string* out) {
  if (text == nullptr) return false;
  // The bound counts the terminator: 255 characters end at index 255 and pass, 256 characters
  // fail. Each byte is checked against the arena before it is read.
  for (size_t n = 0; n < 256; ++n) {
    if (!arena->Contains(text + n, 1)) return false;
    if (text[n] == 0) {
      out->assign(text, n);
      return true;
    }
  }
  return false;
}

bool IsUrlPath(const std::string& path) {
  static const char kPrefix[] = "img://";
  if (path.size() < 6) return false;
  for (size_t i = 0; i < 6; ++i) {
    // tolower is undefined for negative values other than EOF, so a char that may be signed goes
    // through unsigned char first.
    if (std::tolower(static_cast<unsigned char>(path[i])) != kPrefix[i]) return false;
  }
  return true;
}

}  // namespace

void UIIconData::RegisterResourceType() {
  std::lock_guard<std::mutex> guard(gIconTypeLock);
  if (gIconTypeUsers++ == 0) gIconType = new GenericResourceType(kGroup, kTypeName, kVersion, kTag);
}

void UIIconData::UnregisterResourceType() {
  std::lock_guard<std::mutex> guard(gIconTypeLock);
  if (gIconTypeUsers == 0 || --gIconTypeUsers != 0) return;
  delete gIconType;
  gIconType = nullptr;
}

bool UIIconData::Find(ResourceObject* scope, const char* name, std::string* texture, std::string* group) {
  ResourceManager* manager = ResourceManager::Get();
  ResourceArena* arena = ResourceArena::Get();
  if (scope == nullptr) {
    UIKitSystem* kit = UIKitSystem::Get();
    scope = kit != nullptr ? kit->ResourceScope() : nullptr;
  }
  if (manager == nullptr || arena == nullptr || scope == nullptr || name == nullptr || name[0] == 0) return false;
  bool found = false;
  // The inner block below ends before PlainUnlock, so the reference is destroyed under the lock as
  // well.
  manager->PlainLock();
  {
    // Read under the lock: the overlay cannot unload meanwhile.
    ResourceRef ref(oStringA(name) + oStringA(":") + oStringA(kTag), scope);
    const auto* record = reinterpret_cast<const UIIconDataRecord*>(ref.DataAddress());
    if (record != nullptr && arena->Contains(record, sizeof(UIIconDataRecord))) {
      std::string t, g;
      // The texture name is required, while a null group is accepted and gives an empty string.
      // Both go into locals first, so a failed read leaves the caller's strings alone.
      found = ArenaText(arena, record->texture.Get(), &t) &&
              (record->group.Get() == nullptr || ArenaText(arena, record->group.Get(), &g));
      if (found) {
        *texture = t;
        *group = g;
      }
    }
  }
  manager->PlainUnlock();
  return found;
}

UIImageRequest::UIImageRequest(const sui::Value& loader, const sui::Value& second, const std::string& path,
                               const IconLookup& icons, bool clip)
    : loader_(loader), second_(second), icon_(!clip && !IsUrlPath(path)) {
  if (!icon_) {
    url_ = path;
    return;
  }
  std::string texture, group;
  // An icon that is not found falls back to the null icon's record; if that is missing too, url_
  // stays empty and Load refuses.
  const bool known = icons && (icons(path.c_str(), &texture, &group) || icons(UIIconData::kNullIcon, &texture, &group));
  if (!known || texture.empty()) return;
  url_ = group.empty() ? "img://res:" + texture : "img://streamed:" + group + "/" + texture;
  group_ = group;
}

UIImageRequest::~UIImageRequest() {
  // The poller was given this object's address, so the registration must go before the object
  // does.
  if (poller_ != nullptr) poller_->Unregister(waitingFor_, this);
  if (loader_.HasMember("unloadAndStop")) loader_.Invoke("unloadAndStop", nullptr, nullptr, 0);
}

// True can also mean that the load is merely waiting for its group; movie must then stay alive
// until the name is ready or the request is destroyed.
bool UIImageRequest::Start(sui::Movie* movie, UINamePoller* poller) {
  if (poller == nullptr || group_.empty()) return Load(movie);
  const oSymbol group{oStringA(group_.c_str())};
  if (!group.IsValid() || poller->Notified(group)) return Load(movie);
  movie_ = movie;
  poller_ = poller;
  waitingFor_ = group;
  poller->Register(group, this);
  return true;
}

void UIImageRequest::OnNameReady(const oSymbol& name) {
  if (poller_ == nullptr || name.Handle() != waitingFor_.Handle()) return;
  poller_->Unregister(waitingFor_, this);
  // Cleared so that a repeated notice is ignored and the destructor does not unregister a second
  // time.
  poller_ = nullptr;
  Load(movie_);
}

bool UIImageRequest::Load(sui::Movie* movie) {
  if (movie == nullptr || url_.empty()) return false;
  const sui::Value url = sui::Value::MakeString(url_);
  sui::Value request;
  movie->CreateObject(&request, "flash.net.URLRequest", &url, 1);
  sui::Value result;
  return request.IsObjectKind() && loader_.Invoke("load", &result, &request, 1);
}

UIImageRequestList::UIImageRequestList(UIImageRequest::IconLookup icons) : icons_(std::move(icons)) {
  if (!icons_) {
    icons_ = [](const char* name, std::string* texture, std::string* group) {
      return UIIconData::Find(nullptr, name, texture, group);
    };
  }
}

bool UIImageRequestList::Unload(const sui::Value& loader) {
  for (auto it = requests_.begin(); it != requests_.end(); ++it) {
    if (KitValue::Equals((*it)->Loader(), loader)) {
      // Erasing runs the request's destructor, which does the unregistering and the unloadAndStop
      // call.
      requests_.erase(it);
      return true;
    }
  }
  return false;
}

bool UIImageRequestList::LoadImage(sui::Movie* movie, const std::string& path, const sui::Value& loader,
                                   const sui::Value& second) {
  return Add(movie, path, loader, second, false);
}

bool UIImageRequestList::LoadMovie(sui::Movie* movie, const std::string& path, const sui::Value& loader,
                                   const sui::Value& second) {
  return Add(movie, path, loader, second, true);
}

bool UIImageRequestList::Add(sui::Movie* movie, const std::string& path, const sui::Value& loader,
                             const sui::Value& second, bool clip) {
  if (movie == nullptr || !loader.IsObjectKind()) return false;
  // The old request has to go first: its destructor calls unloadAndStop on this same loader, which
  // after the new load would hit the new content.
  Unload(loader);
  // Held by pointer so that the address given to the poller stays the same when requests_ grows.
  auto request = std::make_unique<UIImageRequest>(loader, second, path, icons_, clip);
  // The result is not passed on: a request that could not load stays in the list until its loader
  // is unloaded or reused, and Add still answers true.
  request->Start(movie, poller_);
  requests_.push_back(std::move(request));
  return true;
}
