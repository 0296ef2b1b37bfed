/*
 * Lets activities change shared rendering state through interfaces looked up on their owner. The
 * depth pass activity counts itself as a user between Start and Stop, while the stereo activity
 * acts in Stop alone. The background activity builds a full set of settings from its parameter
 * words, writes it over the current one and can put the earlier values back from a snapshot. The
 * last class holds the factory of each type as a member, so their lifetime is its own.
 */
#include "game/graphics/render_feature_activities.h"

#include "engine/graphics/background_node_settings.h"
#include "engine/graphics/graphics_manager.h"
#include "game/interfaces/background_settings.h"

PostGuiDepthPassActivity::PostGuiDepthPassActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      graphics_(owner != nullptr ? owner->LookupInterface<IGraphicsManager>() : nullptr) {}

bool PostGuiDepthPassActivity::IsReadyToStart(ReadinessReporter& reporter) {
  // The constructor may have run before the owner could offer the interface, so the lookup is
  // tried again on each check until it succeeds.
  if (graphics_ == nullptr && Owner() != nullptr) graphics_ = Owner()->LookupInterface<IGraphicsManager>();
  if (graphics_ != nullptr) return true;
  return reporter.AppendFormat("Waiting for interface %s that isn't bound", IGraphicsManager::kInterfaceName);
}

void PostGuiDepthPassActivity::Start() {
  if (graphics_ == nullptr) return;
  graphics_->AddUser();
  // Records that a user was added, so that a Stop without a successful Start, or a second Stop,
  // releases nothing.
  requested_ = true;
}

void PostGuiDepthPassActivity::Stop() {
  if (!requested_) return;
  if (graphics_ != nullptr) graphics_->ReleaseUser();
  requested_ = false;
}

void SetIdentStereoRenderModeActivity::Stop() {
  IGraphicsManager* graphics = Owner() != nullptr ? Owner()->LookupInterface<IGraphicsManager>() : nullptr;
  if (graphics == nullptr) return;
  // The word is read as signed before the range check, so 0xFFFFFFFF becomes -1 and gives mode 1,
  // as 3 does; 2 stays 2.
  graphics->SetQuadPlacementMode(PlacementMode(static_cast<int32_t>(Param(0))));
}

struct SetBackgroundNodeSettings::Snapshot {
  oStringA textureName;
  BackgroundNodeSettings settings;
};

SetBackgroundNodeSettings::SetBackgroundNodeSettings(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : Activity(owner, block, words),
      background_(owner != nullptr ? owner->LookupInterface<IBackgroundSettings>() : nullptr) {}

// Defined here because destroying the unique_ptr needs the complete Snapshot type, which the
// header only declares.
SetBackgroundNodeSettings::~SetBackgroundNodeSettings() = default;

// Multiplies the rows on the right by one rotation per axis, so each later turn acts on the rows
// already turned. The pairs are used as given, without normalising: a pair whose squares do not
// sum to one also scales the rows. For example, x with sine 1 and cosine 0, and the other axes
// with sine 0 and cosine 1, gives (1,0,0), (0,0,1), (0,-1,0).
void SetBackgroundNodeSettings::Orientation(const float sc[6], oVector4 rows[3]) {
  float m[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  for (int axis = 0; axis < 3; ++axis) {
    const float s = sc[2 * axis];
    const float c = sc[2 * axis + 1];
    float r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    // The other two axes in cyclic order, which keeps the sign of the turn alike for all three: x
    // gives 1 and 2, y gives 2 and 0, z gives 0 and 1.
    const int a = (axis + 1) % 3;
    const int b = (axis + 2) % 3;
    r[a][a] = c;
    r[a][b] = s;
    r[b][a] = -s;
    r[b][b] = c;
    // The product needs its own array, since m is still being read while the new rows are formed.
    float out[3][3];
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) out[i][j] = m[i][0] * r[0][j] + m[i][1] * r[1][j] + m[i][2] * r[2][j];
    }
    for (int i = 0; i < 3; ++i) {
      for (int j = 0; j < 3; ++j) m[i][j] = out[i][j];
    }
  }
  for (int i = 0; i < 3; ++i) rows[i] = oVector4(m[i][0], m[i][1], m[i][2], 0.0f);
}

