/*
 * Builds the client's object tree from prototypes, keeps it up frame by frame and takes it down at
 * shutdown. The steps of a frame share one state of handles and references: each looks at what is
 * set or live and leaves the rest to a later frame, so a prototype that is not bound yet only
 * delays its object. Start must follow the start of the resources, because the prototype source
 * and the root's reference are made only then. The view queries read the camera stacks of the
 * spawned cameras object and carry transforms through the shift tracker. KillRoot comes before the
 * destructor: it takes the prototype source back from the world's factory and ends the tree while
 * frames can still run.
 */
#include "client/client_root.h"

#include "client/client_exerciser.h"
#include "client/client_galaxy.h"
#include "client/client_resources.h"
#include "client/client_startup_resources.h"
#include "client/client_view_shift.h"
#include "client/client_world.h"
#include "engine/activities/activity_type.h"
#include "engine/activities/state_machine_host.h"
#include "engine/activities/state_machine_resource_type.h"
#include "engine/modelparts/material_binding.h"
#include "engine/modelparts/material_binding_provider.h"
#include "engine/objects/component_type.h"
#include "engine/objects/game_object_system.h"
#include "engine/objects/generic_param_table.h"
#include "engine/objects/object_factory.h"
#include "engine/objects/prototype_resource_type.h"
#include "engine/objects/readiness_reporter.h"
#include "engine/replication/net_object_context.h"
#include "engine/replication/net_object_record.h"
#include "engine/ui/ui_interface_ref.h"
#include "engine/ui/ui_kit_system.h"
#include "galaxy/systems/game_services.h"
#include "game/ai_traffic/location_traffic.h"
#include "game/flowdialogs/flow_dialog_types.h"
#include "game/gameflow/game_flow_activities.h"
#include "game/graphics/background_node_component.h"
#include "game/graphics/graphics_manager_component.h"
#include "game/graphics/instanced_quad_component.h"
#include "game/graphics/label_mesh_components.h"
#include "game/graphics/orbit_line_service_component.h"
#include "game/graphics/render_feature_activities.h"
#include "game/graphics/render_value_broadcaster.h"
#include "game/graphics/standin_label_mesh_host.h"
#include "game/graphics/text_mesh_service_component.h"
#include "game/interfaces/camera_stack.h"
#include "game/interfaces/generic_param_services.h"
#include "game/interfaces/hosted_location.h"
#include "game/interfaces/location_manager.h"
#include "game/kinematics/kinematic_rig.h"
#include "src/core/app/framework_application.h"
#include "src/core/diagnostics/log_file.h"
#include "src/core/platform/time.h"
#include "src/core/resource/resource_overlay.h"
#include "src/core/resource/resource_overlay_node.h"
#include "src/core/resource/resource_ref.h"

