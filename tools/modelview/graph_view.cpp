// modelview graph: two stand-in hulls driven by their motion graph from a
// run script (see model_view.h).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "engine/animation/anim_instance.h"
#include "engine/animation/anim_mapping.h"
#include "engine/animation/anim_mapping_resource.h"
#include "engine/animation/anim_module.h"
#include "engine/animation/anim_node.h"
#include "engine/animation/anim_ref_set.h"
#include "engine/model/model_skeleton.h"
#include "engine/models/model2_records.h"
#include "engine/motiongraph/activity_factory_registry.h"
#include "engine/motiongraph/activity_types.h"
#include "engine/motiongraph/data_stream_hub.h"
#include "engine/motiongraph/joystick_activities.h"
#include "engine/motiongraph/motion_graph_action_block.h"
#include "engine/motiongraph/motion_graph_instance.h"
#include "engine/motiongraph/motion_graph_jobs.h"
#include "engine/motiongraph/motion_graph_node.h"
#include "engine/motiongraph/motion_graph_resources.h"
#include "engine/motiongraph/motion_graph_runtime.h"
#include "engine/motiongraph/scope_resource_finder.h"
#include "engine/motiongraph/std_hierarchy.h"
#include "engine/motiongraph/sync_group.h"
#include "engine/script/resource_script_symbol_source.h"
#include "engine/script/script_host.h"
#include "src/core/jobs/job_system.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_ref.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"
#include "tools/modelview/model_view.h"

