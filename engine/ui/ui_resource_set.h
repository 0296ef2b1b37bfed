// The UI's resource set: one node over the UI component's own resource
// groups (its movies and its textures) and the start-up groups it shares
// (the main group and the localised strings of the current language, whose
// node follows a language change), searched in slot order, and the
// "NullTexture" texture found there, which movies show for an image whose
// texture is missing. Install hands both to the UI kit system through the
// number formatter (which becomes the system's services); Withdraw takes
// the node back out of the system.
//
// Threads: the game thread (the resource system's own locks cover the node).
#pragma once

#include <cstdint>

#include "src/core/resource/resource_ref.h"

class ResourceObject;
class ResourceOverlayNode;
class UINumberFormatter;

class UIResourceSet {
 public:
  // Slots of the groups: the movies', the textures', the start-up main
  // group and the localised strings.
  enum Group : uint32_t { kMovies, kTextures, kStartupMain, kLocalised, kGroupCount };
  static constexpr const char* kNullTexture = "NullTexture:tex";

  UIResourceSet();
  // Withdraws the node when installed, then lets it go.
  ~UIResourceSet();
  UIResourceSet(const UIResourceSet&) = delete;
  UIResourceSet& operator=(const UIResourceSet&) = delete;

  // Puts a group into its slot (counted; null empties it) and looks
  // "NullTexture" up again.
  void SetGroup(uint32_t group, ResourceObject* object);
  ResourceOverlayNode* Node() const { return node_; }
  // "NullTexture" in the set (bound to nothing when no group has it).
  const ResourceRef& NullTexture() const { return nullTexture_; }

  // The formatter becomes the UI kit system's services, with this node as
  // a resource list and "NullTexture" as the blank texture (none when the
  // set lacks it). False without a running system.
  bool Install(UINumberFormatter* formatter);
  // The node leaves the system's resource list (nothing when not
  // installed or the system is gone).
  void Withdraw();
  bool IsInstalled() const { return installed_; }

 private:
  ResourceOverlayNode* node_;
  ResourceRef nullTexture_;
  bool installed_ = false;
};