namespace {

constexpr uint32_t kTreeLogLevel = 2;
constexpr uint32_t kComponentsPerBlock = 16;
// The stand-in child the root gets once it is live. Once the player is in
// a location (slot 0 live) the child lives there instead, where its lights
// light the location: the root's copy goes and a new one is made under the
// location, and again whenever slot 0 holds another location.
constexpr const char* kStandInChild = "StandInChild";
// The stand-in cameras, spawned beside it.
constexpr const char* kStandInCameras = "StandInCameras";
// The backdrop's settings object, spawned under the root; once it is live
// the root's backdrop takes its settings over.
constexpr const char* kStandInBackdrop = "StandInBackdrop";
// The stand-in traffic keeper of the entered location (the traffic set's).
constexpr const char* kStandInTrafficKeeper = "StandInPiazziTrafficKeeper";
// The child's rig is logged once a second of game time at this level.
constexpr uint32_t kRigLogLevel = 2;
constexpr double kRigLogSeconds = 1.0;

// The object's own parameters ("name=value" by ParamValue::ToText) and
// tags, one line each when it has any.
void AppendParametersAndTags(const GameObject* object, const oStringA& indent, oStringA& out) {
  const auto* table =
      static_cast<const GenericParamTable*>(object->LookupInterface(InterfaceIdFor<GenericParamTable>()));
  // An empty table leaves no line at all, while the LOD groups and tags below print "(none)" when
  // their interface is there but holds nothing.
  if (table != nullptr && table->Count() != 0) {
    oStringA line;
    table->ForEach([&line](const char* name, const ParamValue* value) {
      // The separator goes before every entry but the first, so two parameters read "a=1, b=2"
      // with no trailing comma. The same test on an empty line is used for the groups and tags.
      if (!line.IsEmpty()) line.AppendCString(", ");
      line.AppendCString(name != nullptr ? name : "");
      line.AppendChar('=');
      line.Append(value != nullptr ? value->ToText() : oStringA("(none)"));
    });
    out.Append(indent);
    out.AppendCString("  params: ");
    out.Append(line);
    out.AppendChar('\n');
  }
  const auto* lods = static_cast<const ILODGroupSet*>(object->LookupInterface(InterfaceIdFor<ILODGroupSet>()));
  if (lods != nullptr) {
    std::vector<std::pair<std::string, uint32_t>> groups;
    lods->VisitGroups([&groups](const char* group, float, const LODTable&) {
      // Only neighbouring visits with the same group name are counted together. Visits A, A, B
      // give "A (2 tables), B (1 tables)", while A, B, A would list A twice with one table each.
      if (groups.empty() || groups.back().first != group) groups.emplace_back(group, 0);
      ++groups.back().second;
    });
    oStringA line;
    for (const auto& [group, tables] : groups) {
      if (!line.IsEmpty()) line.AppendCString(", ");
      line.Append(oStringA::FromFormat("%s (%u tables)", group.c_str(), tables));
    }
    out.Append(indent);
    out.AppendCString("  LOD groups: ");
    out.Append(line.IsEmpty() ? oStringA("(none)") : line);
    out.AppendChar('\n');
  }
  const auto* tags = static_cast<const ITagList*>(object->LookupInterface(InterfaceIdFor<ITagList>()));
  if (tags != nullptr) {
    std::vector<oSymbol> list;
    tags->GetTags(list);
    oStringA line;
    for (const oSymbol& tag : list) {
      if (!line.IsEmpty()) line.AppendCString(", ");
      line.AppendCString(tag.Text());
    }
    out.Append(indent);
    out.AppendCString("  tags: ");
    out.Append(line.IsEmpty() ? oStringA("(none)") : line);
    out.AppendChar('\n');
  }
}

// Writes the object first and then its children, depth first, so a parent stands above its whole
// subtree. Each level indents by two spaces: an object at depth 2 starts after four, and its
// detail lines after six.
void AppendTree(const GameObject* object, uint32_t depth, oStringA& out) {
  oStringA indent;
  for (uint32_t i = 0; i < depth; ++i) indent.AppendCString("  ");
  const GameObjectHandle handle = object->Handle();
  // The state text is read from the handle's record, which can be null, so the line then says "(no
  // record)" where the state would stand.
  NetObjectRecord* record = handle.Record();
  out.Append(indent);
  out.Append(object->Name());
  out.AppendCString(" ");
  out.Append(handle.GetIdText());
  out.AppendCString(" ");
  out.AppendCString(record != nullptr ? record->GetStateText().Text() : "(no record)");
  out.AppendChar('\n');
  const oStringA readiness = object->ReadinessText();
  if (!readiness.IsEmpty()) {
    out.Append(indent);
    out.AppendCString("  waiting: ");
    out.Append(readiness);
    out.AppendChar('\n');
  }
  AppendParametersAndTags(object, indent, out);
  // A location's island, stage, authority machine and load.
  if (const auto* location =
          static_cast<const IHostedLocation*>(object->LookupInterface(InterfaceIdFor<IHostedLocation>()))) {
    out.Append(indent);
    out.AppendCString("  location: ");
    out.Append(location->Describe());
    out.AppendChar('\n');
  }
  for (ComponentBase* component : object->Components()) {
    // An object can carry several components and only the state machine hosts have entries to
    // print, so the others are skipped by the cast.
    auto* host = dynamic_cast<StateMachineHost*>(component);
    if (host == nullptr) continue;
    for (uint32_t i = 0; i < host->EntryCount(); ++i) {
      const char* entry = host->EntryName(i);
      const CodeStateMachine* machine = host->Machine(entry);
      // A machine that is not there and one whose state name is null or empty both end up as
      // "(none)", so the entry is listed even when nothing runs in it.
      const char* state = machine != nullptr ? machine->GetCurrentStateName() : nullptr;
      out.Append(indent);
      out.AppendCString("  machine '");
      out.AppendCString(entry);
      out.AppendCString("' in '");
      out.AppendCString(state != nullptr && state[0] != '\0' ? state : "(none)");
      out.AppendCString("'\n");
    }
  }
  for (const GameObject* child : object->Children()) AppendTree(child, depth + 1, out);
}

// Unlike AppendTree this writes one flat line per object without indent, and also lists objects
// that have stored no reason, as "name: (no readiness text)".
void AppendWaiting(const GameObject* object, oStringA& out) {
  const oStringA readiness = object->ReadinessText();
  out.Append(object->Name());
  out.AppendCString(": ");
  out.Append(readiness.IsEmpty() ? oStringA("(no readiness text)") : readiness);
  out.AppendChar('\n');
  for (const GameObject* child : object->Children()) AppendWaiting(child, out);
}

}  // namespace

