/*
 * Places a camera on a bone of the scenario model and sets its field of view from a parameter or
 * an animation's float track. Start resolves the bone names and joins a camera stack, or failing
 * that subscribes a pass of its own to the camera hub; both a Stop and the destructor drop that
 * pass. CameraPass recomputes the settings on each run.
 */
#include "game/devtools/scenario_camera_command.h"

#include "engine/animation/anim_float_track.h"
#include "game/cameras/camera_hub.h"
#include "game/devtools/scenario_director.h"
#include "game/devtools/scenario_model.h"
#include "game/devtools/scenario_model_pose.h"
#include "game/devtools/scenario_motion.h"

const UpdatePass<dbgTrackCameraToAnimBone, &dbgTrackCameraToAnimBone::ownSlot_, float,
                 &dbgTrackCameraToAnimBone::RunOwnPass>
    dbgTrackCameraToAnimBone::kOwnPass;

namespace {

// Without a model, a default-constructed pose supplies the matrix, so callers get a frame either
// way.
oMatrix44 BoneFrameOf(const IScenarioModel* model, uint32_t bone) {
  float m[16];
  if (model != nullptr) {
    model->GetBoneMatrix(m, bone);
  } else {
    ScenarioModelPose().GetBoneMatrix(m, bone);
  }
  return CleanBoneFrame(ScenarioBoneFrame(m));
}

// The track's name as a known symbol, 0 when no name was ever interned
// under it (no animation can have such a track).
uint16_t KnownSymbol(const char* text) {
  oSymbolTable* table = oSymbolTable::Global();
  if (text == nullptr || *text == '\0' || table == nullptr) return 0;
  const uint16_t handle = table->Find(text, table->Hash(text));
  return handle != oSymbolTable::kInvalidSymbol ? handle : 0;
}

}  // namespace

dbgTrackCameraToAnimBone::dbgTrackCameraToAnimBone(IActivityOwner* owner, const uint32_t* block, uint32_t words)
    : CameraActivity(owner, block, words) {
  if (owner != nullptr) {
    model_ = owner->LookupInterface<IScenarioModel>();
    director_ = owner->LookupInterface<IScenarioDirector>();
  }
}

dbgTrackCameraToAnimBone::~dbgTrackCameraToAnimBone() { Unsubscribe(); }

void dbgTrackCameraToAnimBone::Start() {
  const char* bone = DataText(Param(2));
  const char* second = DataText(Param(3));
  bone_ = model_ != nullptr && bone != nullptr ? model_->FindBone(bone) : ScenarioModelPose::kNoBone;
  if (second != nullptr && model_ != nullptr) secondBone_ = model_->FindBone(second);
  // Outside any stack the camera still follows its bone.
  if (!JoinAndSubscribe(true)) ownPass_ = SubscriberSlot::SubscribeHub(ownSlot_, gCameraHub, kOwnPass) != nullptr;
  running_ = true;
}

void dbgTrackCameraToAnimBone::Unsubscribe() {
  // ownPass_ is set only when the fallback subscription succeeded, so a camera that joined a stack
  // skips this.
  if (ownPass_) SubscriberSlot::UnsubscribeHub(ownSlot_, gCameraHub, kOwnPass);
  ownPass_ = false;
  running_ = false;
}

void dbgTrackCameraToAnimBone::Stop() {
  Unsubscribe();
  LeaveAndUnsubscribe();
}

bool dbgTrackCameraToAnimBone::RunOwnPass(float) {
  CameraPass();
  // False keeps the pass subscribed for the next frame.
  return false;
}

void dbgTrackCameraToAnimBone::CameraPass() {
  CameraSettings& camera = Camera();
  // The input is copied first so that the lines below override it; copied later, it could
  // overwrite the bone's transform.
  if (JoinedStack() != nullptr) CopyInput();
  camera.secondFlag = 0;
  camera.objectWeights.ClearReleasingKeys();
  camera.transform = BoneFrameOf(model_, bone_);
  // The fallback, converted from degrees: 60 becomes about 1.047. It stands unless the track below
  // evaluates.
  camera.fieldOfView = ParamFloat(4) * kDegreesToRadians;
  const char* animation = DataText(Param(5));
  const uint16_t track = KnownSymbol(DataText(Param(6)));
  if (animation != nullptr && track != 0 && director_ != nullptr) {
    // Finds a source only under the name it was given to the director with, as dbgPlayAnimation
    // does in Play.
    const omAnimSource* source = director_->FindAnimation(oStringA(animation));
    float value = 0.0f;
    // The track's value is used unconverted, so it has to be in radians already.
    if (source != nullptr && omAnimEvaluateFloatTrack(*source, track, &value)) camera.fieldOfView = value;
  }
  if (secondBone_ != ScenarioModelPose::kNoBone) secondFrame_ = BoneFrameOf(model_, secondBone_);
}
