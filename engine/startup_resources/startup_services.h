// The services the start-up resource manager waits for: the audio service
// and the rendering service; and the render module. Their subsystems
// implement them; the manager only asks whether they are ready (start-up)
// and whether they let the resource groups go (shutdown).
//
// The rendering service also takes what the in-flight star-system scene
// hands it: one word of its settings block, the scene's dust-mote field
// renderer ("MotionLinesField") and its speed-particle node, both records
// the scene owns and fills every frame; the renderer draws them. Its
// operations beyond the two start-up queries have plain defaults (nothing
// is drawn) until the graphics manager implements them. Game thread.
#pragma once

#include <cstdint>

#include "src/core/text/string.h"

class ResourceObject;
class ResourceTypeInfo;

class IAudioService {
 public:
  static constexpr const char* kInterfaceName = "IAudioService";
  virtual bool IsReady() const = 0;
  virtual bool LetsResourcesGo() const = 0;

 protected:
  ~IAudioService() = default;
};

// A dust-mote field renderer and its field object: the values the scene
// sets (Part of the scene's motion lines) for the renderer to draw.
struct DustMoteFieldRecord {
  static constexpr uint32_t kCapacity = 1024;

  oStringA materialName;  // of the render node the field is attached to
  oStringA fieldName;     // the field object's name ("MotionLinesField")
  uint32_t capacity = kCapacity;
  bool fieldCreated = false;
  // Field object: colour and size, with a change counter each.
  float colour[3] = {0.0f, 0.0f, 0.0f};
  float size = 0.0f;
  uint32_t colourChanges = 0;
  uint32_t sizeChanges = 0;
  // Renderer state.
  float baseDensity = 1.0f;
  float density = 0.0f;
  float scaledDensity = 0.0f;
  float ranges[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float scale = 1.0f;
  float direction[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float speed[4] = {0.0f, 0.0f, 0.0f, 0.0f};
  float frameTime = 0.0f;
  float position[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float referencePosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  float cockpitPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  bool rebuildRequested = false;
  bool busy = false;
  uint32_t rebuilds = 0;
};

// The speed-particle node (capacity 300) and its parameter words.
struct SpeedParticleRecord {
  static constexpr uint32_t kCapacity = 300;
  static constexpr uint32_t kWordCount = 28;

  uint32_t capacity = kCapacity;
  float words[kWordCount] = {};
  float cameraPosition[4] = {0.0f, 0.0f, 0.0f, 1.0f};
  uint32_t updates = 0;
};

class IRenderingService {
 public:
  static constexpr const char* kInterfaceName = "IRenderingService";
  virtual bool IsReady() const = 0;
  virtual bool LetsResourcesGo() const = 0;

  // Stores one word of the rendering settings block.
  virtual void SetSettingsWord(uint32_t word, float value) {
    (void)word;
    (void)value;
  }
  // Attaches a dust-mote field renderer to the scene (a render node with
  // the record's material); false when the renderer cannot take it.
  virtual bool AttachDustMoteField(DustMoteFieldRecord* field) {
    (void)field;
    return false;
  }
  virtual void DetachDustMoteField(DustMoteFieldRecord* field) { (void)field; }
  // Submits the field for a view's render context.
  virtual void SubmitDustMoteField(DustMoteFieldRecord* field, const void* renderContext) {
    (void)field;
    (void)renderContext;
  }
  // Registers the speed-particle node: once with the service (context
  // null), then with each primary view context it is drawn in.
  virtual void RegisterSpeedParticles(SpeedParticleRecord* node, const void* renderContext) {
    (void)node;
    (void)renderContext;
  }
  virtual void RemoveSpeedParticles(SpeedParticleRecord* node) { (void)node; }

 protected:
  ~IRenderingService() = default;
};

// The render module: the resource types of the renderer by number (1 the
// environment-map texture type) and the scope its resources are found in.
class IRenderModule {
 public:
  static constexpr const char* kInterfaceName = "IRenderModule";
  virtual const ResourceTypeInfo* GetResourceType(uint32_t number) const = 0;
  virtual ResourceObject* GetResourceScope() const = 0;

 protected:
  ~IRenderModule() = default;
};