// Members are destroyed in reverse order of declaration, so the component and activity types at
// the top outlive the sources, references and handles below them. Keep new members that use a type
// or a source after it.
struct ClientRoot::State {
  ComponentType<StateMachineHost> hostType{"StateMachineHost", kComponentsPerBlock};
  ComponentType<GraphicsManagerComponent> graphicsType{GraphicsManagerComponent::kClassName, 1};
  // The render services of the root and the backdrop settings objects.
  ComponentType<InstancedQuadComponent> instancedQuadType{InstancedQuadComponent::kClassName, 1};
  ComponentType<OrbitLineServiceComponent> orbitLineType{OrbitLineServiceComponent::kClassName, 1};
  ComponentType<RenderValueBroadcaster> renderValueType{RenderValueBroadcaster::kClassName, 1};
  ComponentType<BackgroundSettingsComponent> backgroundSettingsType{BackgroundSettingsComponent::kClassName, 4};
  ComponentType<BackgroundNodeComponent> backgroundNodeType{BackgroundNodeComponent::kClassName, 1};
  // The label and icon meshes of ships and stations (their items from item
  // data records), the root's text mesh service that builds them and the
  // stand-in render side of the objects that carry them.
  ComponentType<TextMeshServiceComponent> textMeshServiceType{TextMeshServiceComponent::kClassName, 1};
  ComponentType<StandInLabelMeshHost> labelHostType{StandInLabelMeshHost::kClassName, kComponentsPerBlock};
  ComponentType<TextMeshComponent> textMeshType{TextMeshComponent::kClassName, kComponentsPerBlock};
  ComponentType<ShipTextMeshComponent> shipTextMeshType{ShipTextMeshComponent::kClassName, kComponentsPerBlock};
  ComponentType<StationTextMeshComponent> stationTextMeshType{StationTextMeshComponent::kClassName,
                                                              kComponentsPerBlock};
  ComponentType<StationIconMeshComponent> stationIconMeshType{StationIconMeshComponent::kClassName,
                                                              kComponentsPerBlock};
  RenderFeatureActivityTypes renderFeatureActivities;
  GameFlowActivityTypes activityTypes;
  FlowDialogActivityTypes dialogTypes;
  // Lent as a raw pointer to the world's factory and to the exerciser's clients. The clients are
  // declared later and so go first; the factory is given null by KillRoot.
  std::unique_ptr<ResourcePrototypeSource> prototypes;
  std::unique_ptr<ResourceDefinitionSource> definitions;
  std::unique_ptr<ClientStartupResources> startupResources;
  // The server exerciser's units' clients (over the root's prototypes).
  std::unique_ptr<ClientExerciserClients> exerciserClients;
  std::unique_ptr<ClientGalaxy> galaxy;
  // The shifts the cameras have not caught up with yet.
  std::unique_ptr<ClientViewShift> viewShift;
  // The references are kept between frames because a lookup through them can find nothing at
  // first. The same reference is then asked again until its prototype is there.
  std::unique_ptr<ResourceRef> rootRef;
  std::unique_ptr<ResourceRef> childRef;
  std::unique_ptr<ResourceRef> camerasRef;
  std::unique_ptr<ResourceRef> backdropRef;
  std::unique_ptr<ResourceRef> keeperRef;
  LocationTrafficKeeper traffic;
  // An unset handle means the object is still to be made. A set one can still be waiting to go
  // live, or have lost its object, so the steps below test IsSet, IsLive and FromHandle for
  // different things.
  GameObjectHandle root;
  GameObjectHandle child;
  GameObjectHandle cameras;
  GameObjectHandle backdrop;
  bool backdropTaken = false;
  bool started = false;
  // Set at the end of Start, so a client root that was never started leaves the registry alone
  // when it is destroyed.
  bool registered = false;
  bool treeLogged = false;
  double rigLogClock = 0.0;
};