namespace modelview_graph {

// Drives two hulls from a text run script and reports, frame by frame, their graph states,
// variables, events, action tickets and gear bones. Graph parses the script, starts the modules,
// loads the scene and graph pack, and gives each hull an animation instance and a motion graph
// that share one sync group. A frame applies its commands, posts both decisions and waits, applies
// the graphs, advances the animations, swaps and then reports. Listeners collect event names per
// hull until the report empties them. Teardown removes the graphs before the animation instances,
// and both before the queues and the script host.
constexpr uint32_t kHulls = 2;
constexpr float kFrameTime = 1.0f / 60.0f;
const char* const kGearBones[] = {"GearFrontStrut", "GearLeftStrut", "GearRightStrut"};
const char* const kStandardVariables[] = {"CurrentState",           "CurrentStateIsMortal",
                                          "CurrentStateIsComplete", "CurrentStateTimeToCompletion",
                                          "CurrentUpdateID",        "LoopEvent"};

// The attribute lets the compiler check the arguments against the format. The result is cut at 255
// characters, a closing newline included.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  char text[256];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// One line of the run script: "<frame> <hull or *> <command> <words...>".
struct Command {
  uint32_t frame = 0;
  int32_t hull = -1;  // -1: every hull
  std::string verb;
  std::vector<std::string> words;
  // Kept because Apply finds some errors, such as an unknown variable, long after parsing and
  // still has to name the script line.
  uint32_t line = 0;
};

struct RunScript {
  std::vector<std::string> states;  // the graph's state table, named in order
  // Frames run from 0 to one less than this. With 600, a command for frame 600 parses but is never
  // reached.
  uint32_t frames = 600;
  std::vector<Command> commands;
};

// Cuts a line at '#', then splits it on white space; empty lines do nothing but still count in the
// numbering. "30 * set Speed 1.5 # go" becomes frame 30, hull -1, verb "set" and the words "Speed"
// and "1.5". The first bad line ends the parse, with the lines before it already stored in *run.
bool ParseRunScript(const std::string& text, RunScript* run, std::string* error) {
  std::istringstream lines(text);
  std::string line;
  for (uint32_t number = 1; std::getline(lines, line); ++number) {
    const size_t hash = line.find('#');
    if (hash != std::string::npos) line.resize(hash);
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    auto fail = [&](const std::string& why) {
      *error = "run script line " + std::to_string(number) + ": " + why;
      return false;
    };
    if (w[0] == "states") {
      // Replaces the names of an earlier "states" line; they are not joined.
      run->states.assign(w.begin() + 1, w.end());
      continue;
    }
    char* end = nullptr;
    if (w[0] == "frames") {
      const unsigned long n = w.size() == 2 ? std::strtoul(w[1].c_str(), &end, 10) : 0;
      // The size test has to come first: without exactly two words strtoul is not called and end
      // is still null. A negative count wraps to a huge number in strtoul and fails the upper
      // limit.
      if (w.size() != 2 || *end != '\0' || n == 0 || n > 36000) return fail("\"frames\" takes a count of 1 to 36000");
      run->frames = static_cast<uint32_t>(n);
      continue;
    }
    Command c;
    c.line = number;
    const unsigned long frame = std::strtoul(w[0].c_str(), &end, 10);
    // Frame 0 is valid, so a zero result cannot signal a failed conversion; end still at the start
    // of the word does.
    if (end == w[0].c_str() || *end != '\0' || frame > 36000) return fail("a command starts with its frame");
    c.frame = static_cast<uint32_t>(frame);
    if (w.size() < 3) return fail("a command names its hull and what to do");
    if (w[1] != "*") {
      const unsigned long hull = std::strtoul(w[1].c_str(), &end, 10);
      if (end == w[1].c_str() || *end != '\0' || hull >= kHulls) return fail("the hull is 0, 1 or *");
      c.hull = static_cast<int32_t>(hull);
    }
    c.verb = w[2];
    c.words.assign(w.begin() + 3, w.end());
    // These word counts are what lets Apply index c.words without checking its size.
    if (c.verb == "set") {
      if (c.words.size() != 2) return fail("\"set\" takes a variable and a value");
    } else if (c.verb == "fire") {
      if (c.words.size() != 1) return fail("\"fire\" takes an event variable");
    } else if (c.verb == "action" || c.verb == "loop") {
      if (c.words.size() != 2) return fail("\"" + c.verb + "\" takes a handler prefix and an action name");
    } else {
      return fail("unknown command \"" + c.verb + "\"");
    }
    run->commands.push_back(c);
  }
  return true;
}

// The decision events of one hull, as the hub announces their streams.
class DecisionEvents : public DataStreamHubListener {
 public:
  explicit DecisionEvents(DataStreamHub* hub) : hub_(hub), decisionEvent_(oStringA("DecisionEvent")) {}
  // The hub passes just a key, so the stream is looked up and kept if its type is the decision
  // event symbol. A name can be listed more than once between two reports.
  void StreamAdded(uint32_t key) override {
    const DataStream* stream = hub_->Find(key);
    if (stream != nullptr && stream->type == decisionEvent_) fired.push_back(stream->name.Text());
  }
  // Removal is ignored on purpose of the list: fired holds what appeared since the last report,
  // even if the stream has gone again.
  void StreamRemoved(uint32_t) override {}
  std::vector<std::string> fired;

