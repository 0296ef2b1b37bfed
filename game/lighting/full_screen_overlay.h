// FullScreenOverlay: a colour drawn over the whole view with one overlay
// material ("FullScreenColourOverlay", "FullScreenEnvMapBreathingMaskOverlay").
// Writers set its colour and enable it during the frame's update; the
// render node that owns it draws it in the pass kinds of its pass mask. A
// one-shot overlay stays on for the frames of one drawn frame (two when
// the node draws each frame twice, one per eye) and then goes out by
// itself, so a writer that stops enabling it leaves nothing behind. While
// it is enabled, a colour set without force is ignored: the first writer
// of the frame keeps it.
//
// Threads: written during the frame's update, drawn on the thread that
// records the node's pass, one after the other (plain fields).
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "src/core/maths/matrix.h"
#include "src/core/maths/vector.h"

class QuadRenderer;
class o3dxEffect;
struct o3dxEffectParam;

// What the owning render node gives its overlays.
class FullScreenOverlayNode {
 public:
  virtual ~FullScreenOverlayNode() = default;
  // Whether the node draws each frame twice (stereo).
  virtual bool DrawsFrameTwice() const = 0;
  // The node's two camera matrices (world-to-clip is each row of the
  // second multiplied by the first).
  virtual void GetCameraMatrices(oMatrix44* first, oMatrix44* second) const = 0;
  // The effect holding the overlay parameters (null: none written).
  virtual o3dxEffect* GetOverlayEffect() const = 0;
  // The quad renderer the overlay draws with (null: nothing drawn).
  virtual QuadRenderer* GetQuadRenderer() const = 0;
};

// The material binding of one overlay, made by the material factory.
class FullScreenOverlayBinding {
 public:
  static constexpr int32_t kNoTechnique = -1;
  virtual ~FullScreenOverlayBinding() = default;
  // Gives the binding its one material with the material context.
  virtual void Configure(const char* materialName, const void* context) = 0;
  // Whether the material changed since the last rebuild.
  virtual bool HasChanged() const = 0;
  virtual void Rebuild() = 0;
  virtual void UpdateParameterBindings() = 0;
  // The technique for the view's pass index (kNoTechnique: none).
  virtual int32_t TechniqueFor(uint32_t passIndex) const = 0;
  // Applies the technique before the quad is drawn; false draws nothing.
  virtual bool Apply(int32_t technique) = 0;
};

class FullScreenOverlayMaterialFactory {
 public:
  virtual ~FullScreenOverlayMaterialFactory() = default;
  virtual std::unique_ptr<FullScreenOverlayBinding> MakeBinding() = 0;
};

class FullScreenOverlay {
 public:
  static constexpr const char* kColourOverlayMaterial = "FullScreenColourOverlay";
  static constexpr const char* kBreathingMaskMaterial = "FullScreenEnvMapBreathingMaskOverlay";
  static constexpr const char* kColourParameter = "gFullScreenOverlayColour";
  static constexpr const char* kClipToWorldParameter = "gCSToWSMatrix";
  // Pass-mask bits: the node's first and second pass kind.
  static constexpr uint32_t kFirstPassKind = 1;
  static constexpr uint32_t kSecondPassKind = 2;

  // The factory and the context may be null (the overlay then has no
  // technique: it is still counted down when drawn).
  FullScreenOverlay(FullScreenOverlayNode* node, FullScreenOverlayMaterialFactory* factory, const void* context,
                    const char* materialName, uint32_t passMask);
  ~FullScreenOverlay();
  FullScreenOverlay(const FullScreenOverlay&) = delete;
  FullScreenOverlay& operator=(const FullScreenOverlay&) = delete;

  // Stores both bytes; frames left becomes 2 when the node draws each
  // frame twice, else 1.
  void Enable(uint8_t on, uint8_t oneShot);
  uint8_t IsEnabled() const { return enabled_; }
  // Ignored while enabled unless forced.
  void SetColour(const oVector4& colour, uint8_t force);
  void SetMaterialContext(const void* context);

  // The node's two pass kinds: each draws only when its bit of the pass
  // mask is set.
  void DrawFirstKind(uint32_t passIndex);
  void DrawSecondKind(uint32_t passIndex);

  // The inverse of the world-to-clip matrix: each row of `second`
  // multiplied by `first`, inverted.
  static oMatrix44 ClipToWorld(const oMatrix44& first, const oMatrix44& second);

  const oVector4& Colour() const { return colour_; }
  uint8_t IsOneShot() const { return oneShot_; }
  int32_t FramesLeft() const { return framesLeft_; }
  uint32_t PassMask() const { return passMask_; }
  const std::string& MaterialName() const { return materialName_; }
  int32_t Technique() const { return technique_; }
  bool IsBindingConfigured() const { return configured_; }
  // How many quads it has drawn.
  uint32_t DrawCount() const { return draws_; }

 private:
  void Draw(uint32_t passIndex);

  FullScreenOverlayNode* node_;
  FullScreenOverlayMaterialFactory* factory_;
  std::unique_ptr<FullScreenOverlayBinding> binding_;
  int32_t technique_ = FullScreenOverlayBinding::kNoTechnique;
  std::string materialName_;
  oVector4 colour_ = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  uint8_t enabled_ = 0;
  uint8_t oneShot_ = 1;
  int32_t framesLeft_ = 0;
  const o3dxEffectParam* colourParam_ = nullptr;
  const o3dxEffectParam* clipToWorldParam_ = nullptr;
  const o3dxEffect* paramsOf_ = nullptr;
  uint32_t passMask_;
  bool configured_ = false;
  const void* context_;
  uint32_t draws_ = 0;
};