// Making the state here, not in Start, constructs the component and activity types at once, before
// the first object that needs them can be built.
ClientRoot::ClientRoot(FrameworkApplication& application, ClientWorld& world, ClientResources& resources)
    : application_(application), world_(world), resources_(resources), state_(std::make_unique<State>()) {}

ClientRoot::~ClientRoot() {
  state_->viewShift.reset();
  state_->backdrop.Reset();
  state_->cameras.Reset();
  state_->child.Reset();
  state_->root.Reset();
  state_->rootRef.reset();
  if (state_->registered) {
    // The registry keeps no removal: newer nulls hide the services.
    ServiceRegistry& registry = application_.Registry();
    // Null is registered for each id Start can offer, also for those it left out because the
    // resources were not started.
    registry.Register(InterfaceIdFor<IRootObjectProvider>(), nullptr);
    registry.Register(InterfaceIdFor<IPrototypeSpawner>(), nullptr);
    registry.Register(InterfaceIdFor<IStateMachineDefinitionSource>(), nullptr);
    registry.Register(InterfaceIdFor<IViewService>(), nullptr);
    registry.Register(InterfaceIdFor<IRenderNodeFactory>(), nullptr);
    registry.Register(InterfaceIdFor<IObjectLookup>(), nullptr);
    registry.Register(InterfaceIdFor<IExerciserClients>(), nullptr);
  }
  // Goes after its registry entry has been hidden, so no lookup can hand out the clients while
  // they are being destroyed.
  state_->exerciserClients.reset();
}

void ClientRoot::Start() {
  if (state_->started) return;
  // Set before the resources are looked at, so Start has one chance: called before the resources
  // started, it makes no root reference, and later calls return at once without making it up.
  state_->started = true;
  if (resources_.IsStarted()) {
    state_->startupResources = std::make_unique<ClientStartupResources>();
    state_->galaxy = std::make_unique<ClientGalaxy>(world_, resources_);
    state_->prototypes = std::make_unique<ResourcePrototypeSource>(resources_.Prototypes());
    state_->definitions = std::make_unique<ResourceDefinitionSource>(resources_.Machines());
    state_->rootRef =
        std::make_unique<ResourceRef>(resources_.Prototypes().QualifyName("RootGameObject"), resources_.CoreNode());
  }
  // Without started resources this passes null, and the factory then has no prototype source.
  world_.Factory().SetSource(state_->prototypes.get());
  ServiceRegistry& registry = application_.Registry();
  registry.Register(InterfaceIdFor<IRootObjectProvider>(), static_cast<IRootObjectProvider*>(this));
  registry.Register(InterfaceIdFor<IPrototypeSpawner>(), static_cast<IPrototypeSpawner*>(&world_.Factory()));
  state_->viewShift = std::make_unique<ClientViewShift>();
  registry.Register(InterfaceIdFor<IViewService>(), static_cast<IViewService*>(this));
  registry.Register(InterfaceIdFor<IRenderNodeFactory>(), static_cast<IRenderNodeFactory*>(this));
  // The services that rest on the resources are offered only when Start made them. The root
  // provider, spawner, views and render-node factory are registered in either case.
  if (state_->galaxy != nullptr) {
    registry.Register(InterfaceIdFor<IObjectLookup>(), static_cast<IObjectLookup*>(state_->galaxy.get()));
  }
  if (state_->definitions != nullptr) {
    registry.Register(InterfaceIdFor<IStateMachineDefinitionSource>(),
                      static_cast<IStateMachineDefinitionSource*>(state_->definitions.get()));
  }
  if (state_->prototypes != nullptr) {
    const XmlElement* roots[2] = {application_.ConfigRoot(0), application_.ConfigRoot(1)};  // the local file last
    state_->exerciserClients =
        std::make_unique<ClientExerciserClients>(roots, 2, world_.GetTransport(), state_->prototypes.get());
    registry.Register(InterfaceIdFor<IExerciserClients>(),
                      static_cast<IExerciserClients*>(state_->exerciserClients.get()));
  }
  state_->registered = true;
}

bool ClientRoot::RootUnavailable() const {
  // A root that has been created counts as available even if it is not live yet, and the overlay
  // is no longer looked at.
  if (state_->root.IsSet()) return false;
  if (!resources_.IsStarted() || resources_.Settings().baseOverlay.IsEmpty()) return true;
  ResourceOverlay* base = resources_.BaseOverlay();
  if (base == nullptr) return true;
  // Load states 1 and 2 still leave the root possible. Any other value, 0 or 3 say, makes this
  // return true, as do a missing overlay and an empty overlay setting.
  const int32_t loadState = base->GetLoadState();
  return loadState != 1 && loadState != 2;
}