 private:
  DataStreamHub* hub_;
  oSymbol decisionEvent_;
};

// The animation events of one hull.
class AnimEvents : public AnimEventCallback {
 public:
  void Call(void*, const AnimEventRecord* first, uint32_t count) override {
    // The names are copied into strings, so the list does not depend on the records after the
    // call.
    for (uint32_t i = 0; i < count; ++i) fired.push_back(oSymbolTable::Global()->GetText(first[i].eventId));
  }
  std::vector<std::string> fired;
};

struct Ticket {
  std::string prefix;
  std::string action;
  int32_t handler;
  // The request counts at the time of the command; ReportHull passes the one-shot count to
  // IsServed to follow this one request.
  MotionGraphActionTicket ticket;
  bool served = false;
};

// One hull: its animation instance over the hierarchy and mapping, its
// graph instance and what the report watches.
struct Hull {
  // The graph is started with a raw pointer to this instance, so the graph has to be released
  // first, as the teardown in Graph does.
  std::unique_ptr<omAnimInstance> animation;
  AnimListenerLink root;
  std::unique_ptr<omAnimMapping> mapping;
  std::unique_ptr<MotionGraphInstance> graph;
  std::unique_ptr<DecisionEvents> decisionEvents;
  AnimEvents animEvents;
  std::vector<Ticket> tickets;
  std::string lastState;
};

// Module start-up and shutdown around the run, in reverse order.
struct GraphModules {
  bool anim = omAnimStartUp();
  // Members start in declaration order, and scripting is tried only after the animation layer is
  // up. A false value therefore covers a failure of either, and Graph tests this one alone.
  bool scripting = anim && ScriptingStartUp();
  ~GraphModules() {
    if (scripting) ScriptingShutDown();
    if (anim) omAnimShutDown();
  }
};

// Finds the state's index by comparing addresses in the graph's table and takes the script's name
// at that index. With "states Idle Fly", the state at index 2 prints as "state 2". A null state
// gives "none", and one outside the table, or a graph without a definition, gives "unknown".
std::string StateName(const RunScript& run, const MotionGraphInstance& graph, const MotionGraphStateData* state) {
  if (state == nullptr) return "none";
  const MotionGraphData* data = graph.Definition() != nullptr ? graph.Definition()->Graph() : nullptr;
  for (uint32_t i = 0; data != nullptr && i < data->stateCount; ++i) {
    if (data->states.Get()[i].Get() != state) continue;
    return i < run.states.size() ? run.states[i] : "state " + std::to_string(i);
  }
  return "unknown";
}

// Runs one command on one hull: "set" and "fire" go to the variable store, "action" and "loop" to
// the action block. False comes with a reason in *error and ends the whole run.
bool Apply(const Command& c, Hull& hull, uint32_t index, std::string* report, std::string* error) {
  MotionGraphVariableStore* store = hull.graph->Store();
  const std::string where = "run script line " + std::to_string(c.line) + ": ";
  if (c.verb == "set" || c.verb == "fire") {
    const MotionGraphVariableHandle handle = store->Find(c.words[0].c_str());
    if (!handle.IsValid()) {
      *error = where + "the graph has no variable \"" + c.words[0] + "\"";
      return false;
    }
    // Tested before the other types, so "fire" raises whatever variable it names, and "set" on an
    // event raises it too, whatever the value: "set" with 0 still fires.
    if (c.verb == "fire" || handle.type == kMotionGraphEvent) {
      store->FireEvent(handle);
    } else if (handle.type == kMotionGraphBool) {
      // The value is read as a number, so 0.5 gives true, while the word "true" has no digits,
      // reads as 0 and gives false.
      store->SetBool(handle, std::atof(c.words[1].c_str()) != 0.0);
    } else if (handle.type == kMotionGraphFloat) {
      store->SetFloat(handle, static_cast<float>(std::atof(c.words[1].c_str())));
    } else if (handle.type == kMotionGraphInteger) {
      store->SetInt(handle, std::atoi(c.words[1].c_str()));
    } else {
      *error = where + "\"" + c.words[0] + "\" cannot be set";
      return false;
    }
    *report += Format("  hull %u %s %s %s\n", index, c.verb.c_str(), c.words[0].c_str(),
                      c.verb == "fire" ? "" : c.words[1].c_str());
    return true;
  }
  MotionGraphActionBlock* block = hull.graph->GetActionBlock();
  const int32_t handler = block != nullptr ? block->AddHandler(c.words[0].c_str()) : -1;
  const MotionGraphActionLookup found = c.verb == "action" ? block->FindOneShot(handler, c.words[1].c_str())
                                                           : block->FindLoop(handler, c.words[1].c_str());
  // A negative handler or lookup value means that the prefix or the action was not found, and
  // nothing is queued.
  if (handler < 0 || found.value < 0) {
    *error = where + "no " + c.verb + " \"" + c.words[1] + "\" for \"" + c.words[0] + "\"";
    return false;
  }
  if (c.verb == "action") {
    block->QueueOneShot(handler, found.value);
  } else {
    block->SetLoop(handler, found.value);
  }
  // Taken after the request above has been made, so that its counts are read with that request
  // already in the block.
  Ticket ticket{c.words[0], c.words[1], handler, block->GetTicket(handler, c.verb == "action" ? 0 : 1)};
  *report += Format("  hull %u %s %s %s: ticket one-shots %u loops %u\n", index, c.verb.c_str(), c.words[0].c_str(),
                    c.words[1].c_str(), ticket.ticket.oneShotRequests, ticket.ticket.loopRequests);
  // Loop tickets are printed once above but not kept, because the report asks IsServed about
  // one-shot requests.
  if (c.verb == "action") hull.tickets.push_back(ticket);
  return true;
}

// Meant to run once per hull and frame, after SwapAll: it reads the swapped bone matrices and
// empties both event lists, so a second call in the same frame would show no events.
void ReportHull(const RunScript& run, Hull& hull, uint32_t index, const omModelSkeleton* skeleton,
                std::string* report) {
  MotionGraphInstance& graph = *hull.graph;
  MotionGraphRuntime* runtime = graph.Runtime();
  const std::string state = StateName(run, graph, runtime->CurrentState());
  *report += Format("  hull %u state %s", index, state.c_str());
  // A target that differs from the current state is shown as "Idle -> Fly"; otherwise the state
  // stands alone.
  if (runtime->TargetState() != runtime->CurrentState())
    *report += " -> " + StateName(run, graph, runtime->TargetState());
  *report += "\n";
  for (const MotionGraphTransition* transition : runtime->Transitions())
    *report += Format("    transition %s\n", transition->Describe().Text());
  // Activities without a text of their own (the joystick ones) are left out.
  for (const MotionGraphActivity* activity : runtime->Activities()) {
    const oStringA text = activity->Describe();
    if (!text.IsEmpty()) *report += Format("    activity %s\n", text.Text());
  }
  // The standard variables.
  MotionGraphVariableStore* store = graph.Store();
  *report += "    variables";
  for (const char* name : kStandardVariables) {
    const MotionGraphVariableHandle h = store->Find(name);
    if (!h.IsValid()) continue;
    // The handle's type picks the matching getter; types without a case of their own are read as
    // integers.
    switch (h.type) {
      case kMotionGraphState:
        *report += Format(" %s=%s", name, StateName(run, graph, store->GetState(h)).c_str());
        break;
      case kMotionGraphBool:
        *report += Format(" %s=%d", name, store->GetBool(h) ? 1 : 0);
        break;
      case kMotionGraphFloat:
        *report += Format(" %s=%.3f", name, store->GetFloat(h));
        break;
      case kMotionGraphEvent:
        *report += Format(" %s=%d", name, store->IsFired(h) ? 1 : 0);
        break;
      default:
        *report += Format(" %s=%d", name, store->GetInt(h));
        break;
    }
  }
  *report += "\n";
  for (const std::string& event : hull.decisionEvents->fired) *report += "    event " + event + "\n";
  // Emptied so that an event shows under one frame only. Events raised while Graph sets the hulls
  // up are still in the list at the first report and appear under frame 0.
  hull.decisionEvents->fired.clear();
  for (const std::string& event : hull.animEvents.fired) *report += "    animation event " + event + "\n";
  hull.animEvents.fired.clear();
  MotionGraphActionBlock* block = graph.GetActionBlock();
  // Tickets are not removed once served, so a line repeats in later frames and changes from
  // "waiting" to "served".
  for (Ticket& ticket : hull.tickets) {
    const bool served = block != nullptr && block->IsServed(ticket.handler, ticket.ticket.oneShotRequests, false);
    *report +=
        Format("    ticket %s %s %s\n", ticket.prefix.c_str(), ticket.action.c_str(), served ? "served" : "waiting");
  }
  for (const char* name : kGearBones) {
    const uint32_t bone = skeleton->FindByName(name);
    if (bone >= hull.animation->BoneCount()) continue;
    float m[16];
    hull.animation->GetBoneMatrix(m, bone);
    *report += Format("    %s", name);
    for (int i = 0; i < 16; ++i) *report += Format(" %.4f", m[i]);
    *report += "\n";
  }
}

}  // namespace modelview_graph

