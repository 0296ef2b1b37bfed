// DataStreamHub: named values that running activities produce every frame
// with a weight, combined on demand and watched by listeners. A stream is
// named by three symbols (type, bone id, name); its producers each hold a
// value, the value before, a weight and two activity flags. Hub listeners
// hear of every stream's creation and removal; event listeners hear of
// trigger counts and level listeners of crossings of one half in the pass
// the apply runs once (NotifyListeners).
//
// Used only in the apply pass on the main game thread. A stream without
// producers reads 0 and never fires. Keys are the smallest unused numbers
// (0xFFFFFFFF is never one).
#pragma once

#include <cstdint>
#include <map>
#include <vector>

#include "src/core/text/symbol.h"

// What a stream's bone name is resolved through (the owner supplies it).
class MotionGraphBoneBinder {
 public:
  virtual ~MotionGraphBoneBinder() = default;
  // -1 when the bone is unknown.
  virtual int32_t AcquireBone(const oSymbol& name) = 0;
  virtual void ReleaseBone(int32_t bone) = 0;
  virtual void GetBoneTransform(int32_t bone, float out[16]) = 0;
};

struct DataStreamHandle {
  uint32_t key = 0xFFFFFFFFu;
  uint32_t producer = 0;
};

struct DataStreamProducer {
  float previous = 0.0f;
  float value = 0.0f;
  float weight = 1.0f;
  bool previouslyActive = false;
  bool active = false;
};

// How producers combine: mode 0 sum, 1 maximum, 2 largest absolute value.
struct DataStreamCombine {
  uint32_t mode = 0;
  bool weighted = false;
  bool normalise = false;
  bool minimumWeight = false;
  float minWeight = 0.0f;
  // Groups match on everything but the normalise flag.
  bool SameGroup(const DataStreamCombine& other) const {
    return mode == other.mode && weighted == other.weighted && minimumWeight == other.minimumWeight &&
           minWeight == other.minWeight;
  }
};

class DataStreamHubListener {
 public:
  virtual ~DataStreamHubListener() = default;
  virtual void StreamAdded(uint32_t key) = 0;
  virtual void StreamRemoved(uint32_t key) = 0;
};

class DataStreamEventListener {
 public:
  virtual ~DataStreamEventListener() = default;
  virtual void OnTrigger(uint32_t key, float count, const float transform[16]) = 0;
  // Whether the listener wants the bone's transform with its triggers.
  virtual bool WantsTransform() const { return false; }
};

class DataStreamLevelListener {
 public:
  virtual ~DataStreamLevelListener() = default;
  virtual void OnRising(uint32_t key) = 0;
  virtual void OnFalling(uint32_t key) = 0;
};

struct DataStream {
  oSymbol type;
  oSymbol bone;
  oSymbol name;
  int32_t boneIndex = -1;
  std::map<uint32_t, DataStreamProducer> producers;
  struct EventGroup {
    DataStreamCombine options;
    std::vector<DataStreamEventListener*> listeners;
  };
  struct LevelEntry {
    DataStreamLevelListener* listener;
    float last;
  };
  struct LevelGroup {
    DataStreamCombine options;
    std::vector<LevelEntry> listeners;
  };
  std::vector<EventGroup> eventGroups;
  std::vector<LevelGroup> levelGroups;
};

class DataStreamHub {
 public:
  explicit DataStreamHub(MotionGraphBoneBinder* binder = nullptr) : binder_(binder) {}
  ~DataStreamHub();
  DataStreamHub(const DataStreamHub&) = delete;
  DataStreamHub& operator=(const DataStreamHub&) = delete;

  // Finds or creates the stream of the three names and reserves a producer
  // in it (the smallest free producer index).
  DataStreamHandle Register(const oSymbol& type, const oSymbol& bone, const oSymbol& name);
  // delta: the wrap of a looping producer (the previous value is the old
  // value minus it); null counts as 0.
  void SetContribution(const DataStreamHandle& handle, float value, float weight, const float* delta);
  // Drops the producer; the last one removes the stream.
  void Release(const DataStreamHandle& handle);

  // Appends the listener and announces every existing stream to it.
  void AddListener(DataStreamHubListener* listener);
  void RemoveHubListener(DataStreamHubListener* listener);

  // The stream of a key, null when unknown.
  const DataStream* Find(uint32_t key) const;
  float GetFloat(uint32_t key, float* transform, const DataStreamCombine& options) const;
  float GetTriggerCount(uint32_t key, float* transform, const DataStreamCombine& options) const;

  void AddEventListener(DataStreamEventListener* listener, uint32_t key, const DataStreamCombine& options);
  void AddLevelListener(DataStreamLevelListener* listener, uint32_t key, const DataStreamCombine& options);
  // With release set, a level listener that was high gets its falling call
  // first.
  void RemoveListener(const void* listener, uint32_t key, bool release);
  void RemoveListenerEverywhere(const void* listener, bool release);

  void NotifyListeners();

  uint32_t StreamCount() const { return static_cast<uint32_t>(streams_.size()); }

 private:
  float Combine(const DataStream& stream, float* transform, const DataStreamCombine& options, bool triggers) const;
  void RemoveFrom(uint32_t key, DataStream& stream, const void* listener, bool release);

  MotionGraphBoneBinder* binder_;
  std::map<uint32_t, DataStream> streams_;
  std::vector<DataStreamHubListener*> listeners_;
};
