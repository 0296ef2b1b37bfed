/*
 * Carries a movie's texture from the named resources to the parameter blocks it is drawn with. A
 * UIMovie registers under its name, and LoadWhenReady builds its handle once those resources are
 * ready; OnTexture drops the handle again when the texture changes. The handle borrows the movie's
 * materials, and its draws refresh the movie material from the texture. UIMovieBinding holds one
 * reference to the movie, registers its material and itself with the owner, and decides from the
 * interface's state whether to draw.
 */
#include "engine/ui/ui_movie_binding.h"

#include <cstring>

#include "engine/model/model_instance_interface.h"
#include "engine/ui/ui_movie_interface.h"
#include "engine/ui/ui_movie_manager.h"
#include "engine/ui/ui_named_resources.h"
#include "src/core/o3d/o3d_texture.h"
#include "src/core/o3dx/o3dx_effect.h"
#include "src/core/platform/engine_assert.h"

void IUserInterface::DeferRelease(UIMovie* movie) {
  if (movie != nullptr) movie->Release();
}

// ---- parameter blocks ----

UIParamBlock::UIParamBlock(const std::vector<Field>& fields) {
  const size_t count = fields.size();
  // The field count and the per-kind counts below are each stored in a single byte, hence the
  // limit of 255 fields.
  ENGINE_ASSERT(count < 256);
  // The buffer holds the header, then one record per field, then the values in field order. This
  // first pass settles each value's offset and the total size before anything is written.
  size_t size = MaterialParamBlock::kHeaderBytes + count * MaterialParamBlock::kRecordBytes;
  std::vector<size_t> offsets;
  for (const Field& field : fields) {
    offsets.push_back(size);
    size += static_cast<size_t>(MaterialParamBlock::ValueBytes(uint32_t{field.kind}, 1u));
  }
  // A record stores its value's offset in 16 bits, so the whole block has to stay within that
  // range.
  ENGINE_ASSERT(size <= 0xFFFF);
  bytes_.assign(size, 0);
  // firstRecord[k - 1]: the records of the kinds below k.
  for (uint16_t kind = 1; kind < MaterialParamBlock::kKindCount; ++kind) {
    // With three vectors, one int and two values, as in UIBackgroundMaterial's effect block, the
    // int kind gets 3 and the value kind gets 4: the positions of their first records.
    uint32_t below = 0;
    for (const Field& field : fields) below += field.kind < kind ? 1 : 0;
    bytes_[kind - 1] = static_cast<uint8_t>(below);
  }
  bytes_[8] = static_cast<uint8_t>(count);
  for (size_t i = 0; i < count; ++i) {
    // Fields of one kind must sit together in rising kind order, or the first-record counts above
    // would point at records of another kind.
    ENGINE_ASSERT(i == 0 || fields[i - 1].kind <= fields[i].kind);
    // The record carries just the symbol's handle, so names_ keeps the symbol itself for as long
    // as the block exists.
    names_.emplace_back(oStringA(fields[i].name));
    const uint16_t record[3] = {names_.back().Handle(), fields[i].kind, static_cast<uint16_t>(offsets[i])};
    std::memcpy(bytes_.data() + MaterialParamBlock::kHeaderBytes + i * MaterialParamBlock::kRecordBytes, record,
                sizeof(record));
  }
  block_ = std::make_unique<MaterialParamBlock>(bytes_.data(), bytes_.size());
}

// Runs while the block and its bytes still exist; the members are destroyed after this body,
// block_ before the bytes it was built on.
UIParamBlock::~UIParamBlock() { block_->ReleaseTextures(); }

// ---- materials ----

UIMovieMaterial::UIMovieMaterial(const char* viewName)
    : viewName_(viewName != nullptr ? viewName : ""),
      params_({{kMetricsName, MaterialParamBlock::kVector}, {kTextureName, MaterialParamBlock::kTexture}}) {}

UIMovieMaterial::~UIMovieMaterial() = default;

// The setters' index counts within one kind, not over the field list: the texture is the second
// field but texture 0.
void UIMovieMaterial::SetTexture(o3dTexture* texture) { params_.Block().SetTexture(0, texture); }

o3dTexture* UIMovieMaterial::Texture() const { return params_.Block().GetTexture(0); }

void UIMovieMaterial::SetMetrics(const float metrics[4]) { params_.Block().SetVector(0, metrics); }

void UIMovieMaterial::GetMetrics(float metrics[4]) const {
  // GetRecord, unlike the setters, is given a position in the field list, and the metrics are
  // field 0. The 16 bytes are the four floats.
  const MaterialParamBlock& block = params_.Block();
  std::memcpy(metrics, block.Data() + block.GetRecord(0).offset, 16);
}

