// Movies drawn into the scene or into a view. A UIMovieBinding is an
// interface reference that also owns the movie's UIMovie: the movie's
// render target as the render side sees it, with the two parameter blocks
// it is drawn with (UIMovieMaterial: the movie's texture and its metrics;
// UIBackgroundMaterial: the popup background behind it). The UIMovie
// listens under the movie's name in the manager's named resources; once
// they are ready the binding builds the movie's mesh-and-texture handle
// from them, and from then on it is ready when its interface is. The
// binding draws its handle while drawing is enabled, it is ready, it has
// been opened once and its interface is open or still closing (a movie
// that plays its closing animation stays drawn until it reports
// "UIClosed").
//
// A binding shown on a 3D screen (a cockpit panel) also has a screen model:
// the model instance its movie is shown on, submitted with the scene while
// the owner reports the screen visible, the binding is open and its
// interface is open or closing.
//
// Threads: the game thread (bindings and movies are counted by plain
// integers); the textures reach a movie from the registry's thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/renderer/material_param_block.h"
#include "engine/ui/ui_interface_node.h"
#include "engine/ui/ui_interface_ref.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class IModelInstance;
class ModelRenderContext;
class o3dTexture;
class o3dxEffect;

// What reports whether a binding's 3D screen is to be seen (the panel or
// component that shows the movie on its model).
class IUIScreenOwner {
 public:
  virtual bool IsScreenVisible() const = 0;

 protected:
  ~IUIScreenOwner() = default;
};

// A parameter block laid out once by its owner: named values of the
// block's kinds, each set through the block's typed setters.
class UIParamBlock {
 public:
  struct Field {
    const char* name;
    uint16_t kind;
  };
  // The fields in kind order (a field list out of order is a contract
  // fault).
  explicit UIParamBlock(const std::vector<Field>& fields);
  ~UIParamBlock();
  UIParamBlock(const UIParamBlock&) = delete;
  UIParamBlock& operator=(const UIParamBlock&) = delete;
  MaterialParamBlock& Block() { return *block_; }
  const MaterialParamBlock& Block() const { return *block_; }

 private:
  std::vector<uint8_t> bytes_;
  std::vector<oSymbol> names_;
  std::unique_ptr<MaterialParamBlock> block_;
};

// The parameters a movie's texture is drawn with.
class UIMovieMaterial {
 public:
  static constexpr const char* kTextureName = "pDiffuse_AlphaTexture";
  static constexpr const char* kMetricsName = "pDiffuse_AlphaMetrics";

  // `viewName` null or empty: none.
  explicit UIMovieMaterial(const char* viewName = nullptr);
  ~UIMovieMaterial();
  UIMovieMaterial(const UIMovieMaterial&) = delete;
  UIMovieMaterial& operator=(const UIMovieMaterial&) = delete;

  const oStringA& ViewName() const { return viewName_; }
  // The texture is held with a reference (null: none).
  void SetTexture(o3dTexture* texture);
  o3dTexture* Texture() const;
  void SetMetrics(const float metrics[4]);
  void GetMetrics(float metrics[4]) const;
  // A parameter update from the movie's current render texture: a texture
  // other than the last one seen counts one change; the metrics become
  // {width, height, 1/width, 1/height} of its 16-bit size ({0, 0, 0, 0}
  // without one), written and counted only when they differ. Answers the
  // changes counted (also added to Changes()).
  uint32_t UpdateFromTexture(o3dTexture* texture);
  uint32_t Changes() const { return changes_; }
  const MaterialParamBlock& Block() const { return params_.Block(); }
  void Apply(o3dxEffect* effect) const;

  // The render side's mark (set while it holds the material) and the hook
  // it calls when it lets the material go: the texture is dropped.
  bool IsRegistered() const { return registered_; }
  void SetRegistered(bool registered) { registered_ = registered; }
  void OnReleased();

 private:
  oStringA viewName_;
  UIParamBlock params_;
  bool registered_ = false;
  uint32_t changes_ = 0;
};

// The parameters of a popup background: three scroll and noise vectors,
// the noise scale, the background alpha, the minimal-effects flag, and the
// alpha of the "PopupBackground" technique (a second parameter of the same
// name, written after the technique's own values).
class UIBackgroundMaterial {
 public:
  static constexpr const char* kTechnique = "PopupBackground";
  static constexpr const char* kScrollA = "pCloudynessScrollA";
  static constexpr const char* kScrollB = "pCloudynessScrollB";
  static constexpr const char* kNoiseOffset = "pNoiseOffset";
  static constexpr const char* kNoiseScale = "pNoiseScale";
  static constexpr const char* kAlpha = "pBackgroundAlpha";
  static constexpr const char* kMinimalGuiFx = "pMinimalGuiFX";

  UIBackgroundMaterial();
  UIBackgroundMaterial(const UIBackgroundMaterial&) = delete;
  UIBackgroundMaterial& operator=(const UIBackgroundMaterial&) = delete;

  void SetScrollA(const float v[4]) { effect_.Block().SetVector(0, v); }
  void SetScrollB(const float v[4]) { effect_.Block().SetVector(1, v); }
  void SetNoiseOffset(const float v[4]) { effect_.Block().SetVector(2, v); }
  void SetNoiseScale(float scale);
  // The effect's alpha and the technique's.
  void SetAlpha(float effectAlpha, float techniqueAlpha);
  void SetMinimalGuiFx(bool minimal) { effect_.Block().SetInt(0, minimal ? 1 : 0); }
  const MaterialParamBlock& EffectBlock() const { return effect_.Block(); }
  const MaterialParamBlock& TechniqueBlock() const { return technique_.Block(); }
  // Writes the effect's values; then, when the technique that draws is
  // "PopupBackground", the technique's alpha over them.
  void Apply(o3dxEffect* effect, const char* technique) const;

