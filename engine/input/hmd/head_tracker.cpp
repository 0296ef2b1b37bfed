/*
 * Supplies a head position and rotation from the FreeTrack or TrackIR client library, whichever
 * delivers data first in order of priority. Module start-up creates the providers, which enter
 * themselves in a shared list; a component being activated asks that list for trackers, so
 * start-up has to come first. Each frame the component polls its trackers in turn, and the first
 * one with data sets the pose that GetHeadTransform turns into a matrix. A tracker moves through
 * states: it loads its library, binds the exports, then delivers data until a time-out or an error
 * sends it back to an earlier state.
 */
#include "engine/input/hmd/head_tracker.h"

#include <algorithm>
#include <cstring>

#include "engine/objects/component_type.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/interface_names.h"
#include "platform/headtrack/strk.h"
#include "src/core/file/file_system.h"
#include "src/core/window/window_system.h"

namespace {

// The same pass object serves to subscribe and to unsubscribe the component.
const UpdatePass<HeadTrackerComponent, &HeadTrackerComponent::slot_, float, &HeadTrackerComponent::Update> kUpdatePass;

// Radians per degree.
constexpr float kDegrees = 0.017453292f;
constexpr float kFreeTrackAngle = 57.31f;
constexpr uint16_t kTrackIRRequest = 0x77;  // the three angles and the three position components

// Returns a reference to the pointer itself, so that the provider constructor and destructor can
// create and clear the list. Being local to the function, the pointer is initialised before its
// first use, even by a provider built during static initialisation.
std::vector<HeadTrackerProvider*>*& ProviderList() {
  static std::vector<HeadTrackerProvider*>* list = nullptr;
  return list;
}

// --- FreeTrack ------------------------------------------------------------------------

constexpr const char* kFreeTrackKey = "Software\\FreeTrack\\FreeTrackClient";
constexpr const char* kFreeTrackFile = "FreeTrackClient.dll";

class FreeTrackTracker final : public HeadTracker {
 public:
  using HeadTracker::HeadTracker;
  // The qualified call names this class's own Stop, since virtual dispatch no longer reaches a
  // derived class from a destructor. A second Stop finds no module and does nothing more.
  ~FreeTrackTracker() override { FreeTrackTracker::Stop(); }
  const char* Name() const override { return "FreeTrack"; }
  int32_t Priority() const override { return 0; }
  // Clears the export pointers together with the module, because they point into the freed
  // library. The state may be left at kLoaded without a module, so a stopped tracker must not be
  // polled; the component destroys its trackers right after stopping them.
  void Stop() override {
    if (state_ > kLoaded) state_ = kLoaded;
    FreeModule();
    getData_ = nullptr;
    reportName_ = nullptr;
  }

 private:
  using GetData = bool (*)(strk::FreeTrackRecord*);
  using ReportName = void (*)(int32_t);
  using Query = const char* (*)();