void SetBackgroundNodeSettings::Start() {
  if (background_ == nullptr && Owner() != nullptr) background_ = Owner()->LookupInterface<IBackgroundSettings>();
  BackgroundNodeSettings* current = background_ != nullptr ? background_->GetSettings() : nullptr;
  if (current == nullptr) return;
  // The snapshot has to be taken before anything below changes the name or the settings.
  if (Param(kRestore) != 0) {
    snapshot_ = std::make_unique<Snapshot>();
    snapshot_->textureName = background_->GetTextureName();
    snapshot_->settings.CopyFrom(*current);
    // The snapshot keeps no texture: the texture follows the name.
    snapshot_->settings.SetTexture(nullptr);
  }
  // Starting from a copy keeps the current value of any setting that has no parameter here.
  BackgroundNodeSettings next(*current);
  for (uint32_t i = 0; i < 3; ++i) {
    next.nebulaColourScale[i] = ParamFloat(kNebulaColour + i);
    next.falloffColour[i] = ParamFloat(kFalloffColour + i);
  }
  next.brightness = ParamFloat(kIntensity);
  next.nebulaAlphaScale = ParamFloat(kNebulaAlpha);
  next.starAlphaScale = ParamFloat(kStarAlpha);
  next.falloffSpread = ParamFloat(kFalloffSpread);
  next.falloffScale = ParamFloat(kFalloffScale);
  next.falloffPower = ParamFloat(kFalloffPower);
  next.gamma = ParamFloat(kGamma);
  next.blackHoleExtent = ParamFloat(kBlackHoleExtent);
  next.unpackMode = static_cast<int32_t>(Param(kUnpackMode));
  float angles[6];
  for (uint32_t i = 0; i < 6; ++i) angles[i] = ParamFloat(kAngles + i);
  Orientation(angles, next.rows);
  const char* name = DataText(Param(kTextureName));
  // A missing or empty name leaves the background's texture name as it is.
  if (name != nullptr && name[0] != '\0') background_->SetTextureName(oStringA(name));
  current->CopyFrom(next);
}

void SetBackgroundNodeSettings::Stop() {
  // There is no snapshot when the restore switch was off or Start found no settings, and then the
  // applied values stay.
  if (snapshot_ == nullptr) return;
  BackgroundNodeSettings* current = background_ != nullptr ? background_->GetSettings() : nullptr;
  if (current != nullptr) {
    if (!snapshot_->textureName.IsEmpty()) background_->SetTextureName(snapshot_->textureName);
    // The texture stays the one the background holds now.
    snapshot_->settings.SetTexture(current->Texture());
    current->CopyFrom(snapshot_->settings);
  }
  // Dropped even when the settings could not be reached, so a further Stop restores nothing.
  snapshot_.reset();
}

// Members are built in the order the class declares them, whatever the order of this list, so the
// registration order is changed there. The five label and icon types share the reservation of
// LabelMeshActivity.
RenderFeatureActivityTypes::RenderFeatureActivityTypes()
    : setBackgroundNode_(SetBackgroundNodeSettings::kClassName, SetBackgroundNodeSettings::kPoolReservation),
      textMesh_(TextMeshActivity::kClassName, LabelMeshActivity::kPoolReservation),
      shipTextMesh_(ShipTextMeshActivity::kClassName, LabelMeshActivity::kPoolReservation),
      stationIconMesh_(SpaceStationIconMeshActivity::kClassName, LabelMeshActivity::kPoolReservation),
      iconMesh_(IconMeshActivity::kClassName, LabelMeshActivity::kPoolReservation),
      stationTextMesh_(SpaceStationTextMeshActivity::kClassName, LabelMeshActivity::kPoolReservation),
      postGuiDepthPass_(PostGuiDepthPassActivity::kClassName, PostGuiDepthPassActivity::kPoolReservation),
      setIdentStereoRenderMode_(SetIdentStereoRenderModeActivity::kClassName,
                                SetIdentStereoRenderModeActivity::kPoolReservation) {}

// One type that failed to register makes the whole answer false, without telling which.
bool RenderFeatureActivityTypes::AllRegistered() const {
  return setBackgroundNode_.IsRegistered() && textMesh_.IsRegistered() && shipTextMesh_.IsRegistered() &&
         stationIconMesh_.IsRegistered() && iconMesh_.IsRegistered() && stationTextMesh_.IsRegistered() &&
         postGuiDepthPass_.IsRegistered() && setIdentStereoRenderMode_.IsRegistered();
}
