// The images movies ask for with "LoadImage" (and the movie clips they ask
// for with "LoadMovie"): one request per script loader object, kept by the
// movie's communication manager. A path that
// begins with "img://" (any case) is a URL request and loads as it is; any
// other path names an icon, whose icon data ("UserInterfaceIconData", group
// "Project") gives its texture and, optionally, its stream group: it loads
// "img://streamed:<group>/<texture>" with a group, else
// "img://res:<texture>". An icon without icon data takes "NullIcon"'s.
// An icon of a stream group waits for the group: it registers with the
// movie's name poller under the group's name and loads once the poller
// reports it ready (at once when it was reported before).
//
// Loading: the request makes a "flash.net.URLRequest" of its URL and calls
// the loader's "load" with it; the kit's image loading finds the texture
// ("res": a packed texture; other protocols through the UI services' image
// resolvers). The request's end calls the loader's "unloadAndStop".
//
// Threads: the movie's advancing thread (the natives); the list goes on
// the game thread while the movie is not advancing.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/ui/ui_name_poller.h"
#include "platform/uikit/sui_value.h"
#include "src/core/memory/ptr32.h"

class ResourceObject;
namespace sui {
class Movie;
}  // namespace sui

// An icon's record: the texture name and the stream group (null: none),
// both terminated texts in the item's data.
struct UIIconDataRecord {
  Ptr32<const char> texture;
  Ptr32<const char> group;
};
static_assert(sizeof(UIIconDataRecord) == 8, "icon records are two 32-bit words");

namespace UIIconData {
constexpr const char* kGroup = "Project";
constexpr const char* kTypeName = "UserInterfaceIconData";
constexpr const char* kTag = "uiicon";
constexpr uint32_t kVersion = 1;
constexpr const char* kNullIcon = "NullIcon";

// Counted: every registration is matched by one unregistration.
void RegisterResourceType();
void UnregisterResourceType();
// The icon's texture and group ("" without one) from the scope's icon data
// (null scope: the running UI kit system's); false when the name has no
// icon data, or its texts lie outside the loaded data.
bool Find(ResourceObject* scope, const char* name, std::string* texture, std::string* group);
}  // namespace UIIconData

class UIImageRequest final : private UINamePoller::Listener {
 public:
  // Looks an icon up: its texture and group; false when it has no data.
  using IconLookup = std::function<bool(const char* name, std::string* texture, std::string* group)>;

  // The request of a path for a loader: a URL request when it begins with
  // "img://", else the icon's (or "NullIcon"'s) URL; an icon that resolves
  // to nothing has an empty URL and loads nothing.
  // A movie clip's request (`clip`) loads its path as it is.
  UIImageRequest(const sui::Value& loader, const sui::Value& second, const std::string& path, const IconLookup& icons,
                 bool clip = false);
  // Leaves the poller, calls the loader's "unloadAndStop" and lets both
  // values go.
  ~UIImageRequest();
  UIImageRequest(const UIImageRequest&) = delete;
  UIImageRequest& operator=(const UIImageRequest&) = delete;

  const std::string& Url() const { return url_; }
  bool IsIcon() const { return icon_; }
  const sui::Value& Loader() const { return loader_; }
  // The icon's stream group ("" for none and for URL requests).
  const std::string& Group() const { return group_; }
  // The loader's "load" with a URL request of the URL; its answer.
  bool Load(sui::Movie* movie);
  // Loads now, or, for an icon of a stream group with a poller, once the
  // poller reports the group ready. True once loaded or waiting.
  bool Start(sui::Movie* movie, UINamePoller* poller);
  bool Waiting() const { return poller_ != nullptr; }

 private:
  void OnNameReady(const oSymbol& name) override;

  sui::Value loader_;
  sui::Value second_;
  std::string url_;
  std::string group_;
  bool icon_;
  sui::Movie* movie_ = nullptr;
  UINamePoller* poller_ = nullptr;  // while waiting
  oSymbol waitingFor_;
};

class UIImageRequestList {
 public:
  // Icons are looked up by the function (empty: the running UI kit
  // system's icon data).
  explicit UIImageRequestList(UIImageRequest::IconLookup icons = {});
  // The movie's name poller that icons of stream groups wait on (null:
  // they load at once).
  void SetPoller(UINamePoller* poller) { poller_ = poller; }

  // "LoadImage" (path, loader, second value): a request made before for the
  // same loader is ended first; the new one starts and stays listed.
  // False (nothing listed) without a movie or a loader object.
  bool LoadImage(sui::Movie* movie, const std::string& path, const sui::Value& loader, const sui::Value& second);
  // "LoadMovie": as LoadImage, the path a movie file loaded as it is (no
  // icon lookup, no wait).
  bool LoadMovie(sui::Movie* movie, const std::string& path, const sui::Value& loader, const sui::Value& second);
  // "Unload": ends the loader's request; false when it has none.
  bool Unload(const sui::Value& loader);
  // Ends every request.
  void Clear() { requests_.clear(); }
  size_t Count() const { return requests_.size(); }
  const UIImageRequest* At(size_t index) const { return index < requests_.size() ? requests_[index].get() : nullptr; }

 private:
  bool Add(sui::Movie* movie, const std::string& path, const sui::Value& loader, const sui::Value& second, bool clip);
  UIImageRequest::IconLookup icons_;
  UINamePoller* poller_ = nullptr;
  std::vector<std::unique_ptr<UIImageRequest>> requests_;
};