  oStringA Locate() const override { return LocateTrackerLibrary(kFreeTrackKey, kFreeTrackFile); }
  void Bind() override {
    getData_ = reinterpret_cast<GetData>(Find("FTGetData"));
    reportName_ = reinterpret_cast<ReportName>(Find("FTReportName"));
    // Both exports are required. kGivenUp is set after Stop so that Stop cannot overwrite it, and
    // Poll then never tries this tracker again.
    if (getData_ == nullptr || reportName_ == nullptr) {
      Stop();
      state_ = kGivenUp;
      return;
    }
    auto version = reinterpret_cast<Query>(Find("FTGetDllVersion"));
    auto provider = reinterpret_cast<Query>(Find("FTProvider"));
    // These two are optional: binding goes on without them, and the texts they return are not
    // kept.
    if (version != nullptr && provider != nullptr) {
      version();
      provider();
    }
    state_ = kTracking;
    reportName_(strk::kTitleNumber);
  }
  // Returns true while this tracker should supply the pose. In kBound it waits for valid data and
  // returns false, which lets the next tracker have its turn; in kTracking it rides out short gaps
  // until dataTimeOut has passed.
  bool DataStep(float dt, oVector4* position, oVector4* rotation) override {
    strk::FreeTrackRecord record;
    // Zeroed first, so that a call that fills in nothing leaves a zero pose and zero camera sizes,
    // which count as invalid.
    std::memset(&record, 0, sizeof record);
    const bool valid = getData_(&record) && record.cameraWidth != 0 && record.cameraHeight != 0;
    if (state_ == kBound) {
      *position = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
      *rotation = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
      if (!valid) return false;
      // The title number is reported again each time data comes back after a time-out.
      reportName_(strk::kTitleNumber);
      state_ = kTracking;
    }
    // The two constants multiply to about 1.0002, so the angles pass almost unchanged apart from
    // the player's scale. The signs below turn the record's axes into the engine's.
    const float r = kFreeTrackAngle * kDegrees * settings_->rotationScale;
    const float t = 0.001f * settings_->translationScale;
    *rotation = oVector4(-record.yaw * r, -record.pitch * r, record.roll * r, 0.0f);
    *position = oVector4(record.x * t, record.y * t, -record.z * t, 0.0f);
    if (valid) {
      timer_ = 0.0f;
    } else {
      timer_ += dt;
      // The poll that runs into the time-out still returns true; from the next one on kBound
      // reports no data until a valid record arrives.
      if (timer_ > settings_->dataTimeOut) {
        state_ = kBound;
        timer_ = 0.0f;
      }
    }
    return true;
  }

  GetData getData_ = nullptr;
  ReportName reportName_ = nullptr;
};

// --- TrackIR --------------------------------------------------------------------------

constexpr const char* kTrackIRKey = "Software\\NaturalPoint\\NATURALPOINT\\NPClient Location";
constexpr const char* kTrackIRFile = "NPClient.dll";

class TrackIRTracker final : public HeadTracker {
 public:
  using HeadTracker::HeadTracker;
  ~TrackIRTracker() override { TrackIRTracker::Stop(); }
  const char* Name() const override { return "TrackIR"; }
  int32_t Priority() const override { return 1; }
  // The library has to be told to stop before Unload frees it and clears the pointers. They are
  // checked because GiveUp clears them too.
  void Stop() override {
    if (state_ > kLoaded) {
      if (stopTransmission_ != nullptr) stopTransmission_();
      if (unregisterWindow_ != nullptr) unregisterWindow_();
      state_ = kLoaded;
    }
    Unload();
  }

  uint16_t LastSignature() const { return lastSignature_; }

 private:
  using Signature = int32_t (*)(char*);
  using Window = int32_t (*)(void*);
  using Call = int32_t (*)();
  using Word = int32_t (*)(uint16_t);
  using Version = int32_t (*)(uint16_t*);
  using Data = int32_t (*)(void*);

  oStringA Locate() const override { return LocateTrackerLibrary(kTrackIRKey, kTrackIRFile); }