void ClientRoot::TryBuildRoot() {
  // The reference is null before Start and after KillRoot has dropped it, so no root is built at
  // either end of the client's life.
  if (state_->root.IsSet() || state_->rootRef == nullptr) return;
  const ObjectPrototype* prototype = resources_.Prototypes().Find(*state_->rootRef);
  if (prototype == nullptr) return;  // not bound yet: the next frame tries again
  GameObjectHandle root = world_.Factory().CreateFromPrototype(*prototype, true, GameObjectHandle(), true);
  GameObject* object = GameObject::FromHandle(root);
  // The handle is stored only past this test. A creation that gave no object leaves the root
  // unset, and the next frame tries again.
  if (object == nullptr) return;
  // The overrides have to be in place before GoLive at the end: the application, its clock and the
  // root provider are answered from them, and lookups made while the object goes live need those
  // answers.
  object->SetOverrides(this);
  state_->root = root;
  // Headless the UI kit has no pipeline to wait for: the display token is
  // given once the kit is up, so movies load and advance and nothing draws.
  if (UIKitSystem::Get() != nullptr) {
    if (auto* ui = static_cast<IUserInterface*>(object->LookupInterface(InterfaceIdFor<IUserInterface>()))) {
      ui->SetDisplayToken(1);
    }
  }
  FrameworkApplication::LogLine(oStringA("Root game object ") + root.GetDebugName() + oStringA(" created"));
  object->GoLive();
}

// Falls back to the root's handle when there is no location manager, slot 0 is empty or its
// location is not live yet. Callers therefore compare the result with the root to learn whether a
// location has been entered.
GameObjectHandle ClientRoot::ChildHome() const {
  const GameObject* root = GameObject::FromHandle(state_->root);
  const auto* locations =
      root != nullptr ? static_cast<const ILocationManager*>(root->LookupInterface(InterfaceIdFor<ILocationManager>()))
                      : nullptr;
  GameObjectHandle location;
  if (locations != nullptr) locations->GetLocation(&location, 0);
  return location.IsLive() ? location : state_->root;
}

void ClientRoot::TrySpawnChild() {
  if (!state_->root.IsLive() || !resources_.IsStarted()) return;
  // Makes one object at most once per handle: a set handle ends it, and a missing prototype leaves
  // the handle unset for the next frame. The reference is made on first use and reused after that.
  auto spawn = [this](const char* name, std::unique_ptr<ResourceRef>& ref, GameObjectHandle& handle,
                      const GameObjectHandle& parent) {
    if (handle.IsSet()) return;
    if (ref == nullptr)
      ref = std::make_unique<ResourceRef>(resources_.Prototypes().QualifyName(name), resources_.CoreNode());
    const ObjectPrototype* prototype = resources_.Prototypes().Find(*ref);
    if (prototype == nullptr) return;
    handle = world_.Factory().CreateFromPrototype(*prototype, true, parent, true);
    if (GameObject* object = GameObject::FromHandle(handle)) object->GoLive();
  };
  const GameObjectHandle home = ChildHome();
  if (state_->child.IsSet()) {
    const GameObject* child = GameObject::FromHandle(state_->child);
    // The handle can outlive its object, so both a failed lookup and a record without object count
    // as gone. Only then, or for a move, is the handle cleared to let the spawn below make a new
    // child.
    const bool gone = child == nullptr || state_->child.GetState() == NetObjectRecord::kNoObject;
    // A child that went with its location is made again; one under the
    // root (or a location left behind) moves to the entered location.
    const bool moves = !gone && home != state_->root && GameObject::ParentHandleOf(state_->child) != home;
    // With the child under root R and location A live, home is A and the parent R differs, so the
    // child is killed and a new one made under A in this same call. When slot 0 then holds B, the
    // same happens again. If slot 0 empties, home is R and no move is made: the child stays under
    // its location until it goes with it.
    if (moves) state_->child.KillObject(0);
    // Cleared right after the kill, without waiting for the old child to be gone, because the
    // spawn refuses a handle that is still set.
    if (gone || moves) state_->child.Reset();
  }
  spawn(kStandInChild, state_->childRef, state_->child, home);
  spawn(kStandInCameras, state_->camerasRef, state_->cameras, state_->root);
  spawn(kStandInBackdrop, state_->backdropRef, state_->backdrop, state_->root);
}