namespace ModelView {

bool Graph(const GraphViewOptions& options, std::string* out, std::string* error) {
  using namespace modelview_graph;
  RunScript run;
  {
    // The script is read and checked before any module starts, so a mistake in it costs no
    // start-up.
    std::ifstream in(options.run, std::ios::binary);
    if (!in) {
      *error = "cannot read " + options.run;
      return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    if (!ParseRunScript(text.str(), &run, error)) return false;
  }
  // The layer's resource types are registered before the packs load and
  // removed after they are gone.
  GraphModules modules;
  if (!modules.scripting) {
    *error = "the animation or scripting layer did not start";
    return false;
  }
  ModelViewScene scene;
  ModelViewOptions open;
  open.overlay = options.overlay;
  open.effects = options.effects;
  if (!scene.Open(open, error)) return false;
  // The script host registers the script module type before the graph pack
  // with the graph's modules is loaded.
  ScriptHost* host = ScriptHost::Create();
  if (host == nullptr) {
    *error = "no script host";
    return false;
  }
  ResourceOverlay* graphs = ModelViewScene::LoadPack(options.graphs, error);
  // The host is released by hand here because no local owns it. Past this point failures set ok to
  // false and fall through to the shared teardown instead of returning.
  if (graphs == nullptr) {
    host->Release();
    return false;
  }
  ResourceScriptSymbolSource symbols(graphs);
  host->SetSymbolSource(&symbols);

  // Decisions run on the motion graph queues: workers for the any-thread
  // queue, this thread for the main-thread one.
  if (JobSystem::StartedWorkerCount() == 0) JobSystem::Instance()->StartWorkers(nullptr, 0, 2, nullptr);
  const bool queues = oMotionGraphJobs::CreateQueues(
      oMotionGraphJobs::kAnyThreadCapacity, oMotionGraphJobs::kMainThreadCapacity, JobSystem::CurrentThreadMask());

  const omModelSkeleton* skeleton = scene.Hull()->skeleton.Get();
  std::string report;
  bool ok = queues;
  if (!queues) *error = "the motion graph queues could not be made";
  {
    // This block ends before the queues, the host and the graph pack are let go, so what is
    // declared in it is destroyed while they still exist.
    ResourceRef hierarchy(oStringA("StandInHull:hier"), scene.Overlay());
    ResourceRef mapping(oStringA("StandInHull:amxml"), scene.Overlay());
    omAnimRefSet animations(scene.Overlay());
    MotionGraphScopeFinder finder(scene.Overlay());
    ActivityFactoryRegistry activityTypes;
    RegisterMotionGraphComponentActivities(activityTypes);
    TransitionFactoryRegistry transitionTypes;
    RegisterStandardTransitions(transitionTypes);
    MotionGraphNodeRegistry nodeTypes;
    // The hulls' gear deploys together: one group of two in both
    // registries.
    SyncGroup* gear = new SyncGroup(oSymbol(oStringA("StandInHullGear")), kHulls);
    // Sized once and not resized afterwards: the instances and hubs are given addresses inside
    // these elements, which a reallocation would move. The registries and the finder are declared
    // earlier and so outlive the hulls.
    std::vector<Hull> hulls(kHulls);
    for (uint32_t i = 0; ok && i < kHulls; ++i) {
      Hull& hull = hulls[i];
      hull.animation.reset(omAnimInstance::Create(skeleton, true, false));
      if (hull.animation == nullptr || !mapping.HasData()) {
        *error = "the hull's skeleton or mapping cannot be had";
        ok = false;
        // Leaves this hull half built and later ones empty; the null checks in the teardown below
        // allow for both.
        break;
      }
      hull.animation->BeginChanges();
      if (!hull.animation->InstantiateHierarchy(&hull.root, nullptr, &hierarchy, true)) {
        *error = "the hull's hierarchy cannot be built";
        ok = false;
        break;
      }
      const auto* data = reinterpret_cast<const omAnimMappingData*>(mapping.DataAddress() & ~uintptr_t{3});
      hull.mapping = std::make_unique<omAnimMapping>(data, skeleton, &animations);
      oStringA errors;
      hull.root.Node()->Bind(*hull.mapping, &errors);
      hull.animation->PruneFinishedSources(true);
      hull.animation->SetCatchAllEvents(&hull.animEvents, nullptr);

      hull.graph = std::make_unique<MotionGraphInstance>(host);
      const uint32_t engines = kMotionGraphNativeEngine | kMotionGraphScriptEngine | kMotionGraphConstEngine;
      if (!hull.graph->Bind(options.graph.c_str(), nullptr, engines, nullptr, nullptr, graphs)) {
        *error = "no motion graph \"" + options.graph + "\" in " + options.graphs;
        ok = false;
        break;
      }
      MotionGraphStartArgs args;
      args.hookName = "MotionGraphHook";
      args.animation = hull.animation.get();
      // The same registry serves as the activity override here and as the provider below. The
      // graph gets its address, so it has to live as long as the graph.
      args.activityOverride = &activityTypes;
      args.transitionOverride = &transitionTypes;
      args.registry = &nodeTypes;
      args.provider = &activityTypes;
      hull.graph->Start(args);
      // Within this statement std is the hierarchy pointer and hides the namespace, so library
      // names need a leading "::" here.
      if (StdHierarchy* std = hull.graph->Runtime()->Hierarchy()) std->SetResourceFinder(&finder);
      hull.graph->GetSyncGroupRegistry()->Set(gear);
      hull.decisionEvents = std::make_unique<DecisionEvents>(hull.graph->GetDataStreamHub());
      // Added before the first Apply, so that streams announced during it are recorded as well.
      hull.graph->GetDataStreamHub()->AddListener(hull.decisionEvents.get());
      hull.graph->Apply(0.0f);
    }
    gear->Release();  // the registries hold it

    for (uint32_t frame = 0; ok && frame < run.frames; ++frame) {
      report += Format("frame %u\n", frame);
      // The whole list is scanned in every frame, so the script need not be sorted by frame.
      // Commands of one frame run in script order, and "*" reaches hull 0 before hull 1.
      for (const Command& c : run.commands) {
        if (c.frame != frame) continue;
        for (uint32_t i = 0; ok && i < kHulls; ++i) {
          if (c.hull < 0 || static_cast<uint32_t>(c.hull) == i) ok = Apply(c, hulls[i], i, &report, error);
        }
      }
      // Leaves before any decision is posted, so the teardown does not have to wait for one.
      if (!ok) break;
      for (Hull& hull : hulls) oMotionGraphJobs::PostDecision(hull.graph.get(), kFrameTime);
      // Decisions may run on worker threads, so the graphs are not touched again until this
      // returns.
      oMotionGraphJobs::WaitForDecisions();
      for (Hull& hull : hulls) {
        hull.graph->Apply(kFrameTime);
        hull.animation->Advance(kFrameTime);
        hull.animation->RequestBones(0, hull.animation->BoneCount());
      }
      // The swap is static and not tied to one hull, so it is done once, after both hulls have
      // advanced and requested their bones.
      omAnimInstance::SwapAll();
      for (uint32_t i = 0; i < kHulls; ++i) ReportHull(run, hulls[i], i, skeleton, &report);
    }
    for (Hull& hull : hulls) {
      if (hull.graph != nullptr) {
        DataStreamHub* hub = hull.graph->GetDataStreamHub();
        // The hub is reached through the graph, so the listener is taken off while the graph still
        // exists.
        if (hull.decisionEvents != nullptr && hub != nullptr) hub->RemoveHubListener(hull.decisionEvents.get());
        hull.graph->Release();
        hull.graph.reset();
      }
      if (hull.animation != nullptr) {
        // The callback points into this hull and is cleared first, so the pruning and destruction
        // that follow have no listener to call.
        hull.animation->SetCatchAllEvents(nullptr, nullptr);
        hull.animation->PruneFinishedSources(true);
      }
      // The link refers to the hierarchy built in this instance, so it is undone before the
      // instance is destroyed.
      hull.root.Unlink();
      hull.animation.reset();
    }
  }
  // Destroyed only if they were created, and after the graphs that posted to them are gone.
  if (queues) oMotionGraphJobs::DestroyQueues();
  // The symbol source is a local that reads the graph pack, so the host drops it before either
  // goes away.
  host->SetSymbolSource(nullptr);
  host->Release();
  graphs->Release();
  // A failed run has left its reason in *error; the frames reported so far are dropped and *out is
  // not written.
  if (!ok) return false;
  *out = report;
  return true;
}

}  // namespace ModelView
