// The services the body texture generators reach beside them: the item
// database (the texture of an item, for the noise graph's texture module
// and the reference body classes, and the levels of it to stream).
// The graphics manager they draw with (its render device and fragment render
// manager) is `IGraphicsManager`. IBodyTextureItems is the item database as
// these libraries use it; the game registers an implementation over its
// item database.
//
// Device thread (the thread that owns the render device).
#pragma once

class o3dTexture;

class IBodyTextureItems {
 public:
  static constexpr const char* kInterfaceName = "IBodyTextureItems";
  // The texture held by the resource "<name>_Texture" in the resource
  // context of the item called `name` (the item found by name, its data
  // reference and that reference's context), with one reference for the
  // caller; null when the item, the resource or its texture is not there.
  virtual o3dTexture* AcquireItemTexture(const char* name) = 0;
  // Asks for the texture parts "off", "Textures_L1" and "Textures_L2" of
  // the item called `name` with these weights (a part is streamed while its
  // weight is above 0). Databases that stream nothing ignore it.
  virtual void RequestItemTextureLevels(const char* name, const float weights[3]) {
    (void)name;
    (void)weights;
  }

 protected:
  ~IBodyTextureItems() = default;
};
