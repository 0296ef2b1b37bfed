// Image references and the streamed images of movies.
//
// A screen that shows a game image holds a UIImageReference: the image's
// name and, for a streamed image, its stream group. Its URL is
// "img://streamed:<group>/<name>" or "img://res:<name>"; the UI kit asks the
// UI services for the first kind, and the formatter hands the text after
// "streamed:" to the streamed image registry.
//
// UIStreamedImageRegistry keeps the resource set of each stream group and
// resolves "<group>/<name>" to the texture resource of that name in the
// group's set. A path without "/" and a group not registered give no image
// (each said once in the log); a set that lacks the name gives the null
// resource.
//
// Threads: any; the registry guards its map with its own recursive lock.
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "engine/ui/ui_number_formatter.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class ResourceObject;
class ResourceRef;

struct UIImageReference {
  oSymbol name;
  oSymbol group;  // empty for a resident image

  oStringA Url() const;
  // The name's text (empty for the empty name).
  oStringA NameText() const;
};

class UIStreamedImageRegistry final : public IUIImageResolver {
 public:
  static constexpr const char* kScheme = "streamed";

  // Registers under "streamed" with the formatter (null: with none).
  explicit UIStreamedImageRegistry(UINumberFormatter* formatter);
  ~UIStreamedImageRegistry() override;
  UIStreamedImageRegistry(const UIStreamedImageRegistry&) = delete;
  UIStreamedImageRegistry& operator=(const UIStreamedImageRegistry&) = delete;

  // The group's resource set (counted while registered); a later set under
  // the same name (any case) replaces it; null removes the group.
  void SetGroup(const oStringA& group, ResourceObject* set);
  size_t GroupCount() const;

  // The texture resource of "<group>/<name>": a reference in the group's
  // set (bound to the null resource when the set lacks the name); null when
  // the path has no "/" or the group is not registered.
  std::unique_ptr<ResourceRef> ResolveResource(std::string_view path);
  // The resource's device texture with a reference for the caller; null
  // when it has none.
  o3dTexture* ResolveImage(std::string_view path) override;

 private:
  void Report(std::atomic<bool>& once, const char* what, std::string_view path);

  UINumberFormatter* formatter_;
  mutable std::recursive_mutex lock_;
  std::map<std::string, ResourceObject*> groups_;  // lower-case names
  std::atomic<bool> noSlashLogged_{false};
  std::atomic<bool> noGroupLogged_{false};
};

// A movie a screen names.
struct UIMovieReference {
  oSymbol name;
  // The name's text (empty for the empty name).
  oStringA NameText() const { return name.IsEmpty() ? oStringA() : oStringA(name.Text()); }
};