// Texture and metrics are compared separately: a new texture of another size counts 2, a new one
// of the same size 1, the same texture resized 1, and an unchanged one 0.
uint32_t UIMovieMaterial::UpdateFromTexture(o3dTexture* texture) {
  uint32_t changes = 0;
  if (texture != Texture()) {
    SetTexture(texture);
    ++changes;
  }
  float metrics[4] = {0, 0, 0, 0};
  // The texture's 16-bit sides; a side of 0 gives no metrics at all rather
  // than an infinite inverse.
  const auto width = static_cast<uint16_t>(texture != nullptr ? texture->Width() : 0);
  const auto height = static_cast<uint16_t>(texture != nullptr ? texture->Height() : 0);
  if (width != 0 && height != 0) {
    // A 1024 x 512 texture gives {1024, 512, 0.0009765625, 0.001953125}.
    metrics[0] = width;
    metrics[1] = height;
    metrics[2] = 1.0f / width;
    metrics[3] = 1.0f / height;
  }
  float stored[4];
  GetMetrics(stored);
  // Comparing bits is enough, since equal sizes yield the same four floats on each update.
  if (std::memcmp(stored, metrics, sizeof(metrics)) != 0) {
    SetMetrics(metrics);
    ++changes;
  }
  changes_ += changes;
  return changes;
}

void UIMovieMaterial::Apply(o3dxEffect* effect) const {
  if (effect != nullptr) params_.Block().ApplyByName(effect);
}

// The metrics keep their last values here; the next UpdateFromTexture brings them in line with
// whatever texture it is given.
void UIMovieMaterial::OnReleased() { SetTexture(nullptr); }

UIBackgroundMaterial::UIBackgroundMaterial()
    : effect_({{kScrollA, MaterialParamBlock::kVector},
               {kScrollB, MaterialParamBlock::kVector},
               {kNoiseOffset, MaterialParamBlock::kVector},
               {kMinimalGuiFx, MaterialParamBlock::kInt},
               {kNoiseScale, MaterialParamBlock::kValue},
               {kAlpha, MaterialParamBlock::kValue}}),
      technique_({{kAlpha, MaterialParamBlock::kValue}}) {
  // The blocks start zeroed, so without these calls both alphas would begin at 0. The scroll and
  // offset vectors do stay zero until they are set.
  SetNoiseScale(0.0f);
  SetAlpha(1.0f, 1.0f);
  SetMinimalGuiFx(true);
}

namespace {
// SetValue is given the float's bit pattern, not a converted number: 1.0f becomes 0x3F800000,
// where a plain conversion would give 1.
uint32_t Bits(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, 4);
  return bits;
}
}  // namespace

void UIBackgroundMaterial::SetNoiseScale(float scale) { effect_.Block().SetValue(0, Bits(scale)); }

void UIBackgroundMaterial::SetAlpha(float effectAlpha, float techniqueAlpha) {
  // Index 1 because the noise scale is the effect block's value 0; the technique block has the
  // alpha as its one value.
  effect_.Block().SetValue(1, Bits(effectAlpha));
  technique_.Block().SetValue(0, Bits(techniqueAlpha));
}

void UIBackgroundMaterial::Apply(o3dxEffect* effect, const char* technique) const {
  if (effect == nullptr) return;
  // Both blocks write a parameter of the same name, so the order decides which alpha remains.
  effect_.Block().ApplyByName(effect);
  if (technique != nullptr && std::strcmp(technique, kTechnique) == 0) technique_.Block().ApplyByName(effect);
}

// ---- handle ----

UIMovieHandle::UIMovieHandle(const char* movieName, o3dTexture* texture, UIMovieMaterial* material,
                             UIBackgroundMaterial* background)
    : debugName_(oStringA("MeshAndTextureHandle for movie '") + oStringA(movieName != nullptr ? movieName : "") +
                 oStringA("'")),
      texture_(texture),
      material_(material),
      background_(background) {
  // The texture is the one thing the handle holds a reference to. The two materials are plain
  // pointers into the UIMovie, which must outlive the handle.
  if (texture_ != nullptr) texture_->AddRef();
}

UIMovieHandle::~UIMovieHandle() {
  if (texture_ != nullptr) texture_->Release();
}

uint32_t UIMovieHandle::UpdateMaterial() { return material_ != nullptr ? material_->UpdateFromTexture(texture_) : 0; }

void UIMovieHandle::Draw() {
  UpdateMaterial();
  ++draws_;
}

// ---- movie ----

UIMovie::UIMovie(IUserInterface* owner, const char* movieName, const char* viewName)
    : owner_(owner), name_(oStringA(movieName != nullptr ? movieName : "")), material_(viewName) {
  // Registration hands out `this`, so it waits until all members are built. registered_ records
  // the outcome, and the destructor unregisters only after a success.
  ScaleformManager* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
  if (manager != nullptr) registered_ = manager->NamedResources().Register(name_, this) != nullptr;
}

