#include "game/devtools/star_system_test_view.h"

#include <algorithm>
#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>

#include "engine/replication/object_log.h"
#include "galaxy/generator/constants.h"
#include "galaxy/generatordata/atmosphere_class_table.h"
#include "galaxy/generatordata/body_formulas.h"
#include "galaxy/generatordata/planet_classification.h"
#include "galaxy/sectors/system_access.h"
#include "galaxy/service/galactic_regions.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "game/devtools/system_body_dump.h"
#include "src/core/jobs/job_masks.h"
#include "src/core/jobs/job_system.h"

namespace star_system_test_detail {

O_PRINTF_FORMAT(2, 3) void AddTextLine(DebugMenuNode* parent, const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  const oStringA text = oStringA::FromFormatV(format, arguments);
  va_end(arguments);
  DebugMenuNode::AddChild(parent, std::make_unique<DebugMenuTextNode>(text));
}

// mantissa x 2^-24 x 10^exponent.
double WideValue(const WideFloat& value) {
  return static_cast<float>(static_cast<double>(value.mantissa) / 16777216.0 *
                            std::pow(10.0, static_cast<double>(value.exponent)));
}

const char* PlanetClassName(int32_t index) {
  if (PlanetClassTable == nullptr || index < 0 || index >= static_cast<int32_t>(kPlanetClassCount)) return "Error";
  return PlanetClassTable[index].name;
}

const char* AtmosphereClassName(int32_t index) {
  if (AtmosphereClassTable == nullptr || index < 0 || index >= static_cast<int32_t>(kAtmosphereClassCount)) {
    return "Error";
  }
  return AtmosphereClassTable[index].key;
}

const char* VolcanismClassName(int32_t index) {
  if (VolcanismClassTable == nullptr || index < 0 || index >= static_cast<int32_t>(kVolcanismClassCount)) {
    return "Error";
  }
  return VolcanismClassTable[index].key;
}

const char* RingClassName(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(kRingClassCount) || RingClassTable[index].key == nullptr) {
    return "Error";
  }
  return GetRingClassName(static_cast<uint32_t>(index));
}

void AddComponentLines(DebugMenuNode* node, const TopMaterials& top) {
  for (uint32_t i = 0; i < top.count; ++i) {
    AddTextLine(node, "     %s(%f)", GetMaterialKey(static_cast<int32_t>(top.index[i])).Text(),
                WideValue(top.fraction[i]));
  }
}

// Level 2 with the system's default key (its address's low word, 0).
void AskForLevelTwo(StarSystem* system, const SystemRequestRef& request) {
  system->SetSystemKey(static_cast<uint32_t>(request.GetAddress().Value()), 0);
  system->SetWantedLevel(2);
}

void DestroyShownSystem(StarSystem* system) {
  if (system == nullptr) return;
  system->Reset();
  delete system;
}

}  // namespace star_system_test_detail