 private:
  UIParamBlock effect_;
  UIParamBlock technique_;
};

// What a movie is drawn with once its resources are ready: its texture
// (null: the renderer's blank texture) and its two materials.
class UIMovieHandle {
 public:
  UIMovieHandle(const char* movieName, o3dTexture* texture, UIMovieMaterial* material,
                UIBackgroundMaterial* background);
  ~UIMovieHandle();
  UIMovieHandle(const UIMovieHandle&) = delete;
  UIMovieHandle& operator=(const UIMovieHandle&) = delete;
  // "MeshAndTextureHandle for movie '<name>'".
  const oStringA& DebugName() const { return debugName_; }
  o3dTexture* Texture() const { return texture_; }
  UIMovieMaterial* Material() const { return material_; }
  UIBackgroundMaterial* Background() const { return background_; }
  // The material's parameters updated from the handle's texture (the
  // movie's parameter update); the changes counted (0 without a material).
  // Every draw makes it, and so does the frame end for a movie seen only
  // through its texture.
  uint32_t UpdateMaterial();
  // One draw of the handle: its material updated.
  void Draw();
  uint32_t Draws() const { return draws_; }

 private:
  oStringA debugName_;
  o3dTexture* texture_;
  UIMovieMaterial* material_;
  UIBackgroundMaterial* background_;
  uint32_t draws_ = 0;
};

class UIMovie final : public UIInterfaceListener {
 public:
  // Registers under the movie name in the owner's manager's named
  // resources (the first listener of the name makes its node).
  UIMovie(IUserInterface* owner, const char* movieName, const char* viewName);
  void AddRef() { ++refs_; }
  void Release() {
    if (--refs_ == 0) delete this;
  }

  const oSymbol& Name() const { return name_; }
  UIMovieMaterial& Material() { return material_; }
  UIBackgroundMaterial& Background() { return background_; }
  UIMovieHandle* Handle() const { return handle_.get(); }
  // Builds the handle once the resources named after the movie are ready;
  // true once it exists.
  bool LoadWhenReady();
  // The last texture the registry handed the movie (null: blank).
  void OnTexture(o3dTexture* texture) override;

 private:
  ~UIMovie() override;
  int32_t refs_ = 1;
  IUserInterface* owner_;
  oSymbol name_;
  UIMovieMaterial material_;
  UIBackgroundMaterial background_;
  std::unique_ptr<UIMovieHandle> handle_;
  bool registered_ = false;
};

// What a binding registers with IUserInterface: its movie's loading once
// its resources are ready, its drawing, and the material of a movie seen
// only through its texture.
class UIMovieBindingListener {
 public:
  virtual void LoadWhenReady() = 0;
  // True when the handle was drawn.
  virtual bool Draw() = 0;
  // A movie seen only through its texture is drawn into its render target
  // and never on the screen, so no draw updates its material: its handle's
  // material is updated here instead. True when it was.
  virtual bool FollowTexture() = 0;

 protected:
  ~UIMovieBindingListener() = default;
};

class UIMovieBinding : public UIInterfaceRef, private UIMovieBindingListener {
 public:
  // With a view: the reference of the movie's interface, the movie (its
  // material registered with the owner under the interface's name) and the
  // binding's listener registered with the owner.
  UIMovieBinding(IUserInterface* owner, const char* movieName, const char* viewName, const char* bindingName);
  // Without a view: the reference and a material of the view's name,
  // registered under the interface's name; no movie, no listener.
  UIMovieBinding(IUserInterface* owner, const char* interfaceName, const char* viewName);
  ~UIMovieBinding() override;

  // Ready for invokes and the movie's handle exists.
  bool IsReady() const override;
  void SetDrawingEnabled(bool enabled) { drawingEnabled_ = enabled; }
  bool DrawingEnabled() const { return drawingEnabled_; }
  const oSymbol& BindingName() const { return bindingName_; }
  UIMovie* Movie() const { return movie_; }
  UIMovieMaterial* Material() { return movie_ != nullptr ? &movie_->Material() : &ownMaterial_; }
  // What the owner calls: the handle is built once the resources are
  // ready; drawn while enabled, ready, opened once and open or closing.
  void LoadWhenReady() override;
  bool Draw() override;
  // While its interface is texture-only and its handle exists: the
  // handle's material update.
  bool FollowTexture() override;
  UIMovieBindingListener* Listener() { return this; }

  // The model the movie is shown on and the owner reporting its
  // visibility (either null: no screen); neither is owned.
  void SetScreenModel(IModelInstance* model, const IUIScreenOwner* owner) {
    screenModel_ = model;
    screenOwner_ = owner;
  }
  IModelInstance* ScreenModel() const { return screenModel_; }
  // The scene's draw of the screen model: submitted to the context while the
  // owner reports it visible, the binding is open and its interface is in
  // either display state. True when submitted.
  bool RenderScreen(ModelRenderContext* context);

 private:
  oSymbol bindingName_;
  UIMovie* movie_ = nullptr;
  UIMovieMaterial ownMaterial_;
  bool drawingEnabled_ = true;
  IModelInstance* screenModel_ = nullptr;
  const IUIScreenOwner* screenOwner_ = nullptr;
};
