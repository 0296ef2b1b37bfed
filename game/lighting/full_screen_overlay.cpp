/*
 * Draws one full-view quad with a material binding that is created at the first enabled draw, not
 * at construction. The setters only change fields; the two pass entry points filter by mask and
 * meet in Draw, which brings the binding up to date, writes the effect parameters, applies the
 * technique and draws. Draw also runs the one-shot countdown, so an overlay goes out by being
 * drawn, not by time passing.
 */
#include "game/lighting/full_screen_overlay.h"

#include "engine/renderer/quad_renderer.h"
#include "src/core/o3dx/o3dx_effect.h"

FullScreenOverlay::FullScreenOverlay(FullScreenOverlayNode* node, FullScreenOverlayMaterialFactory* factory,
                                     const void* context, const char* materialName, uint32_t passMask)
    : node_(node),
      factory_(factory),
      materialName_(materialName != nullptr ? materialName : ""),
      passMask_(passMask),
      context_(context) {}

FullScreenOverlay::~FullScreenOverlay() = default;

void FullScreenOverlay::Enable(uint8_t on, uint8_t oneShot) {
  enabled_ = on;
  oneShot_ = oneShot;
  framesLeft_ = node_ != nullptr && node_->DrawsFrameTwice() ? 2 : 1;
}

void FullScreenOverlay::SetColour(const oVector4& colour, uint8_t force) {
  // Because an enabled overlay refuses unforced colours, a writer sets its colour before calling
  // Enable, or passes force.
  if (enabled_ != 0 && force == 0) return;
  colour_ = colour;
}

void FullScreenOverlay::SetMaterialContext(const void* context) {
  context_ = context;
  // Makes the next enabled Draw configure the existing binding again with the new context; the
  // binding itself is kept.
  configured_ = false;
}

void FullScreenOverlay::DrawFirstKind(uint32_t passIndex) {
  if ((passMask_ & kFirstPassKind) != 0) Draw(passIndex);
}

void FullScreenOverlay::DrawSecondKind(uint32_t passIndex) {
  if ((passMask_ & kSecondPassKind) != 0) Draw(passIndex);
}

oMatrix44 FullScreenOverlay::ClipToWorld(const oMatrix44& first, const oMatrix44& second) {
  return RowProduct(second, first).Inverse();
}

void FullScreenOverlay::Draw(uint32_t passIndex) {
  if (enabled_ == 0) return;
  if (binding_ == nullptr && factory_ != nullptr) binding_ = factory_->MakeBinding();
  if (binding_ != nullptr) {
    if (!configured_) {
      binding_->Configure(materialName_.c_str(), context_);
      configured_ = true;
    }
    // A changed material is rebuilt before its parameters are updated and its technique is looked
    // up, so both come from the current material.
    if (binding_->HasChanged()) binding_->Rebuild();
    binding_->UpdateParameterBindings();
    technique_ = binding_->TechniqueFor(passIndex);
  }

  if (node_ != nullptr) {
    if (o3dxEffect* effect = node_->GetOverlayEffect()) {
      // Parameter handles are looked up per effect, so they are fetched again only when the node
      // returns a different effect pointer.
      if (effect != paramsOf_) {
        colourParam_ = effect->FindParameter(kColourParameter);
        clipToWorldParam_ = effect->FindParameter(kClipToWorldParameter);
        paramsOf_ = effect;
      }
      float colour[4];
      colour_.Store(colour);
      if (colourParam_ != nullptr) effect->SetBytes(colourParam_, colour, sizeof(colour));
      if (clipToWorldParam_ != nullptr) {
        oMatrix44 first = oMatrix44::Identity();
        oMatrix44 second = oMatrix44::Identity();
        node_->GetCameraMatrices(&first, &second);
        const oMatrix44 clipToWorld = ClipToWorld(first, second);
        float rows[16];
        // Each row takes four consecutive floats: row 2 goes to rows[8] to rows[11].
        for (int i = 0; i < 4; ++i) clipToWorld.Row(i).Store(rows + 4 * i);
        effect->SetMatrix4x4(clipToWorldParam_, rows);
      }
    }
    QuadRenderer* quads = node_->GetQuadRenderer();
    if (technique_ != FullScreenOverlayBinding::kNoTechnique && binding_ != nullptr && binding_->Apply(technique_) &&
        quads != nullptr) {
      quads->DrawQuad(oVector4(0.0f, 0.0f, 0.0f, 0.0f), oVector4(1.0f, 1.0f, 0.0f, 0.0f),
                      oVector4(0.0f, 0.0f, 0.0f, 0.0f), oVector4(1.0f, 1.0f, 0.0f, 0.0f));
      ++draws_;
    }
  }

  // Counts enabled Draw calls even if no quad was drawn, so a missing material cannot leave a
  // one-shot on. From 2, the first call leaves 1 and stays enabled; the second leaves 0 and
  // switches off.
  if (oneShot_ != 0) {
    --framesLeft_;
    enabled_ = framesLeft_ > 0 ? 1 : 0;
  }
}
