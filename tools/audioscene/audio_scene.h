// audioscene: runs a sound scene through the game's real audio code at a
// fixed step and writes what came out: a WAV file of the sound kit's mix
// (one block a frame, a block being one step of samples) and a CSV of
// every kit call of every frame, with the values the scene watches.
//
// A scene file:
//   <AudioScene kind=".." seconds="4" step="0.0166667">
//     <Watch rtpc=".."/>          a global RTPC read back from the kit
//                                 each frame (a "value" row)
//     ..                          the kind's own elements
//   </AudioScene>
//
// AudioSceneKit holds what every scene runs over: a headless object world
// (its global registry is where the scene's objects find their services),
// the real AudioService started on the stand-in kit with the stand-in banks
// loaded, the real reverb manager as the service's state provider (run
// after everything else each frame), and the service's neighbours (the
// resource, rendering and camera services, the event callback registry,
// conditions, the player's current target and what the conditions say of
// the player's ship) as scripted fakes.
//
// A scene kind (AudioScene) is registered by name; it reads its elements at
// Start, and Frame runs one step before the kit's frame. The kinds here are
// "mix" (mix_scene.cpp), "flyby" (flyby_scene.cpp), "station"
// (station_scene.cpp), "ship" (ship_scene.cpp), "cockpit"
// (cockpit_scene.cpp), "music" (music_scene.cpp), "voice"
// (voice_scene.cpp), "stellar" (stellar_scene.cpp) and "wake"
// (wake_scene.cpp); others join the same table through RegisterAudioScene.
//
// CSV rows: "frame,seconds,kind,text": kind "kit" for a kit call (its log
// line), "value" for a watched RTPC ("<name> <value>"), "scene" for what a
// scene notes. Single-threaded; one run at a time (the kit is global).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/replication/game_object_handle.h"
#include "game/audio/audio_condition.h"
#include "game/interfaces/camera_service.h"
#include "game/interfaces/resource_service.h"
#include "src/core/serialisation/service_registry.h"
#include "src/core/xml/xml_document.h"

class AudioService;
class AudioEventCallbackRegistry;
class GameObject;
class AudioReverbManagerComponent;
class ObjectPrototype;
class AudioSceneKit;
class IAudioService;
class IMusicEngine;

class AudioScene {
 public:
  virtual ~AudioScene() = default;
  // Reads the scene's elements and makes what it runs; false with a reason.
  virtual bool Start(AudioSceneKit& kit, const XmlElementRef& scene, std::string* error) = 0;
  // One step at `seconds` since the start (before the audio update).
  virtual void Frame(AudioSceneKit& kit, float seconds, float dt) = 0;
  // After the frame's audio update, before its rows are written.
  virtual void AfterFrame(AudioSceneKit& kit) { (void)kit; }
  // Releases what Start made (before the kit stops).
  virtual void Stop(AudioSceneKit& kit) { (void)kit; }
  // A line of what the scene heard, for the run's report after its own
  // line; empty for none.
  virtual std::string Summary() const { return std::string(); }
};

// What the condition manager says of the player's ship (lane 0 of each
// answer), as a scene scripts it. The defaults are what a manager without
// a ship answers: nothing felt, nothing near, never hit.
struct AudioSceneShipReadings {
  static constexpr float kNothingNear = 3.4028235e38f;
  float cockpitFeedback = 0.0f;
  float hullDamage = 0.0f;
  float componentValue = 0.0f;
  float drive = 0.0f;
  float navBeacon = kNothingNear;
  float forceField = kNothingNear;
  float commsTower = kNothingNear;
  // Seconds since a shot last hit the ship; below 0 while none has.
  float sinceHit = -1.0f;
};

using AudioSceneMaker = std::unique_ptr<AudioScene> (*)();
// Registers a kind (a later registration of a name replaces it; the name
// must outlive the program, a literal). At most 16 kinds.
void RegisterAudioScene(const char* kind, AudioSceneMaker make);
// The kind's scene; null for a kind not registered.
std::unique_ptr<AudioScene> MakeAudioScene(const std::string& kind);

struct AudioSceneOptions {
  std::string scenePath;
  std::string wavPath;
  std::string csvPath;
  std::string bankFolder;  // the stand-in bank documents ("Init.xml" first)
  std::string dataFolder;  // the stand-in audio data sources
  // The stand-in galaxy's sources and the generator data (the "stellar"
  // scene's system).
  std::string galaxySource;
  std::string generatorData;
  uint32_t sampleRate = 48000;
};

class AudioSceneKit {
 public:
  AudioSceneKit();
  ~AudioSceneKit();
  AudioSceneKit(const AudioSceneKit&) = delete;
  AudioSceneKit& operator=(const AudioSceneKit&) = delete;

  // Starts the service on the kit writing the WAV file (the kit's null
  // output without one), one block of step × rate frames a frame, and loads
  // every bank document of the folder; false with a reason.
  bool Start(const AudioSceneOptions& options, float step, std::string* error);
  // One frame: the objects' pass, the audio service's update, the event
  // callbacks, then the reverb manager.
  void Update(float dt);
  // A live object of the prototype (kept by the caller until Stop); an
  // empty handle when the world could not make it.
  // beforeLive runs on the made object before it goes live; a parent makes
  // it the parent's child.
  GameObjectHandle Create(const ObjectPrototype& prototype,
                          const std::function<void(GameObject*)>& beforeLive = nullptr,
                          const GameObjectHandle& parent = GameObjectHandle());
  AudioReverbManagerComponent& Reverb() { return *reverb_; }
  void Stop();