UIMovie::~UIMovie() {
  // The handle goes before the registration does, so an OnTexture arriving in between finds no
  // handle and returns.
  handle_.reset();
  ScaleformManager* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
  if (registered_ && manager != nullptr) manager->NamedResources().Unregister(name_, this);
}

bool UIMovie::LoadWhenReady() {
  // Repeated calls are cheap and keep the existing handle, along with its draw count.
  if (handle_ != nullptr) return true;
  ScaleformManager* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
  // Readiness decides, not the texture: a ready name whose texture is null still gets a handle.
  if (manager == nullptr || !manager->NamedResources().IsReady(name_)) return false;
  handle_ = std::make_unique<UIMovieHandle>(name_.Text(), manager->NamedResources().TextureOf(name_), &material_,
                                            &background_);
  return true;
}

void UIMovie::OnTexture(o3dTexture* texture) {
  // A texture withdrawn (the movie unloaded) or replaced takes the handle
  // with it; the next load-when-ready builds it anew.
  if (handle_ == nullptr) return;
  ScaleformManager* manager = owner_ != nullptr ? owner_->Manager() : nullptr;
  const bool ready = manager != nullptr && manager->NamedResources().IsReady(name_);
  // Being told of the same texture again while the name is ready leaves the handle as it is.
  if (!ready || texture != handle_->Texture()) handle_.reset();
}

// ---- binding ----

UIMovieBinding::UIMovieBinding(IUserInterface* owner, const char* movieName, const char* viewName,
                               const char* bindingName)
    : UIInterfaceRef(owner, movieName), bindingName_(oStringA(bindingName != nullptr ? bindingName : "")) {
  // A new UIMovie starts with a count of 1, and that reference belongs to this binding until the
  // destructor gives it up.
  movie_ = new UIMovie(owner, movieName, viewName);
  if (Owner() != nullptr) {
    Owner()->RegisterMovieMaterial(Name(), &movie_->Material());
    Owner()->AddBindingListener(this);
  }
}

UIMovieBinding::UIMovieBinding(IUserInterface* owner, const char* interfaceName, const char* viewName)
    : UIInterfaceRef(owner, interfaceName), ownMaterial_(viewName) {
  // movie_ stays null on this path, so IsReady, Draw and FollowTexture all answer false; the null
  // also tells the destructor which material was registered.
  if (Owner() != nullptr) Owner()->RegisterMovieMaterial(Name(), &ownMaterial_);
}

UIMovieBinding::~UIMovieBinding() {
  if (movie_ == nullptr) {
    if (Owner() != nullptr) Owner()->UnregisterMovieMaterial(&ownMaterial_);
    return;
  }
  if (Owner() != nullptr) {
    // The owner holds pointers to this listener and to a material inside the movie, so both are
    // withdrawn before the movie's reference is given up.
    Owner()->RemoveBindingListener(this);
    Owner()->UnregisterMovieMaterial(&movie_->Material());
    // A movie with a handle goes to the deferred list, so the handle lives
    // until the render side has stopped drawing it.
    if (movie_->Handle() != nullptr) {
      Owner()->DeferRelease(movie_);
      // The binding's reference went with DeferRelease; clearing the pointer keeps the Release
      // below from dropping it a second time.
      movie_ = nullptr;
    }
  }
  if (movie_ != nullptr) movie_->Release();
}

bool UIMovieBinding::IsReady() const {
  return UIInterfaceRef::IsReady() && movie_ != nullptr && movie_->Handle() != nullptr;
}

void UIMovieBinding::LoadWhenReady() {
  if (movie_ != nullptr) movie_->LoadWhenReady();
}

bool UIMovieBinding::Draw() {
  UIMovieInterface* movie = Interface();
  if (!drawingEnabled_ || !IsReady() || !OpenedOnce() || movie == nullptr) return false;
  if (!movie->IsDisplayed()) return false;
  movie_->Handle()->Draw();
  return true;
}

bool UIMovieBinding::FollowTexture() {
  UIMovieInterface* movie = Interface();
  // Drawing being disabled or the interface never having opened does not matter here: a
  // texture-only movie's material is updated as long as the handle exists.
  if (movie == nullptr || !movie->IsTextureOnly() || movie_ == nullptr || movie_->Handle() == nullptr) return false;
  movie_->Handle()->UpdateMaterial();
  return true;
}

bool UIMovieBinding::RenderScreen(ModelRenderContext* context) {
  UIMovieInterface* movie = Interface();
  // Unlike Draw, this does not look at the movie's handle or at drawingEnabled_, so
  // SetDrawingEnabled(false) does not stop the screen model.
  if (screenModel_ == nullptr || screenOwner_ == nullptr || !screenOwner_->IsScreenVisible() || !IsOpen() ||
      movie == nullptr || !movie->IsDisplayed()) {
    return false;
  }
  screenModel_->Submit(context);
  return true;
}