void ClientRoot::KeepLocationTraffic() {
  GameObject* root = GameObject::FromHandle(state_->root);
  if (root == nullptr || !state_->root.IsLive() || !resources_.IsStarted()) return;
  if (state_->keeperRef == nullptr) {
    state_->keeperRef = std::make_unique<ResourceRef>(resources_.Prototypes().QualifyName(kStandInTrafficKeeper),
                                                      resources_.CoreNode());
  }
  const auto* locations =
      static_cast<const ILocationManager*>(root->LookupInterface(InterfaceIdFor<ILocationManager>()));
  const auto* players = static_cast<const IPlayerService*>(root->LookupInterface(InterfaceIdFor<IPlayerService>()));
  GameObjectHandle location;
  if (locations != nullptr) locations->GetLocation(&location, 0);
  const GameObjectHandle ship = players != nullptr ? players->GetLocalShip() : GameObjectHandle();
  // Called every frame, also with nothing to follow: the prototype may be null and the location or
  // ship an unset handle. Follow thus gets to see a location being left as well as one being
  // entered.
  state_->traffic.Follow(world_.Factory(), resources_.Prototypes().Find(*state_->keeperRef), location, ship);
}

void ClientRoot::HandBackdropOver() {
  // The flag is set only after the receiver took the settings, so a missing receiver or settings
  // object means another try next frame. KillRoot clears it together with the backdrop's handle.
  if (state_->backdropTaken || !state_->backdrop.IsLive()) return;
  GameObject* root = GameObject::FromHandle(state_->root);
  GameObject* settings = GameObject::FromHandle(state_->backdrop);
  auto* receiver = root != nullptr ? static_cast<IBackgroundSettingsReceiver*>(
                                         root->LookupInterface(InterfaceIdFor<IBackgroundSettingsReceiver>()))
                                   : nullptr;
  if (receiver == nullptr || settings == nullptr) return;
  receiver->TakeSettingsFrom(settings);
  state_->backdropTaken = true;
}

void ClientRoot::Frame() {
  // The root comes first because the steps after it hang their objects under it or look their
  // services up on it, and they do nothing until it is there.
  TryBuildRoot();
  TrySpawnChild();
  KeepLocationTraffic();
  HandBackdropOver();
  LogChildRig();
  if (state_->galaxy != nullptr) state_->galaxy->Frame(state_->root);
  if (state_->viewShift != nullptr) {
    const GameObjectHandle home = ChildHome();
    // ChildHome answers with the root when no location is live. The root is no location frame to
    // follow, so that case is passed on as an unset handle.
    state_->viewShift->Follow(home != state_->root ? home : GameObjectHandle());
  }
  if (!state_->treeLogged && state_->root.IsLive()) {
    // Stays set for the life of this client root, since KillRoot does not clear it, so the "live"
    // tree is written once.
    state_->treeLogged = true;
    FrameworkApplication::LogLine(oStringA("Root game object ") + state_->root.GetDebugName() + oStringA(" is live"));
    LogTree("live");
  }
}

void ClientRoot::LogChildRig() {
  state_->rigLogClock += application_.GetClock().GetGameDeltaTime();
  if (state_->rigLogClock < kRigLogSeconds) return;
  // The clock starts again from zero and the excess is dropped. With frames of 0.3 s it reaches
  // 1.2 on the fourth, logs and restarts, so the lines come 1.2 s apart. It also restarts when
  // there is no live child, which then waits for the next full interval.
  state_->rigLogClock = 0.0;
  LogFile* log = LogFile::Instance();
  GameObject* child = GameObject::FromHandle(state_->child);
  if (log == nullptr || log->Level() < kRigLogLevel || child == nullptr || !state_->child.IsLive()) return;
  for (ComponentBase* component : child->Components()) {
    if (const auto* rig = dynamic_cast<const KinematicRig*>(component)) {
      log->Write(kRigLogLevel, child->Name() + oStringA(" ") + rig->SummaryLine());
      // One line per interval is enough: the first rig among the components is taken and any
      // further one ignored.
      return;
    }
  }
}

oStringA ClientRoot::TreeText() const {
  oStringA text;
  const GameObject* root = GameObject::FromHandle(state_->root);
  if (root == nullptr) return text;
  AppendTree(root, 0, text);
  // Then the objects made outside the root's tree (the point of focus).
  for (const GameObject* object : world_.Objects().TopLevelObjects()) {
    // The root can be among the top-level objects and has already been written with its subtree,
    // so it is skipped here.
    if (object != root) AppendTree(object, 0, text);
  }
  return text;
}