  IAudioService& Audio();
  // The condition manager the kit's objects are given.
  IAudioConditionManager& ConditionManager() { return conditions_; }
  AudioService& Service() { return *service_; }
  ServiceRegistry& Services() { return services_; }
  const AudioSceneOptions& Options() const { return options_; }
  // Sets a scripted condition (every condition text the audio code asks for,
  // but the music's own, holds only while a scene sets it; texts are
  // compared as given).
  void SetCondition(const std::string& text, bool holds) { conditions_.Set(text, holds); }
  // The player's current target as the condition manager answers it.
  void SetCurrentTarget(const GameObjectHandle& target) { conditions_.target = target; }
  // The player's ship as the condition manager answers it.
  void SetPlayerShip(const GameObjectHandle& ship) { conditions_.playerShip = ship; }
  // The view the camera service answers (view 0; the identity until set),
  // which the audio service's listener follows.
  void SetView(const oMatrix44& view) { cameras_.view = view; }
  // The hostile count as the condition manager answers it.
  void SetHostileCount(uint32_t count) { conditions_.hostiles = count; }
  // The player's ship's readings as the condition manager answers them.
  void SetShipReadings(const AudioSceneShipReadings& readings) { conditions_.ship = readings; }
  // The music engine the music's own conditions ask ("Track…" and
  // "Section…" texts); until one is given they keep their last answer.
  void SetMusicEngine(IMusicEngine* music) { conditions_.music = music; }
  // A "scene" row of this frame.
  void Note(const std::string& text) { notes_.push_back(text); }
  std::vector<std::string> TakeNotes() { return std::move(notes_); }

 private:
  class Resources final : public IResourceService {
   public:
    bool IsReady() const override { return true; }
  };
  class Cameras final : public CameraService {
   public:
    bool GetViewWorldMatrix(uint32_t index, oMatrix44* out) const override;
    oMatrix44 view = oMatrix44::Identity();
  };
  class Rendering;
  // Conditions as the scene sets them.
  class Conditions final : public IAudioConditionManager {
   public:
    ~Conditions();
    bool IsReady() const override { return true; }
    AudioCondition* GetCondition(const char* text) override;
    GameObjectHandle GetCurrentTarget() const override { return target; }
    GameObjectHandle GetPlayerShip() const override { return playerShip; }
    uint32_t GetHostileCount() const override { return hostiles; }
    IMusicEngine* GetMusicEngine() const override { return music; }
    oVector4 GetCockpitFeedbackValue() const override { return Lane(ship.cockpitFeedback); }
    oVector4 GetPlayerHullDamage() const override { return Lane(ship.hullDamage); }
    oVector4 GetShipComponentValue() const override { return Lane(ship.componentValue); }
    oVector4 GetDriveVector() const override { return Lane(ship.drive); }
    oVector4 NearestNavBeaconDistance() const override { return oVector4::Splat(ship.navBeacon); }
    oVector4 NearestForceFieldDistance() const override { return oVector4::Splat(ship.forceField); }
    oVector4 NearestCommsTowerDistance() const override { return oVector4::Splat(ship.commsTower); }
    // A hit no longer than the window ago; for a window not above 0, any.
    bool PlayerShipHitByShotWithin(const oVector4& seconds) const override {
      return ship.sinceHit >= 0.0f && (!(seconds.x() > 0.0f) || ship.sinceHit <= seconds.x());
    }
    void Set(const std::string& text, bool holds);
    GameObjectHandle target;
    GameObjectHandle playerShip;
    uint32_t hostiles = 0;
    IMusicEngine* music = nullptr;
    AudioSceneShipReadings ship;

   private:
    static oVector4 Lane(float value) { return oVector4(value, 0.0f, 0.0f, 0.0f); }
    class Switched final : public AudioCondition {
     public:
      bool Evaluate() override { return holds; }
      bool holds = false;
    };
    std::map<std::string, Switched*> switches_;
  };

  // The headless object world (audio_scene.cpp).
  class World;

  AudioSceneOptions options_;
  std::unique_ptr<World> world_;
  Resources resources_;
  Cameras cameras_;
  Conditions conditions_;
  std::unique_ptr<Rendering> rendering_;
  ServiceRegistry services_;
  std::unique_ptr<AudioEventCallbackRegistry> callbacks_;
  std::unique_ptr<AudioService> service_;
  std::unique_ptr<AudioReverbManagerComponent> reverb_;
  bool activated_ = false;
  bool moduleRegistered_ = false;
  std::vector<std::string> notes_;
};

namespace AudioSceneRun {

// Runs the scene file; *report gets one line of what was written
// ("<frames> frames, <rows> rows, peak <p>"), then the scene's summary line
// where it has one.
bool Run(const AudioSceneOptions& options, std::string* report, std::string* error);

}  // namespace AudioSceneRun