  void Unload() {
    FreeModule();
    registerWindow_ = nullptr;
    unregisterWindow_ = nullptr;
    registerProfile_ = nullptr;
    queryVersion_ = nullptr;
    requestData_ = nullptr;
    getData_ = nullptr;
    startCursor_ = stopCursor_ = recenter_ = startTransmission_ = stopTransmission_ = nullptr;
  }
  // Final for this tracker object: Poll does nothing in kGivenUp, so the library is not loaded
  // again.
  void GiveUp() {
    state_ = kGivenUp;
    Unload();
  }
  // A text of the 200-byte field equals the expected one (a field without
  // its NUL never does).
  static bool SameText(const char* field, const char* expected, size_t length) {
    // The length test leaves room for the NUL within the field, and memchr has to come before
    // strlen, which would otherwise run past the field when no NUL is there.
    return length < 200 && std::memchr(field, 0, 200) != nullptr && std::strlen(field) == length &&
           std::memcmp(field, expected, length) == 0;
  }
  // Ends in one of three ways: kGivenUp when an export is missing, still kLoaded when the
  // signature texts differ, or kTracking with transmission started.
  void Bind() override {
    auto signature = reinterpret_cast<Signature>(Find("NP_GetSignature"));
    if (signature == nullptr) return GiveUp();
    // Two fields of 200 bytes, one after the other, each compared on its own.
    char texts[400];
    std::memset(texts, 0, sizeof texts);
    signature(texts);
    if (!SameText(texts + 200, strk::kSignatureSecond, strk::kSignatureSecondLength) ||
        !SameText(texts, strk::kSignatureFirst, strk::kSignatureFirstLength)) {
      return;  // tried again after the bind delay
    }
    registerWindow_ = reinterpret_cast<Window>(Find("NP_RegisterWindowHandle"));
    unregisterWindow_ = reinterpret_cast<Call>(Find("NP_UnregisterWindowHandle"));
    registerProfile_ = reinterpret_cast<Word>(Find("NP_RegisterProgramProfileID"));
    queryVersion_ = reinterpret_cast<Version>(Find("NP_QueryVersion"));
    requestData_ = reinterpret_cast<Word>(Find("NP_RequestData"));
    getData_ = reinterpret_cast<Data>(Find("NP_GetData"));
    startCursor_ = reinterpret_cast<Call>(Find("NP_StartCursor"));
    stopCursor_ = reinterpret_cast<Call>(Find("NP_StopCursor"));
    recenter_ = reinterpret_cast<Call>(Find("NP_ReCenter"));
    startTransmission_ = reinterpret_cast<Call>(Find("NP_StartDataTransmission"));
    stopTransmission_ = reinterpret_cast<Call>(Find("NP_StopDataTransmission"));
    // One missing export is enough to give up, so DataStep and the calls below can use their
    // pointers without checks.
    if (registerWindow_ == nullptr || unregisterWindow_ == nullptr || registerProfile_ == nullptr ||
        queryVersion_ == nullptr || requestData_ == nullptr || getData_ == nullptr || startCursor_ == nullptr ||
        stopCursor_ == nullptr || recenter_ == nullptr || startTransmission_ == nullptr ||
        stopTransmission_ == nullptr) {
      return GiveUp();
    }
    state_ = kTracking;
    // Without a main window the program gets a null handle.
    registerWindow_(static_cast<void*>(WindowSystem::GetMainWindowHandle()));
    requestData_(kTrackIRRequest);
    registerProfile_(strk::kProfileNumber);
    // Transmission starts last, once the window, the wanted data and the profile are known to the
    // library.
    startTransmission_();
  }
  bool DataStep(float dt, oVector4* position, oVector4* rotation) override {
    strk::TrackIRBlock block;
    std::memset(&block, 0, sizeof block);
    // Any nonzero result drops the library altogether. The two calls must come before Unload,
    // which clears their pointers. With the state at kUnloaded and the timer at 0, Poll loads the
    // library again after a little more than 1.0 of dt.
    if (getData_(&block) != 0) {
      stopTransmission_();
      unregisterWindow_();
      Unload();
      state_ = kUnloaded;
      timer_ = 0.0f;
      return false;
    }
    // Must come before any field is read, since the block arrives scrambled.
    strk::Unscramble(reinterpret_cast<uint8_t*>(&block), sizeof block);
    // A block is new only if its signature differs from the last accepted one and its status is 0;
    // a repeated signature means that no new data has come.
    const bool fresh = block.signature != lastSignature_ && block.status == 0;
    if (state_ == kBound) {
      *position = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
      *rotation = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
      if (!fresh) return false;
      state_ = kTracking;
    }
    // Angles count hundredths of a degree: at scale 1 a yaw of 4500 is 45 degrees, or about 0.785
    // radians.
    const float r = 0.01f * kDegrees * settings_->rotationScale;
    // The two factors of 0.01 make 0.0001 in all, so at scale 1 an x of 5000 gives a magnitude of
    // 0.5.
    const float t = 0.01f * settings_->translationScale * 0.01f;
    *rotation = oVector4(-block.yaw * r, block.pitch * r, block.roll * r, 0.0f);
    *position = oVector4(-block.x * t, block.y * t, -block.z * t, 0.0f);
    if (fresh) {
      lastSignature_ = block.signature;
      timer_ = 0.0f;
      return true;
    }
    timer_ += dt;
    // Old data is tolerated for dataTimeOut, but a nonzero status ends tracking at once. Either
    // way this poll still delivers its pose, and kBound takes effect from the next.
    if (timer_ > settings_->dataTimeOut || block.status != 0) {
      state_ = kBound;
      timer_ = 0.0f;
    }
    return true;
  }