oStringA ClientRoot::WaitingText() const {
  oStringA text;
  GameObject* root = GameObject::FromHandle(state_->root);
  if (root == nullptr) return text;
  // The objects report what they wait for only every few seconds: a root
  // that is not live yet is asked now.
  if (!state_->root.IsLive() && root->ReadinessText().IsEmpty()) {
    ReadinessReporter reporter(true);
    // A false answer means something is still missing, and the reporter's reasons are stored on
    // the root for AppendWaiting to read. Only the root is asked; its children show the text they
    // stored last.
    if (!root->PollPhasePair(1, reporter)) root->StoreReadinessText(reporter.Text());
  }
  AppendWaiting(root, text);
  // Each line ends in a newline, so the text would too. For "a: x\n", five characters long, the
  // substring keeps the first four.
  while (text.Length() > 0 && text[static_cast<uint32_t>(text.Length() - 1)] == '\n') {
    text = oStringA::Substring(text, 0, static_cast<uint32_t>(text.Length() - 1));
  }
  return text;
}

void ClientRoot::LogTree(const char* when) {
  LogFile* log = LogFile::Instance();
  // Tested before TreeText is called, so the walk over all objects is spared when the log would
  // not take the result.
  if (log == nullptr || log->Level() < kTreeLogLevel) return;
  log->Write(kTreeLogLevel, oStringA::FromFormat("Object tree (%s):\n", when) + TreeText());
}

void ClientRoot::SetClosing() { world_.Context().SetClosing(); }

void ClientRoot::KillRoot(void (*runFrame)(void* context), void* context) {
  // The overlays go next: the reference and the prototype source go before
  // them.
  state_->rootRef.reset();
  state_->childRef.reset();
  state_->child.Reset();
  // The tracker is given an unset handle before the locations are killed with the root, so it has
  // no location left to follow.
  if (state_->viewShift != nullptr) state_->viewShift->Follow(GameObjectHandle());
  state_->camerasRef.reset();
  state_->cameras.Reset();
  state_->backdropRef.reset();
  state_->backdrop.Reset();
  state_->backdropTaken = false;
  state_->traffic.Release();
  state_->keeperRef.reset();
  if (state_->galaxy != nullptr) state_->galaxy->Release();
  world_.Factory().SetSource(nullptr);
  // Without a root the call ends here, after the references and the prototype source have been let
  // go. A second call ends here as well, because the first one cleared the handle.
  if (!state_->root.IsSet()) return;
  LogTree("before the root's kill");
  // The wait below uses this copy. The member stays set until the end, so GetRootObject keeps
  // answering while the last frames run.
  const GameObjectHandle root = state_->root;
  root.KillObject(0);
  // Objects made outside the root's tree (a replicated one still waiting to
  // go live, say) go with it: the services they found at construction live
  // in the root's tree, and one still polled after they went would call into
  // freed memory.
  for (GameObject* object : world_.Objects().TopLevelObjects()) {
    if (object->Handle() != root) object->Handle().KillObject(0);
  }
  const int64_t start = GetPerformanceCounter();
  while (root.GetState() != NetObjectRecord::kNoObject) {
    // Measured on the performance counter, not the game clock, so the bound holds whatever game
    // time does. It is tested before each frame: with a bound of 10 s a frame begun at 9.9 s still
    // runs to its end, and a bound of 0 runs none.
    if (TicksToSeconds(GetPerformanceCounter() - start) >= shutdownBound_) {
      oStringA waiting;
      if (const GameObject* object = GameObject::FromHandle(root)) AppendWaiting(object, waiting);
      FrameworkApplication::LogLine(
          oStringA::FromFormat("Root game object still there after %.1f s; waiting:\n", shutdownBound_) + waiting);
      break;
    }
    // Without a frame callback nothing would move the kill forward, so the wait is given up at
    // once and the teardown below takes what is left.
    if (runFrame == nullptr) break;
    runFrame(context);
  }
  // What the bound left goes now, without its shutdown phases: the overlays
  // its definitions and data live in are unmounted next, and the world's
  // own teardown after them would read them.
  if (root.GetState() != NetObjectRecord::kNoObject || world_.Objects().ObjectCount() != 0) {
    // Reached also when the root went in time but other objects remain, since the loop waits for
    // the root's record alone.
    world_.Objects().TearDownAll();
  }
  state_->root.Reset();
}

