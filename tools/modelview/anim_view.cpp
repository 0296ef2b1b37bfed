// modelview anim: the stand-in hull's animations played on the animation
// layer's queues (see model_view.h).
#include <cstdio>
#include <memory>
#include <vector>

#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_mapping.h"
#include "engine/animation/anim_mapping_resource.h"
#include "engine/animation/anim_module.h"
#include "engine/animation/anim_node.h"
#include "engine/animation/anim_record.h"
#include "engine/animation/anim_ref_set.h"
#include "engine/animation/anim_sampler.h"
#include "engine/animation/anim_source.h"
#include "engine/model/model_skeleton.h"
#include "engine/models/model2_records.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"
#include "tools/modelview/model_view.h"

namespace {

const char* const kReportBones[] = {"Body", "Canopy", "TurretBase", "GearFrontStrut"};

// The format may take at most four values, as doubles; values it does not use are ignored. Text
// past 159 characters is cut.
std::string AnimText(const char* format, double a, double b = 0, double c = 0, double d = 0) {
  char text[160];
  std::snprintf(text, sizeof text, format, a, b, c, d);
  return text;
}

// Writes each event the instance dispatches into the report.
class EventLog : public AnimEventCallback {
 public:
  void Call(void*, const AnimEventRecord* first, uint32_t count) override {
    for (uint32_t i = 0; i < count; ++i) {
      const char* name = oSymbolTable::Global()->GetText(first[i].eventId);
      *report +=
          "  frame " + std::to_string(frame) + " event " + name + " code " + std::to_string(first[i].code) + "\n";
    }
  }
  // Borrowed, and used by Call without a check, so it is set before the callback is installed.
  std::string* report = nullptr;
  uint32_t frame = 0;
};

// Module start-up and shutdown around the run.
struct AnimModule {
  // The result is kept so that a failed start-up is not followed by a shutdown.
  bool up = omAnimStartUp();
  ~AnimModule() {
    if (up) omAnimShutDown();
  }
};

}  // namespace

namespace ModelView {

bool Anim(const AnimViewOptions& options, std::string* out, std::string* error) {
  // The layer's resource types are registered before the pack is loaded
  // and removed after it is gone.
  AnimModule module;
  if (!module.up) {
    *error = "the animation layer did not start";
    return false;
  }
  // Locals go in reverse order, so on the returns below the scene is gone before the module shuts
  // the layer down.
  ModelViewScene scene;
  ModelViewOptions open;
  open.overlay = options.overlay;
  open.effects = options.effects;
  if (!scene.Open(open, error)) return false;
  const omModelSkeleton* skeleton = scene.Hull()->skeleton.Get();
  std::string report;
  // Declared outside the block below so that these references outlive the instance, on early
  // returns too.
  std::vector<std::unique_ptr<ResourceRef>> refs;
  {
    std::unique_ptr<omAnimInstance> instance(omAnimInstance::Create(skeleton, options.hierarchy, false));
    if (instance == nullptr) {
      *error = "the hull's skeleton does not fit an animation instance";
      return false;
    }
    omAnimRefSet animations(scene.Overlay());
    std::unique_ptr<omAnimMapping> document;
    if (options.hierarchy) {
      refs.push_back(std::make_unique<ResourceRef>(oStringA("StandInHull:hier"), scene.Overlay()));
      refs.push_back(std::make_unique<ResourceRef>(oStringA("StandInHull:amxml"), scene.Overlay()));
      instance->BeginChanges();
      // The instance may hold nodes already; the report gives the difference, so going from 1 to
      // 13 nodes prints 12.
      const uint32_t before = instance->Nodes().Count();
      AnimListenerLink link;
      if (!refs[1]->HasData() || !instance->InstantiateHierarchy(&link, nullptr, refs[0].get(), true)) {
        *error = "the hull's hierarchy cannot be built";
        return false;
      }
      // The mask clears the two lowest address bits: an address ending in hex 7 is read from the
      // one ending in 4.
      const auto* data = reinterpret_cast<const omAnimMappingData*>(refs[1]->DataAddress() & ~uintptr_t{3});
      document = std::make_unique<omAnimMapping>(data, skeleton, &animations);
      oStringA errors;
      if (!instance->Root()->Bind(*document, &errors)) {
        *error = "the hull's mapping does not bind its hierarchy";
        return false;
      }
      report += "hierarchy StandInHull: " + std::to_string(instance->Nodes().Count() - before) + " nodes\n";
    } else {
      for (const AnimViewOptions::Play& play : options.plays) {
        refs.push_back(std::make_unique<ResourceRef>(oStringA((play.animation + ":mani").c_str()), scene.Overlay()));
        const auto* anim = reinterpret_cast<const omAnimation*>(refs.back()->DataAddress());
        SourceParams params;
        params.fadeInTime = play.fade;
        if (anim == nullptr || !instance->PlaySource(nullptr, anim, params, play.animation.c_str())) {
          *error = "no animation '" + play.animation + "'";
          return false;
        }
        report += "play " + play.animation + AnimText(" fade %.2f\n", play.fade);
      }
    }
    EventLog events;
    events.report = &report;
    instance->SetCatchAllEvents(&events, nullptr);
    float total[4] = {0, 0, 0, 0};
    for (uint32_t frame = 0; frame < options.frames; ++frame) {
      events.frame = frame;
      instance->Advance(1.0f / 60.0f);
      float motion[4] = {0, 0, 0, 0};
      instance->ApplyRootMotion(motion, nullptr);
      for (int k = 0; k < 4; ++k) total[k] += motion[k];
      instance->RequestBones(0, instance->BoneCount());
      omAnimInstance::SwapAll();
      // Reports on multiples of options.every and on the last frame: 10 frames with every 4 give
      // frames 0, 4, 8 and 9. Skipped frames still count towards the root motion total.
      if (frame % options.every != 0 && frame + 1 != options.frames) continue;
      report += "frame " + std::to_string(frame) +
                AnimText(" root motion %.4f %.4f %.4f yaw %.4f\n", total[0], total[1], total[2], total[3]);
      for (const char* name : kReportBones) {
        const uint32_t bone = skeleton->FindByName(name);
        if (bone >= instance->BoneCount()) continue;
        float m[16];
        instance->GetBoneMatrix(m, bone);
        report += std::string("  ") + name + "\n";
        for (int row = 0; row < 4; ++row) {
          report +=
              AnimText("    %8.4f %8.4f %8.4f %8.4f\n", m[4 * row], m[4 * row + 1], m[4 * row + 2], m[4 * row + 3]);
        }
      }
    }
    if (options.hierarchy) instance->PruneFinishedSources(true);
    // Reset by hand while the reference set, the mapping and the event log still exist; they were
    // declared later, so the end of the block would destroy them first.
    instance.reset();
  }
  refs.clear();
  *out = report;
  return true;
}

}  // namespace ModelView