  Window registerWindow_ = nullptr;
  Call unregisterWindow_ = nullptr;
  Word registerProfile_ = nullptr;
  Version queryVersion_ = nullptr;
  Word requestData_ = nullptr;
  Data getData_ = nullptr;
  Call startCursor_ = nullptr;
  Call stopCursor_ = nullptr;
  Call recenter_ = nullptr;
  Call startTransmission_ = nullptr;
  Call stopTransmission_ = nullptr;
  uint16_t lastSignature_ = 0;
};

// --- Providers ------------------------------------------------------------------------

bool LibraryExists(const char* key, const char* file) {
  const oStringA path = LocateTrackerLibrary(key, file);
  return !path.IsEmpty() && oFileSystem::Exists(path);
}

class FreeTrackProvider final : public HeadTrackerProvider {
 public:
  bool IsAvailable() const override { return LibraryExists(kFreeTrackKey, kFreeTrackFile); }
  // The tracker keeps using the component's settings through this pointer, so it must not outlive
  // the component.
  std::unique_ptr<HeadTracker> Create(HeadTrackerComponent*, const HeadTrackerSettings* settings) const override {
    return std::make_unique<FreeTrackTracker>(settings);
  }
};

class TrackIRProvider final : public HeadTrackerProvider {
 public:
  bool IsAvailable() const override { return LibraryExists(kTrackIRKey, kTrackIRFile); }
  std::unique_ptr<HeadTracker> Create(HeadTrackerComponent*, const HeadTrackerSettings* settings) const override {
    return std::make_unique<TrackIRTracker>(settings);
  }
};

struct ModuleState {
  std::unique_ptr<ComponentType<HeadTrackerComponent>> type;
  std::unique_ptr<FreeTrackProvider> freeTrack;
  std::unique_ptr<TrackIRProvider> trackIR;
  // Counts the StartUp calls not yet matched by ShutDown; the objects above exist only while it is
  // above 0.
  int32_t starts = 0;
};

ModuleState& Module() {
  static ModuleState state;
  return state;
}

}  // namespace

// --- Locating a library -------------------------------------------------------------------

oStringA LocateTrackerLibrary(const char* key, const char* fileName) {
  strk::RegistryKey* handle = strk::OpenKey(key);
  if (handle == nullptr) return oStringA();
  uint32_t size = 0;
  // Without a buffer the query only reports the size, which the second query then needs.
  if (!strk::QueryValue(handle, "Path", nullptr, &size)) {
    strk::CloseKey(handle);
    return oStringA();
  }
  // The stored value need not end in NUL: one more byte terminates it.
  std::vector<char> buffer(size_t{size} + 1, '\0');
  uint32_t read = size;
  if (!strk::QueryValue(handle, "Path", buffer.data(), &read)) {
    strk::CloseKey(handle);
    return oStringA();
  }
  strk::CloseKey(handle);
  // The value may have changed between the two queries, so the smaller size is used and the index
  // stays inside the buffer.
  buffer[std::min(read, size)] = '\0';
  oStringA path(buffer.data());
  if (path.IsEmpty() || (path.Text()[path.Length() - 1] != '\\' && path.Text()[path.Length() - 1] != '/')) {
    path += oStringA("\\");
  }
  path += oStringA(fileName);
  return path;
}

