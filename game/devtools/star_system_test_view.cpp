#include "game/devtools/star_system_test_view.h"

#include <cfloat>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "galaxy/generator/constants.h"
#include "galaxy/generatordata/atmosphere_class_table.h"
#include "galaxy/generatordata/body_formulas.h"
#include "galaxy/generatordata/planet_classification.h"
#include "galaxy/systems/body_kinds.h"
#include "galaxy/systems/star_system.h"
#include "game/devtools/system_body_dump.h"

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

}  // namespace star_system_test_detail

namespace {

namespace detail = star_system_test_detail;

double MillisecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

StarSystemTestView::StarSystemTestView(const ServiceFinder* finder, SystemRequestRef request)
    : finder_(finder), request_(std::move(request)) {}

StarSystemTestView::~StarSystemTestView() { Shutdown(); }

void StarSystemTestView::Shutdown() {
  menu_.Clear();
  bodyTree_ = nullptr;
  DestroySystem();
}

void StarSystemTestView::DestroySystem() {
  if (system_ == nullptr) return;
  system_->Reset();
  delete system_;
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
    // No key of its own: the system's default key, its address's low word.
    system_->SetSystemKey(static_cast<uint32_t>(request_.GetAddress().Value()), 0);
    system_->SetWantedLevel(2);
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
