// The services the body texture generators reach above or beside them: the
// graphics manager (the render device and the fragment render manager) and
// the item database (the texture of an item, for the noise graph's texture
// module).
//
// StandInGraphicsManagerSeam stands in for the graphics manager's accessor
// interface, whose owner is not built yet: it holds only the two operations
// the generators call (the interface's slots 9 and 28) and is replaced by
// that interface when it lands. IBodyTextureItems is the item database as
// these libraries use it; the game registers an implementation over its
// item database.
//
// Device thread (the thread that owns the render device).
#pragma once

class o3dDevice;
class o3dTexture;
class oFragmentRenderManager;

class StandInGraphicsManagerSeam {
 public:
  // The render device (the graphics manager's slot 9).
  virtual o3dDevice* GetRenderDevice() = 0;
  // The renderer's fragment render manager: its effect system, quad renderer
  // and default texture (slot 28).
  virtual oFragmentRenderManager* GetFragmentRenderManager() = 0;

 protected:
  ~StandInGraphicsManagerSeam() = default;
};

class IBodyTextureItems {
 public:
  static constexpr const char* kInterfaceName = "IBodyTextureItems";
  // The texture held by the resource "<name>_Texture" in the resource
  // context of the item called `name` (the item found by name, its data
  // reference and that reference's context), with one reference for the
  // caller; null when the item, the resource or its texture is not there.
  virtual o3dTexture* AcquireItemTexture(const char* name) = 0;

 protected:
  ~IBodyTextureItems() = default;
};