// --- HeadTracker --------------------------------------------------------------------------

void HeadTracker::Start() { Load(); }

// On failure neither the state nor the timer changes, so a tracker in kUnloaded whose timer has
// passed 1.0 tries again on each poll.
void HeadTracker::Load() {
  const oStringA path = Locate();
  if (path.IsEmpty()) return;
  strk::Library* library = strk::LoadLibrary(path.Text());
  if (library == nullptr) return;
  module_ = library;
  state_ = kLoaded;
  // Starting the timer at the full delay lets the first poll with a positive dt bind at once; only
  // later attempts wait for bindDelay.
  timer_ = settings_->bindDelay;
}

void HeadTracker::FreeModule() {
  if (module_ != nullptr) strk::FreeLibrary(module_);
  module_ = nullptr;
}

void* HeadTracker::Find(const char* name) const { return strk::FindExport(module_, name); }

// Advances the tracker by one frame and returns true only if DataStep supplied a pose. Loading and
// binding each take a poll of their own that returns false.
bool HeadTracker::Poll(float dt, oVector4* position, oVector4* rotation) {
  switch (state_) {
    case kUnloaded:
      timer_ += dt;
      if (timer_ > 1.0f) Load();
      return false;
    case kLoaded:
      timer_ += dt;
      if (timer_ > settings_->bindDelay) {
        // Reset before Bind, so that a failed attempt waits the full delay again and a successful
        // one starts its data time-out at 0.
        timer_ = 0.0f;
        Bind();
      }
      return false;
    case kBound:
    case kTracking:
      return DataStep(dt, position, rotation);
    default:
      return false;
  }
}

// --- Providers ------------------------------------------------------------------------

HeadTrackerProvider::HeadTrackerProvider() {
  // The first provider creates the list and the last one to go deletes it. The list holds plain
  // pointers and owns no provider.
  auto*& list = ProviderList();
  if (list == nullptr) list = new std::vector<HeadTrackerProvider*>;
  list->push_back(this);
}

HeadTrackerProvider::~HeadTrackerProvider() {
  auto*& list = ProviderList();
  if (list == nullptr) return;
  list->erase(std::remove(list->begin(), list->end(), this), list->end());
  if (list->empty()) {
    delete list;
    list = nullptr;
  }
}

// Null while no provider exists, so callers must check it.
const std::vector<HeadTrackerProvider*>* HeadTrackerProvider::List() { return ProviderList(); }

// --- HeadTrackerComponent -----------------------------------------------------------------

HeadTrackerComponent::HeadTrackerComponent(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

// Does nothing further if the component was already deactivated, as the subscription flag and the
// tracker list are then clear.
HeadTrackerComponent::~HeadTrackerComponent() { OnDeactivated(); }

void HeadTrackerComponent::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IHeadTracker>(registry, this, clearing);
}

void HeadTrackerComponent::OnAttached() {
  // The settings (a definition too short to hold them keeps the defaults).
  if (Data() != nullptr && DataBytes() >= sizeof(HeadTrackerData)) {
    settings_ = static_cast<const HeadTrackerData*>(Data())->settings;
  }
  auto* table = LookupInterface<GenericParamTable>();
  active_ = table != nullptr ? table->GetOrInsertFloat(kActiveValue, 0.0f) : nullptr;
  // Zeroed so that the shared value reads as inactive until Update has received a pose.
  if (active_ != nullptr) *active_ = 0.0f;
}

