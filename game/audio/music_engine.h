// MusicEngine: the component that plays the game's interactive score. Its
// data names the "Track" and "TrackPool" items to load and the seven option
// parameters; readiness phase 2 waits for the resource, audio and condition
// services and the item database, asks the database for the items, waits
// until each is loaded ("TrackPoolManager has not finished loading data")
// and builds the pools from the resources the items deliver. Each frame it
// steps the track pool manager by the real time since the last frame (the
// first frame only starts the clock) and ramps the option parameters; it
// logs the current pool, its track and the track's section whenever the
// pool or the track changes.
//
// Bad input: the data's name arrays must lie in the resource arena (an
// array or a name that does not is skipped); a delivered resource whose
// block (as its file records it, else the arena) does not check is refused
// with "<type> '<name>': <reason>" (logged) and leaves no track or pool.
//
// Game thread.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/objects/component_base.h"
#include "engine/objects/interface_names.h"
#include "game/audio/music_engine_interface.h"
#include "game/audio/track_pool_manager.h"
#include "game/interfaces/item_database.h"
#include "src/core/app/subscriber_hub.h"
#include "src/core/resource/resource_visitor.h"

class IAudioConditionManager;
class IAudioService;
class IAudioSettings;
class IResourceService;
class ResourceTypeInfo;

struct MusicEngineData {
  uint32_t unread[2];
  Ptr32<const Ptr32<const char>> tracks;
  uint32_t trackCount;
  Ptr32<const Ptr32<const char>> pools;
  uint32_t poolCount;
  Ptr32<const Ptr32<const char>> optionNames;  // seven
};
static_assert(sizeof(MusicEngineData) == 28);

class MusicEngine final : public ComponentBase, public IMusicEngine {
 public:
  static constexpr const char* kClassName = "MusicEngine";
  static constexpr uint32_t kClassKey = 0x7FFDB23Cu;
  static constexpr uint32_t kPoolBlock = 1;
  static constexpr const char* kLoadingText = "TrackPoolManager has not finished loading data";

  MusicEngine(GameObject* owner, const void* data);
  ~MusicEngine() override;

  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  bool ReadinessPhase2(ReadinessReporter& reporter) override;
  bool ReadinessPhase4(ReadinessReporter& reporter) override;
  void OnActivated() override;
  void OnDeactivated() override;

  // One frame at the performance counter's value `counter`.
  void Advance(int64_t counter);
  // The counter each frame update reads: the performance counter, unless a
  // caller that steps its own time gives another (null: the performance
  // counter again).
  using Clock = int64_t (*)(void* context);
  void UseClock(Clock clock, void* context) {
    clock_ = clock;
    clockContext_ = context;
  }
  // A resource an item delivers: tracks and pools of the registered types.
  void OnResourceLoaded(const ResourceTypeInfo* type, const void* data);

  TrackPoolManager& Manager() { return manager_; }
  const MusicOptionParameters& Options() const { return options_; }
  bool InUpdateList() const { return slot_.GetState() != SubscriberSlot::kNone; }

  // IMusicEngine.
  void SetMusicContextFlags(const uint32_t* flags) override;
  bool IsMusicReady() const override { return manager_.IsReady(); }
  bool IsTransitionPending() const override { return manager_.IsTransitionPending(); }
  bool CanAcceptRequest() const override { return manager_.CanAcceptRequest(); }
  void RequestPoolGroup(const oStringA& pool) override;
  bool HasCurrentPoolGroup() const override { return !manager_.CurrentPool().IsEmpty(); }
  void RequestPoolGroupByLevel(uint32_t level) override { manager_.RequestPoolGroupByLevel(level); }
  oVector4 TrackPoolTotalTime(const oStringA& pool) const override;
  oVector4 TrackPoolCurrentTime(const oStringA& pool) const override;
  uint32_t TrackPoolPlayCount(const oStringA& pool) const override;
  bool IsTrackPoolPlaying(const oStringA& pool) const override;
  bool IsTrackPlaying(const oStringA& track) const override;
  oVector4 TrackTotalTime(const oStringA& track) const override;
  oVector4 TrackCurrentTime(const oStringA& track) const override;
  uint32_t TrackPlayCount(const oStringA& track) const override;
  oStringA TrackPreviousSection(const oStringA& track) const override;
  bool TrackHasEntryCallback(const oStringA& track) const override;
  bool TrackHasExitCallback(const oStringA& track) const override;
  bool TrackHasUserCallback(const oStringA& track) const override;
  void ClearTrackEntryCallback(const oStringA& track) override;
  void ClearTrackExitCallback(const oStringA& track) override;
  void ClearTrackUserCallback(const oStringA& track) override;
  oVector4 SectionTotalTime(const oStringA& track, const oStringA& section) const override;
  oVector4 SectionCurrentTime(const oStringA& track, const oStringA& section) const override;
  uint32_t SectionPlayCount(const oStringA& track, const oStringA& section) const override;
  bool HasSection(const oStringA& track, const oStringA& section) const override;

 private:
  class Listener final : public ResourceVisitor {
   public:
    explicit Listener(MusicEngine* engine) : engine_(engine) {}
    bool VisitResource(const char* name, const char* tag, void* data, const ResourceTypeInfo* type) override;

   private:
    MusicEngine* engine_;
  };

  static const UpdatePassInvoker& PassKey();
  bool Update(float dt);
  const MusicEngineData* Record() const;
  // The names of a data array that lie in the arena.
  std::vector<oStringA> Names(Ptr32<const Ptr32<const char>> array, uint32_t count) const;
  MusicTrack* Track(const oStringA& name) const;
  // Logs "Music: pool '<pool>' current, track '<track>' section '<section>'"
  // when the current pool or its playing track has changed.
  void ReportPlaying();
  const MusicSection* Section(const oStringA& track, const oStringA& section) const;

  InterfaceRef<IResourceService> resources_;
  InterfaceRef<IAudioConditionManager> conditions_;
  InterfaceRef<IItemDatabase> items_;
  InterfaceRef<IAudioService> audio_;
  InterfaceRef<IAudioSettings> settings_;
  TrackPoolManager manager_;
  MusicOptionParameters options_;
  Listener listener_{this};
  bool loadRequested_ = false;
  std::vector<ItemHandle> trackItems_;
  std::vector<ItemHandle> poolItems_;
  std::vector<ItemDataRef> dataRefs_;
  bool clockStarted_ = false;
  int64_t lastCounter_ = 0;
  Clock clock_ = nullptr;
  void* clockContext_ = nullptr;
  SubscriberSlot slot_;
  oSymbol reportedPool_;
  oSymbol reportedTrack_;
};

// The interface of the component beside the music engine: it has no
// operations of its own.
class IMusicCompanion {
 public:
  static constexpr const char* kInterfaceName = "IMusicCompanion";

 protected:
  ~IMusicCompanion() = default;
};

// The component beside the music engine: it binds the engine, offers its
// own empty interface and waits for nothing, so prototypes that list it
// load.
class MusicCompanionComponent final : public ComponentBase, public IMusicCompanion {
 public:
  static constexpr const char* kClassName = "MusicDebugScreenManager";
  static constexpr uint32_t kClassKey = 0x312113E8u;
  static constexpr uint32_t kPoolBlock = 1;

  MusicCompanionComponent(GameObject* owner, const void* data);
  void RegisterInterfaces(ServiceRegistry& registry, bool clearing) override;
  IMusicEngine* Engine() const { return music_.Get(); }

 private:
  InterfaceRef<IMusicEngine> music_;
};