namespace {

namespace detail = star_system_test_detail;

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

StarSystemTestView::StarSystemTestView(const ServiceFinder* finder, SystemRequestRef request)
    : finder_(finder), request_(std::move(request)) {
  ResetBatchSlots();
}

void StarSystemTestView::ResetBatchSlots() {
  WaitForBatchQueue();
  for (BatchGenerateSystemSet& slot : slots_) {
    detail::DestroyShownSystem(slot.system);
    slot.system = nullptr;
    slot.request = SystemRequestRef();
    slot.posted.store(false, std::memory_order_relaxed);
    slot.done.store(false, std::memory_order_relaxed);
  }
  inFlight_.clear();
  free_.clear();
  for (uint32_t i = 0; i < kBatchSlots; ++i) free_.push_back(i);
  batchRunning_ = false;
  batchFinishing_ = false;
  if (batchFile_ != nullptr) {
    std::fclose(batchFile_);
    batchFile_ = nullptr;
  }
}

StarSystemTestView::~StarSystemTestView() {
  Shutdown();
  DestroyJobQueue(queue_, kJobWaitOwnJobsOnly);
}

void StarSystemTestView::Shutdown() {
  menu_.Clear();
  bodyTree_ = nullptr;
  DestroySystem();
  ResetBatchSlots();
}

void StarSystemTestView::DestroySystem() {
  detail::DestroyShownSystem(system_);
  system_ = nullptr;
}

void StarSystemTestView::BuildMenu(bool regenerate) {
  auto profilersRoot = std::make_unique<DebugMenuTextNode>(oStringA("Profilers"));
  DebugMenuNode* profilers = profilersRoot.get();
  if (request_) {
    detail::AddTextLine(profilers, "System name: %s", request_.GetName().Text());
  } else {
    DebugMenuNode::AddChild(
        profilers, std::make_unique<DebugMenuSeedNode>(oStringA("System Seed: "), &seed, &regenerateRequested));
  }
  DebugMenuNode::AddChild(profilers,
                          std::make_unique<DebugMenuToggleNode>(oStringA("Show AU Ranges"), &showAURanges, nullptr));
  DebugMenuNode::AddChild(profilers,
                          std::make_unique<DebugMenuToggleNode>(oStringA("Show Comet(s)"), &showComets, nullptr));
  DebugMenuNode::AddChild(
      profilers, std::make_unique<DebugMenuToggleNode>(oStringA("DrawGalaxyMarkers"), &drawGalaxyMarkers, nullptr));
  DebugMenuNode::AddChild(profilers, std::make_unique<DebugMenuFloatNode>(oStringA("SimCalcTime [ms]"), &simCalcTime));
  DebugMenuNode::AddChild(profilers,
                          std::make_unique<DebugMenuFloatNode>(oStringA("SimRderTime [ms]"), &simRenderTime));
  DebugMenuNode::AddChild(profilers, std::make_unique<DebugMenuFloatNode>(oStringA("SysGenTime [ms]"), &sysGenTime));
  DebugMenuNode::AddChild(profilers,
                          std::make_unique<DebugMenuFloatNode>(oStringA("Scale 1Unit : xMeters = "), &scale));
  menu_.AddRoot(std::move(profilersRoot));

  auto timeLapseRoot = std::make_unique<DebugMenuTextNode>(oStringA("TimeLapseControls"));
  float factor = 0.0f;
  for (uint32_t i = 0; i < kTimeLapseSteps; ++i) {
    DebugMenuNode::AddChild(timeLapseRoot.get(), std::make_unique<DebugMenuTimeLapseNode>(factor, &timeLapse));
    factor = factor == 0.0f ? 1.0f : factor * 10.0f;
  }
  menu_.AddRoot(std::move(timeLapseRoot));

  if (regenerate) Regenerate();

  const struct {
    const char* text;
    const uint32_t* value;
  } counts[] = {{"Total number of stars = ", &stars},
                {"Total number of planets = ", &planets},
                {"Jovians = ", &jovians},
                {"Terrestrials = ", &terrestrials},
                {"Total number of moons = ", &moons},
                {"Total number of rings = ", &rings}};
  for (const auto& count : counts) {
    DebugMenuNode::AddChild(profilers, std::make_unique<DebugMenuUIntNode>(oStringA(count.text), count.value));
  }
}

void StarSystemTestView::Regenerate() {
  bodyTree_ = nullptr;
  comets.clear();
  DestroySystem();
  system_ = new StarSystem(finder_, request_, 0);
  if (generationMode == 1) {
    system_->SetWantedLevel(1);
  } else if (generationMode == 2) {
    detail::AskForLevelTwo(system_, request_);
  }
  const auto start = std::chrono::steady_clock::now();
  const bool ready = system_->MakeReadyStep(FLT_MAX);
  sysGenTime = static_cast<float>(MillisecondsSince(start));
  if (!ready) return;
  BuildBodyTree();
  request_ = SystemRequestRef();
}

void StarSystemTestView::BuildBodyTree() {
  if (bodyTree_ != nullptr || system_ == nullptr) return;
  const SystemBodyRef primary = system_->GetPrimaryBody();
  if (!primary) return;
  auto root = std::make_unique<DebugMenuTextNode>(
      oStringA::FromFormat("StarSystem_%016llx", static_cast<unsigned long long>(seed)));
  bodyTree_ = AddBodyNode(*primary.Get(), root.get());
  menu_.AddRoot(std::move(root));
  LogMenu();
}

namespace {

void LogMenuNode(const DebugMenuNode& node, uint32_t depth) {
  ObjectLogFormat(2, "TestStarSystemConstruct: %*s%s", static_cast<int>(depth * 2), "", node.Line().Text());
  for (const auto& child : node.Children()) LogMenuNode(*child, depth + 1);
}

}  // namespace

void StarSystemTestView::LogMenu() const {
  if (!ObjectLogEnabled(2)) return;
  for (const auto& root : menu_.Roots()) LogMenuNode(*root, 0);
  ObjectLogFormat(2, "TestStarSystemConstruct: end of the body tree");
}

DebugMenuNode* StarSystemTestView::AddBodyNode(const SystemBody& body, DebugMenuNode* parent) {
  auto owned = std::make_unique<DebugMenuBodyNode>(body.name, body.Flags());
  DebugMenuNode* node = owned.get();
  const Orbit& orbit = body.GetOrbit();
  switch (body.Kind()) {
    case kBodyStar: {
      const auto& star = static_cast<const StarBody&>(body);
      detail::AddTextLine(node, "StarClassification: %s", star.classText.Text());
      detail::AddTextLine(node, "Mass: %f Solar Masses", star.mass);
      detail::AddTextLine(node, "Bolometric Luminosity: %f ", star.luminosity);
      detail::AddTextLine(node, "Radius: %f Solar radius", star.radius.Get() / kSolarRadius);
      [[fallthrough]];
    }
    case kBodyPairCentre:
      if (orbit.period > 0.0) SystemBodyDump::AddOrbitData(orbit, node);
      break;
    case kBodyPlanet:
      AddPlanetData(static_cast<const PlanetBody&>(body), node);
      SystemBodyDump::AddOrbitData(orbit, node);
      SystemBodyDump::AddRotationData(body.spin, orbit.period, node);
      DebugMenuNode::AddChild(node, std::make_unique<DebugMenuTextNode>(oStringA()));
      break;
    case kBodyRing:
    case kBodyBelt: {
      const auto& ring = static_cast<const RingBody&>(body);
      RingClassRecord record;
      static_assert(sizeof record == sizeof ring.classBlock, "the class block holds the ring's class record");
      std::memcpy(&record, ring.classBlock, sizeof record);
      detail::AddTextLine(node, "Inner Radius: %f AU", ring.innerRadius * kAUPerMetre);
      detail::AddTextLine(node, "Outer Radius: %f AU", ring.outerRadius * kAUPerMetre);
      detail::AddTextLine(node, "Ring Classification: %s", detail::RingClassName(record.ringClass));
      detail::AddTextLine(node, "Ice Proportion: %f", detail::WideValue(record.ice));
      detail::AddTextLine(node, "Rock Proportion: %f", detail::WideValue(record.rock));
      detail::AddTextLine(node, "Metal Proportion: %f", detail::WideValue(record.metal));
      break;
    }
    default:
      break;
  }
  for (uint32_t i = 0; i < body.Children().Count(); ++i) {
    if (const SystemBody* child = body.Children()[i]) AddBodyNode(*child, node);
  }
  DebugMenuNode::AddChild(parent, std::move(owned));
  return node;
}

void StarSystemTestView::AddPlanetData(const PlanetBody& planet, DebugMenuNode* parent) {
  const PlanetClassRecord& record = planet.classRecord;
  DebugMenuNode::AddChild(parent,
                          std::make_unique<DebugMenuTextNode>(oStringA(detail::PlanetClassName(record.planetClass))));
  DebugMenuNode* node = DebugMenuNode::AddChild(parent, std::make_unique<DebugMenuTextNode>(oStringA("planet data")));
  const WideFloat mass = WideFloat::SumOfFour(planet.massComposition);
  detail::AddTextLine(node, "Mass: %f Earth Masses", detail::WideValue(WideFloat::Divide(mass, EarthMass)));
  detail::AddTextLine(node, "     Gas Proportion: %f", detail::WideValue(record.gasFraction));
  detail::AddTextLine(node, "     Ice Proportion: %f", detail::WideValue(record.iceFraction));
  detail::AddTextLine(node, "     Rock Proportion: %f", detail::WideValue(record.rockFraction));
  detail::AddTextLine(node, "     Metal Proportion: %f", detail::WideValue(record.metalFraction));
  const double radius = planet.radius.Get();
  detail::AddTextLine(node, "Density: %f kg/m^3", detail::WideValue(mass) / (kSphereVolume * radius * radius * radius));
  detail::AddTextLine(node, "Radius: %f Earth Radius", radius / detail::WideValue(EarthRadius));
  const BodyAtmosphere& atmosphere = record.atmosphere;
  detail::AddTextLine(node, "Surface Temperature: %f K", detail::WideValue(atmosphere.surfaceTemperature));
  detail::AddTextLine(node, "Atmosphere Surface Pressure: %f Atm",
                      detail::WideValue(atmosphere.surfacePressure) * kAtmospheresPerPascal);
  detail::AddTextLine(node, "Atmosphere Surface Type: %s", detail::AtmosphereClassName(record.atmosphereClass));
  WideFloat gases[eMaterials_Count];
  for (int32_t i = 0; i < eMaterials_Count; ++i) gases[i] = atmosphere.materials[i].gas;
  detail::AddComponentLines(node, RankTopMaterials(gases));
  detail::AddTextLine(node, "Liquid coverage: %f", detail::WideValue(atmosphere.oceanMeasure));
  detail::AddComponentLines(node, TopSurfaceMaterials(record));
  detail::AddTextLine(node, "Volcanism Type: %s", detail::VolcanismClassName(record.volcanismClass));
  detail::AddTextLine(node, "Magma temperature : %f K", detail::WideValue(record.geology.internalTemperature));
}

void StarSystemTestView::ShowReadySystem() {
  menu_.Clear();
  bodyTree_ = nullptr;
  BuildMenu(false);
  BuildBodyTree();
  system_->Advance(0.0);
}

StarSystemTestView::Outcome StarSystemTestView::Update(float dt, const StarSystemTestInput& input) {
  if (system_ != nullptr && system_->GetState() != StarSystem::kReady) {
    if (!system_->MakeReadyStep(FLT_MAX)) return Outcome::kContinue;
    ShowReadySystem();
  }
  if (input.startLogging) {
    if (batchRunning_) {
      FinishBatch();
      WaitForBatchQueue();
    } else {
      StartBatchBox(kBatchBoxHalfSize);
    }
  }
  if (batchRunning_) {
    StepBatch();
    return Outcome::kContinue;
  }
  WaitForBatchQueue();
  if (regenerateRequested) {
    if (request_ && request_->State() == SystemRequest::kUnresolved && !request_.Resolve() &&
        request_->State() == SystemRequest::kUnresolved) {
      return Outcome::kContinue;
    }
    menu_.Clear();
    bodyTree_ = nullptr;
    DestroySystem();
    BuildMenu(true);
    regenerateRequested = false;
    return Outcome::kContinue;
  }
  if (input.cycleToNextMode) return Outcome::kCycleToNextMode;
  uint8_t flags = 0;
  if (input.up) flags |= DebugTreeMenu::kUp;
  if (input.down) flags |= DebugTreeMenu::kDown;
  if (input.expand) flags |= DebugTreeMenu::kExpand;
  if (input.collapse) flags |= DebugTreeMenu::kCollapse;
  if (input.select) flags |= DebugTreeMenu::kSelect;
  menu_.Press(flags);
  if (input.cycleRenderScale) renderScaleIndex = (renderScaleIndex + 1) % 4;
  menu_.Update();
  if (input.togglePlanets) {
    if (planetsShown) {
      planetsShown = false;
      regenerateRequested = true;
    } else {
      planetsShown = true;
      BuildBodyTree();
    }
  }
  const auto start = std::chrono::steady_clock::now();
  const double step = static_cast<double>(timeLapse) * static_cast<double>(dt);
  if (system_ != nullptr && system_->GetState() == StarSystem::kReady) system_->Advance(step);
  for (TestComet& comet : comets) comet.Advance(step, nullptr);
  simCalcTime = static_cast<float>(MillisecondsSince(start));
  return Outcome::kContinue;
}

// --- The batch ------------------------------------------------------------------

void BatchGenerateSystemSet::Run(void*) {
  while (cursor < count) {
    if (system == nullptr) {
      system = new StarSystem(owner, request, creationFlag);
      star_system_test_detail::AskForLevelTwo(system, request);
    }
    if (!system->MakeReadyStep(FLT_MAX)) {
      posted.store(false, std::memory_order_release);
      return;
    }
    ++cursor;
  }
  // The last touch of the slot: the view clears posted once it has taken
  // the system.
  done.store(true, std::memory_order_release);
}

bool ReadSystemNameList(const char* path, std::vector<oStringA>* names, uint32_t* skipped) {
  if (skipped != nullptr) *skipped = 0;
  std::FILE* file = path != nullptr ? std::fopen(path, "rb") : nullptr;
  if (file == nullptr) return false;
  std::string line;
  bool tooLong = false;
  auto finish = [&]() {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (tooLong || line.size() > kMaxSystemNameLength) {
      if (skipped != nullptr) ++*skipped;
    } else if (!line.empty()) {
      names->push_back(oStringA(line.c_str()));
    }
    line.clear();
    tooLong = false;
  };
  for (int c; (c = std::fgetc(file)) != EOF;) {
    if (c == '\n') {
      finish();
    } else if (!tooLong) {
      // Room for the bound and a "\r".
      if (line.size() > kMaxSystemNameLength) {
        tooLong = true;
        line.clear();
      } else {
        line.push_back(static_cast<char>(c));
      }
    }
  }
  finish();
  std::fclose(file);
  return true;
}

void StarSystemTestView::StartBatchBox(uint32_t h) {
  StartBatchCube(SystemAddress::Pack(4998 - h, 4098 - h, 2410 - h, 0),
                 SystemAddress::Pack(4998 + h, 4098 + h, 2410 + h, 0));
}

void StarSystemTestView::StartBatchCube(SystemAddress start, SystemAddress end) {
  cubeStart_ = start;
  cubeEnd_ = end;
  batchRunning_ = true;
  planetsShown = true;
  walkState_ = kWalkNotStarted;
  iterator_.reset();
  filter_.reset();
  walkRequest_ = SystemRequestRef();
  names_.clear();
  nameCursor_ = 0;
  if (queue_ == nullptr) {
    if (JobSystem* jobs = JobSystem::Instance()) {
      queue_ = jobs->CreateQueueNamed(kBatchQueueName, kBatchQueueCapacity,
                                      gWorkerThreadsMask.load(std::memory_order_relaxed), 1);
    }
  }
}

bool StarSystemTestView::StartBatchNamedList(std::vector<oStringA> names, const char* messagesPath) {
  std::FILE* file = messagesPath != nullptr ? std::fopen(messagesPath, "wb") : nullptr;
  if (file == nullptr) {
    ObjectLogFormat(1, "TestStarSystemConstruct: the batch messages file \"%s\" cannot be created",
                    messagesPath != nullptr ? messagesPath : "");
    return false;
  }
  StartBatchCube(SystemAddress(), SystemAddress());
  if (batchFile_ != nullptr) std::fclose(batchFile_);
  batchFile_ = file;
  names_ = std::move(names);
  if (names_.empty()) batchFinishing_ = true;
  return true;
}

void StarSystemTestView::FinishBatch() {
  if (batchRunning_) batchFinishing_ = true;
}

void StarSystemTestView::WaitForBatchQueue() {
  if (queue_ != nullptr) queue_->WaitForFence(queue_->CloseBatch(), kJobWaitOwnJobsOnly);
}

void StarSystemTestView::PostSlot(uint32_t index) {
  BatchGenerateSystemSet& slot = slots_[index];
  slot.posted.store(true, std::memory_order_release);
  // Without job threads the slot runs here.
  if (queue_ == nullptr || !queue_->PostJob(&slot, 0)) slot.Run(nullptr);
}

void StarSystemTestView::WriteMessage(const char* format, const char* name) {
  if (batchFile_ == nullptr) return;
  std::fprintf(batchFile_, format, name);
  std::fflush(batchFile_);
}

void StarSystemTestView::ShowBatchSystem(StarSystem* system) {
  menu_.Clear();
  DestroySystem();
  system_ = system;
  bodyTree_ = nullptr;
  BuildMenu(false);
  BuildBodyTree();
  system_->Advance(0.0);
}

void StarSystemTestView::StepBatch() {
  StarSystem* taken = nullptr;
  for (size_t i = 0; i < inFlight_.size();) {
    const uint32_t index = inFlight_[i];
    BatchGenerateSystemSet& slot = slots_[index];
    if (slot.done.load(std::memory_order_acquire)) {
      ++batchGenerated_;
      if (taken == nullptr) {
        taken = slot.system;
      } else {
        detail::DestroyShownSystem(slot.system);
      }
      slot.request = SystemRequestRef();
      slot.system = nullptr;
      slot.done.store(false, std::memory_order_release);
      slot.posted.store(false, std::memory_order_release);
      inFlight_.erase(inFlight_.begin() + static_cast<std::ptrdiff_t>(i));
      free_.push_back(index);
      continue;
    }
    if (!slot.posted.load(std::memory_order_acquire)) PostSlot(index);
    ++i;
  }
  if (taken != nullptr) ShowBatchSystem(taken);
  if (batchFinishing_) {
    if (inFlight_.empty()) {
      batchRunning_ = false;
      batchFinishing_ = false;
      if (batchFile_ != nullptr) {
        std::fclose(batchFile_);
        batchFile_ = nullptr;
      }
    }
    return;
  }
  if (batchFile_ != nullptr) {
    FillFromNames();
  } else {
    FillFromCube();
  }
}

void StarSystemTestView::FillFromNames() {
  while (!free_.empty() && nameCursor_ < names_.size()) {
    const char* name = names_[nameCursor_].Text();
    const SystemAddress address = regions_ != nullptr ? regions_->FindSystemByName(name) : SystemAddress();
    if (address.Value() == 0 || address.Value() == ~uint64_t{0}) {
      WriteMessage(
          "Couldn't find authorered system\nSystem: %s\nPossible causes:\n1) System not defined in "
          "StarData.sdb\n2) System name in StarData.sdb contains invalid characters\n\nThis system is being "
          "skipped to avoid an infinite loop",
          name);
    } else {
      SystemRequestRef request = access_ != nullptr ? access_->GetSystem(address) : SystemRequestRef();
      if (request && request->State() == SystemRequest::kUnresolved) request.Resolve();
      const int32_t state = request ? request->State() : SystemRequest::kNoStar;
      if (state == SystemRequest::kResolved) {
        const uint32_t index = free_.front();
        free_.pop_front();
        BatchGenerateSystemSet& slot = slots_[index];
        slot.request = request;
        slot.owner = finder_;
        slot.creationFlag = 1;
        slot.cursor = 0;
        slot.count = 1;
        inFlight_.push_back(index);
        PostSlot(index);
      } else if (state != SystemRequest::kNoStar) {
        return;  // the same name is tried next frame
      } else {
        WriteMessage("Couldn't find system in galaxy\nThis system is being skipped to avoid an infinite loopSystem: %s",
                     name);
      }
    }
    if (++nameCursor_ == names_.size()) batchFinishing_ = true;
  }
}

void StarSystemTestView::FillFromCube() {
  if (access_ == nullptr) {
    batchFinishing_ = true;
    return;
  }
  if (walkState_ == kWalkNotStarted) {
    filter_.emplace(&access_->Requests(), cubeStart_, cubeEnd_, KindSet(0xFFFFFFFFu, 0xFFFFFFFFu));
    iterator_.emplace(GalaxySystemIterator::Start(&*filter_));
    walkState_ = kWalking;
  }
  while (!free_.empty()) {
    // A cell still being made: the walk goes on next frame.
    if (!iterator_->Advance()) return;
    if (iterator_->State() == GalaxySystemIterator::kEnded) {
      walkState_ = kWalkFinished;
      batchFinishing_ = true;
      return;
    }
    const SystemRequestRef& request = iterator_->Current();
    if (request && request->State() == SystemRequest::kUnresolved && !request.Resolve() &&
        request->State() == SystemRequest::kUnresolved) {
      return;
    }
    if (request && request->State() == SystemRequest::kResolved) {
      if (request.GetStarKind() < kFirstSkippedKind) {
        const uint32_t index = free_.front();
        free_.pop_front();
        BatchGenerateSystemSet& slot = slots_[index];
        slot.request = request;
        slot.owner = finder_;
        slot.creationFlag = 0;
        slot.cursor = 0;
        slot.count = 1;
        inFlight_.push_back(index);
        PostSlot(index);
      } else {
        ++batchSkippedKinds_;
      }
    }
    iterator_->Next();
  }
}