void HeadTrackerComponent::OnActivated() {
  if (const auto* providers = HeadTrackerProvider::List()) {
    for (HeadTrackerProvider* provider : *providers) {
      if (provider->IsAvailable()) trackers_.push_back(provider->Create(this, &settings_));
    }
  }
  // Higher priority comes first, so TrackIR (1) is polled before FreeTrack (0). Equal priorities
  // keep the order in which their providers were registered.
  std::stable_sort(trackers_.begin(), trackers_.end(),
                   [](const auto& a, const auto& b) { return a->Priority() > b->Priority(); });
  for (auto& tracker : trackers_) tracker->Start();
  // Without trackers there is nothing to poll, so no frame update is requested. The flag records
  // whether the subscription succeeded, and OnDeactivated relies on it.
  if (!trackers_.empty() && !subscribed_) {
    subscribed_ = SubscriberSlot::SubscribeFrameUpdate(slot_, kUpdatePass) != nullptr;
  }
}

void HeadTrackerComponent::OnDeactivated() {
  // The frame update ends first, so that Update no longer runs on trackers being stopped.
  if (subscribed_) SubscriberSlot::UnsubscribeFrameUpdate(slot_, kUpdatePass);
  subscribed_ = false;
  for (auto& tracker : trackers_) tracker->Stop();
  trackers_.clear();
}

// The first tracker that returns true ends the search, and those after it are not polled in that
// frame, so their timers stand still. If none delivers, activeIndex_ equals the number of trackers
// and the pose goes back to zero instead of freezing at the last one.
bool HeadTrackerComponent::Update(float dt) {
  activeIndex_ = 0;
  for (auto& tracker : trackers_) {
    if (tracker->Poll(dt, &position_, &rotation_)) {
      if (active_ != nullptr) *active_ = 1.0f;
      return false;
    }
    ++activeIndex_;
  }
  if (active_ != nullptr) *active_ = 0.0f;
  rotation_ = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  position_ = oVector4(0.0f, 0.0f, 0.0f, 0.0f);
  return false;
}

// Expands the quaternion into a rotation matrix for row vectors; the terms are right only for a
// unit quaternion. A quarter turn about z has w = z = 0.7071, which makes the first row (0, 1, 0)
// and the second (-1, 0, 0).
oMatrix44* HeadTrackerComponent::GetHeadTransform(oMatrix44* out) const {
  const oQuaternion q = oQuaternion::FromEuler(rotation_);
  const float x = q.x(), y = q.y(), z = q.z(), w = q.w();
  out->rows[0] = oVector4(2 * w * w + 2 * x * x - 1, 2 * x * y + 2 * w * z, 2 * x * z - 2 * w * y, 0.0f);
  out->rows[1] = oVector4(2 * x * y - 2 * w * z, 2 * w * w + 2 * y * y - 1, 2 * y * z + 2 * w * x, 0.0f);
  out->rows[2] = oVector4(2 * x * z + 2 * w * y, 2 * y * z - 2 * w * x, 2 * w * w + 2 * z * z - 1, 0.0f);
  out->translation = position_;
  return out;
}

// --- Module -------------------------------------------------------------------------------

namespace HeadTrackerModule {

void StartUp() {
  ModuleState& state = Module();
  // Only the first of several nested calls creates the objects; building the two providers also
  // puts them in the list that OnActivated reads.
  if (state.starts++ != 0) return;
  state.type = std::make_unique<ComponentType<HeadTrackerComponent>>(
      HeadTrackerComponent::kClassName, 1, FixedPool::kUnlimitedBlocks, HeadTrackerComponent::kClassKey);
  state.freeTrack = std::make_unique<FreeTrackProvider>();
  state.trackIR = std::make_unique<TrackIRProvider>();
}

void ShutDown() {
  ModuleState& state = Module();
  // A call without a matching StartUp is ignored, which keeps the count from going negative. The
  // last matching call destroys the objects, and the providers then leave the list.
  if (state.starts == 0 || --state.starts != 0) return;
  state.type.reset();
  state.freeTrack.reset();
  state.trackIR.reset();
}

}  // namespace HeadTrackerModule
