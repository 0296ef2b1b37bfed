// The client's root game object: built from the "Prototype" resource
// "RootGameObject" of the core node once its reference binds (tried again
// each frame until then), local-only, without parent, with the go-live flag
// set, and sent live. The client answers the root's interface lookups
// first (its override registry: the application, its clock, the root
// provider with the core node) and offers the prototype spawner, the loaded
// state-machine definitions, the root provider, the named views and the
// galaxy's object lookup to every object through the global registry.
//
// The root's render-node factory (IRenderNodeFactory, global): material
// bindings in name mode from the root's material binding provider (none
// while the root or its provider is not there), each released through the
// provider that made it.
//
// The named views are the camera stacks of the stand-in cameras: a view's
// transform is the top camera transform of the stack of the same name
// ("MainView"), as the camera hub last wrote it. When the entered location
// has shifted its frame of reference since then, the camera is carried into
// the new frame (not the map views', which are not in it), so the scene's
// readers at the frame's start see it where the frame puts it. There is no
// view while the cameras are not there or have no stack of that name.
//
// The location's traffic: once the entered location (slot 0) and the
// player's ship are live, the stand-in traffic keeper
// "StandInPiazziTrafficKeeper" (of the stand-in traffic set, when it is
// mounted) is made under the location at the ship's place, and again for
// each location entered after it. Its ships are asked of the game servers
// through the root's allocations adapter.
//
// At VerboseLogging 2 the object tree (names, ids, states, readiness texts,
// machine states) is logged once the root is live and again before its
// kill, and the stand-in child's kinematic rig once a second. Shutdown:
// the context is marked closing, the root killed and frames run until its
// record has no object, at most 10 s (then the readiness texts still
// waiting are logged and every object left is torn down at once, before
// the overlays go).
//
// RunLoop thread only; made after the world and the resources, gone before
// them.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/objects/game_object.h"
#include "engine/objects/root_object_provider.h"
#include "galaxy/bodyrender/render_services.h"

class ClientResources;
class ClientWorld;
class FrameworkApplication;

class ClientRoot final : public IInterfaceOverrides,
                         public IRootObjectProvider,
                         public IViewService,
                         public IRenderNodeFactory {
 public:
  static constexpr double kShutdownBoundSeconds = 10.0;

  ClientRoot(FrameworkApplication& application, ClientWorld& world, ClientResources& resources);
  ~ClientRoot();
  ClientRoot(const ClientRoot&) = delete;
  ClientRoot& operator=(const ClientRoot&) = delete;

  // The object and activity types are registered from construction; Start
  // registers the global services (after the resources started).
  void Start();
  // Once per frame: builds the root when it can, logs the tree once live.
  void Frame();
  // Shutdown: marks the context closing, then kills the root and runs
  // frames (runFrame) until it is gone or the bound passed; what is left
  // then is torn down at once. Safe without a root.
  void SetClosing();
  void KillRoot(void (*runFrame)(void* context), void* context);

  // The bound of the root's teardown (tests shorten it).
  void SetShutdownBound(double seconds) { shutdownBound_ = seconds; }

  // True once the root was asked for and cannot come: no base overlay, or
  // it failed to load.
  bool RootUnavailable() const;
  // The tree below the root as text, then the trees of the objects without
  // a parent (empty without a root).
  oStringA TreeText() const;
  // Each object below the root with what it waits for, a line each ("name:
  // reasons"); a root that is not live is asked for its reasons first.
  // Empty without a root. RunLoop thread, outside the frame.
  oStringA WaitingText() const;

  // IRootObjectProvider.
  GameObjectHandle GetRootObject() const override;
  oNetObjectContext* GetNetContext() const override;
  ResourceOverlayNode* GetCoreResourceNode() const override;
  // IInterfaceOverrides.
  void* FindOverride(InterfaceId id) const override;
  // IViewService: false for a null name or output, leaving *out.
  bool GetViewTransform(const char* viewName, oMatrix44* out) const override;
  // The top camera of the view's stack: its transform as above, its field
  // of view, near and far distances and depth mode.
  bool GetViewCamera(const char* viewName, ViewCameraRecord* out) const override;
  // IRenderNodeFactory.
  MaterialBinding* CreateMaterialBinding() override;
  void ReleaseMaterialBinding(MaterialBinding** binding) override;

 private:
  struct State;
  void TryBuildRoot();
  // The stand-in cameras and the backdrop's settings object under the live
  // root and the stand-in child at its home, once their prototypes are
  // there.
  void TrySpawnChild();
  // The traffic keeper of the entered location, once its prototype is
  // there.
  void KeepLocationTraffic();
  // Once the settings object is live the root's backdrop takes its
  // settings over (once).
  void HandBackdropOver();
  // Where the stand-in child belongs: the entered location (slot 0) once it
  // is live, else the root.
  GameObjectHandle ChildHome() const;
  // Once a second of game time at VerboseLogging 2, while the child is
  // live: "StandInChild " and its kinematic rig's summary line.
  void LogChildRig();
  void LogTree(const char* when);

  FrameworkApplication& application_;
  ClientWorld& world_;
  ClientResources& resources_;
  std::unique_ptr<State> state_;
  double shutdownBound_ = kShutdownBoundSeconds;
};
