// EnvmapActivity: the local environment map volumes of one object. It
// registers one volume per named rig node with the location's
// IEnvmapInstances and lights them with its lighting record: two textures
// of a named item, the rendering service's current environment textures,
// or its own capture at the node.
//
// Parameters (byte offsets of the block): 0 class key, 4 name, 8 volume
// size (three floats), 20 centre offset (three floats), 32 node names (a
// slot of an array of text slots), 36 their count, 40 item name, 44 and 48
// the two envmap texture names, 52 enable condition name (a flag of the
// owner's generic parameters), 56 priority, 57 shape (0 box, else an
// elliptic cylinder), 58 capture, 59 node names are generic parameter
// names, 60 use the renderer's textures (bytes). A record shorter than
// that, names or a node list outside the activity's data, more than
// kMaxNodes nodes or sizes that are not finite are refused: logged as
// "EnvmapActivity '<name>': <reason>", and the activity makes nothing.
//
// The first frame (once the enable condition, when named, is set and the
// item, when named, has loaded) builds the record and listens to the
// rendering service and the graphics value notifier; with the capture byte
// it captures twice at the first node: a small capture (face size 16,
// flags 0x32) on the second frame, then the final one (256, flags 0x36)
// once the first is delivered, telling the owner hierarchy's
// ICaptureProgress 1 while pending and 0 once done. Without it, named
// textures have the second one filtered (256, flags 0x1A). While its
// capture is accepted the location's object lights leave the capture view
// (ILocationLighting::SetViewMask with the service's capture view mask).
// A renderer notification starts the capture again (or sends the texture
// again). An enable condition that clears takes the volumes, the record
// and the listeners away until it is set again; Stop does the same for
// good.
//
// Threads: the kernel thread.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "engine/activities/activity.h"
#include "engine/graphics/graphics_value_notifier.h"
#include "engine/startup_resources/rendering_service.h"
#include "game/interfaces/item_database.h"
#include "game/lighting/light_definitions.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/memory/ptr32.h"

class GenericParamTable;
class ICaptureProgress;
class IEnvmapInstances;
class IKinematicRig;
class ILocationLighting;
class LightingRecord;
struct KinematicOutput;
class o3dTexture;

struct EnvmapActivityParams {
  uint32_t classKey;
  uint32_t name;
  float size[3];
  float offset[3];
  uint32_t nodeNames;
  uint32_t nodeCount;
  Ptr32<const char> item;
  Ptr32<const char> textures[2];
  Ptr32<const char> enableCondition;
  uint8_t priority;
  uint8_t shape;
  uint8_t capture;
  uint8_t namesAreSymbols;
  uint8_t useRendererTextures;
  uint8_t pad[3];
};
static_assert(sizeof(EnvmapActivityParams) == 64, "envmap activity parameters layout");

CheckedLightDefinition<EnvmapActivityParams> CheckEnvmapActivityParams(const uint32_t* block, uint32_t words,
                                                                       const ActivityDataSpan& data);

class EnvmapActivity final : public Activity, public IRenderingChangeListener, public IGraphicsValueListener {
 public:
  static constexpr const char* kClassName = "EnvmapActivity";
  static constexpr const char* kDebugEntry = "Save Envmap";
  static constexpr uint32_t kClassKey = 0xBEA79199u;
  static constexpr uint32_t kPoolElements = 20;
  static constexpr uint32_t kMaxNodes = 64;
  static constexpr uint32_t kFirstFaceSize = 16;
  static constexpr uint32_t kFinalFaceSize = 256;
  static constexpr uint8_t kFirstCaptureFlags = 0x32;
  static constexpr uint8_t kFinalCaptureFlags = 0x36;
  static constexpr uint8_t kFilterFlags = 0x1A;
  static constexpr int32_t kCaptureFrames = 2;
  static constexpr uint32_t kNoVolume = 0xFFFFFFFFu;
  // 0 nothing submitted, 1 first capture submitted, 2 first delivered, 3
  // final submitted, 4 final delivered.
  enum CaptureState : uint32_t { kNothing = 0, kFirstSubmitted, kFirstDelivered, kFinalSubmitted, kFinalDelivered };

  EnvmapActivity(IActivityOwner* owner, const uint32_t* block, uint32_t words);
  ~EnvmapActivity() override;

  const char* TypeName() const override { return kClassName; }
  // Waits for the rendering service and the own rig (a child outside a
  // lit location starts as well: it registers no volume).
  bool IsReadyToStart(ReadinessReporter& reporter) override;
  void Start() override;
  void Stop() override;
  bool IsReadyToDestroy(ReadinessReporter&) override { return !started_; }
  int32_t GetInt() const override { return 0; }

  bool Update(float dt);
  void OnRenderingChanged() override { RendererNotification(); }
  void OnGraphicsValue(uint32_t) override { RendererNotification(); }
  // The debug entry: the next frame starts the capture again.
  void RequestRecapture() { recapture_ = 1; }

  bool Refused() const { return params_ == nullptr; }
  bool Initialised() const { return initialised_; }
  uint32_t GetCaptureState() const { return captureState_; }
  int32_t Countdown() const { return countdown_; }
  LightingRecord* Record() const { return record_; }
  EnvmapCaptureRequestBase* Request() const;
  // The volume indices, one a bound node (kNoVolume before they are added).
  std::vector<uint32_t> VolumeIndices() const;

 private:
  class CaptureRequest;
  struct Volume {
    const KinematicOutput* node = nullptr;
    uint32_t index = kNoVolume;
  };
  static const UpdatePassInvoker& UpdateKey();
  bool Enabled() const;
  bool FirstFrame();
  void Submit(o3dTexture* source, uint32_t faceSize, uint8_t flags);
  void SubmitFilter();
  void SetRecord(LightingRecord* record);
  void UpdateVolumes();
  void TellProgress(uint32_t pending);
  void CancelAccepted();
  // What Stop and a cleared condition take away.
  void Release();
  void RendererNotification();
  void OnResult(LightingRecord* record);
  void OnStatus(uint32_t status);
  oMatrix44 NodeWorld() const;
  o3dTexture* ItemTexture(uint32_t which) const;

  const EnvmapActivityParams* params_ = nullptr;
  IRenderingService* rendering_ = nullptr;
  IEnvmapInstances* instances_ = nullptr;
  ILocationLighting* lighting_ = nullptr;
  IKinematicRig* rig_ = nullptr;
  GenericParamTable* generic_ = nullptr;
  IItemDatabase* items_ = nullptr;
  GraphicsValueNotifier* notifier_ = nullptr;
  ICaptureProgress* progress_ = nullptr;
  std::unique_ptr<CaptureRequest> request_;
  std::vector<Volume> volumes_;
  bool volumesAdded_ = false;
  ItemHandle item_;
  ItemDataRef itemData_;
  LightingRecord* record_ = nullptr;
  bool recordChanged_ = false;
  bool started_ = false;
  bool initialised_ = false;
  bool listening_ = false;
  uint32_t captureState_ = kNothing;
  int32_t countdown_ = -1;
  uint32_t status_ = 0;
  uint8_t recapture_ = 0;
  UpdateSlot updateSlot_;
};