GameObjectHandle ClientRoot::GetRootObject() const { return state_->root; }

oNetObjectContext* ClientRoot::GetNetContext() const { return &world_.Context(); }

ResourceOverlayNode* ClientRoot::GetCoreResourceNode() const { return resources_.CoreNode(); }

void* ClientRoot::FindOverride(InterfaceId id) const {
  if (id == InterfaceIdOf<IApplication>()) return static_cast<IApplication*>(&application_);
  if (id == InterfaceIdOf<ApplicationClock>()) return &application_.GetClock();
  if (id == InterfaceIdFor<IRootObjectProvider>()) {
    // The result travels as a void pointer, so it must be the address of exactly the interface
    // asked for. With several base classes that differs from the object's own address, which is
    // why the cast comes before the conversion.
    return static_cast<IRootObjectProvider*>(const_cast<ClientRoot*>(this));
  }
  // Null stands for "not overridden here": only the three ids above are answered by the client
  // itself.
  return nullptr;
}

namespace {

// Gives null when the cameras object is not there, has no stack service or knows no stack of that
// name. The callers turn each of these into "no view".
const ICameraStack* FindViewStack(const GameObjectHandle& camerasObject, const char* viewName) {
  const GameObject* cameras = GameObject::FromHandle(camerasObject);
  const auto* stacks =
      cameras != nullptr
          ? static_cast<const ICameraStackService*>(cameras->LookupInterface(InterfaceIdFor<ICameraStackService>()))
          : nullptr;
  return stacks != nullptr ? stacks->FindStack(viewName) : nullptr;
}

}  // namespace

bool ClientRoot::GetViewCamera(const char* viewName, ViewCameraRecord* out) const {
  if (viewName == nullptr || out == nullptr) return false;
  const ICameraStack* stack = FindViewStack(state_->cameras, viewName);
  const CameraSettings* camera = stack != nullptr ? stack->TopCamera() : nullptr;
  // Filled as a local record and copied out at the end, so a failure leaves the caller's record as
  // it was. A camera without a transform counts as a failure too.
  ViewCameraRecord record;
  if (camera == nullptr || !GetViewTransform(viewName, &record.transform)) return false;
  record.fieldOfView = camera->fieldOfView;
  record.nearDistance = camera->nearDistance;
  record.farDistance = camera->farDistance;
  // Reduces the flag to 0 or 1: any value other than zero gives depth mode 1.
  record.depthMode = camera->firstFlag != 0 ? 1 : 0;
  *out = record;
  return true;
}

bool ClientRoot::GetViewTransform(const char* viewName, oMatrix44* out) const {
  if (viewName == nullptr || out == nullptr) return false;
  const ICameraStack* stack = FindViewStack(state_->cameras, viewName);
  // A stack that is there can still have no top camera transform, and that is reported as no view,
  // with the output left alone.
  const oMatrix44* transform = stack != nullptr ? stack->TopCameraTransform() : nullptr;
  if (transform == nullptr) return false;
  // A camera the hub wrote before a shift of the location's frame is
  // carried into the new frame; the map views' cameras are not in it.
  const ClientViewShift* shift = state_->viewShift.get();
  *out = shift != nullptr && !stack->IsMapView() ? shift->Carry(*transform) : *transform;
  return true;
}

MaterialBinding* ClientRoot::CreateMaterialBinding() {
  GameObject* root = GameObject::FromHandle(state_->root);
  auto* provider =
      root != nullptr
          ? static_cast<MaterialBindingProvider*>(root->LookupInterface(InterfaceIdFor<MaterialBindingProvider>()))
          : nullptr;
  // Null tells the caller that no binding can be made for now, either because the root is not
  // there or because it has no provider.
  return provider != nullptr ? provider->CreateBinding(false, 0, 0) : nullptr;
}

void ClientRoot::ReleaseMaterialBinding(MaterialBinding** binding) {
  if (binding == nullptr || *binding == nullptr) return;
  // The binding's own owner is asked, not the provider the root has at the moment, so a binding
  // goes back to its maker even after the root's handle was cleared.
  MaterialBindingProvider* provider = (*binding)->Owner();
  if (provider != nullptr) {
    provider->ReleaseBinding(binding);
    return;
  }
  // A binding without owner has no provider to go back to and is deleted here. The caller's
  // pointer is then cleared, so releasing it again returns at the first test.
  delete *binding;
  *binding = nullptr;
}
