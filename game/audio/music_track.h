// Music tracks: one piece of interactive music built from a "Track" resource
// (kind "trk"). A track plays as one event on an audio object of its own;
// its named sections are values of a switch on that object, so a section
// change keeps the music playing. Rule lists written in the data (a start
// list evaluated while the track's pool plays nothing, one list per section
// evaluated while that section plays) run the track's actions: play, stop,
// change section, pick the least played section at random, fade or set an
// RTPC, set a global state. The track pool manager owns the tracks and calls
// their update.
//
// Bad input: the resource is read in place from its block and checked
// whole before a track is built: every slot inside the block, every count
// within it, every text terminated in it, and rule lists that neither lead
// back to a list above them nor nest deeper than kMaxRuleDepth (nor, shared
// between rules, add up to more than kMaxRuleLists built lists). A refused
// resource builds no track; the reason says why.
//
// Game thread; the sound engine's music callback only adds to the three
// callback counters.
#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "src/core/memory/ptr32.h"
#include "src/core/text/string.h"
#include "src/core/text/symbol.h"

class AudioCondition;
class AudioObject;
class IAudioConditionManager;
class IAudioService;
class MusicTrack;
struct MusicTrackPool;

// ---- The resource records (32-bit little-endian words, read in place) ----

struct TrackConditionRecord {
  Ptr32<const Ptr32<const char>> texts;
  uint32_t textCount;
  uint32_t mode;  // 0 all, 1 any
};
static_assert(sizeof(TrackConditionRecord) == 12);

struct TrackRuleListRecord;

struct TrackRuleRecord {
  uint32_t unread;
  Ptr32<const TrackConditionRecord> conditions;
  Ptr32<const TrackRuleListRecord> thenList;  // optional
  Ptr32<const TrackRuleListRecord> elseList;  // optional
};
static_assert(sizeof(TrackRuleRecord) == 16);

struct TrackActionNameRecord {
  uint32_t unread;
  Ptr32<const char> name;
};
static_assert(sizeof(TrackActionNameRecord) == 8);

struct TrackRuleListRecord {
  Ptr32<const TrackRuleRecord> rules;
  uint32_t ruleCount;
  Ptr32<const TrackActionNameRecord> actions;
  uint32_t actionCount;
};
static_assert(sizeof(TrackRuleListRecord) == 16);

struct TrackSectionRecord {
  uint32_t unread;
  Ptr32<const char> name;
  Ptr32<const char> switchValue;
  Ptr32<const TrackRuleListRecord> rules;  // optional
};
static_assert(sizeof(TrackSectionRecord) == 16);

// The exit words: {unread, transition mode, first, second, third}; each
// exit section is a slot of a slot naming a section (second and third
// optional).
struct TrackExitRecord {
  uint32_t unread;
  uint32_t transitionMode;
  Ptr32<const Ptr32<const char>> exits[3];
};
static_assert(sizeof(TrackExitRecord) == 20);

// One array of the action record: its entries and their count.
struct TrackActionArray {
  uint32_t entries;  // offset of the first entry
  uint32_t count;
};
static_assert(sizeof(TrackActionArray) == 8);

// The eight action arrays, in kind order (MusicActionKind).
struct TrackActionRecord {
  TrackActionArray arrays[8];
};
static_assert(sizeof(TrackActionRecord) == 64);

struct TrackRecord {
  Ptr32<const char> name;
  Ptr32<const char> switchGroup;
  Ptr32<const Ptr32<const char>> events;  // play, stop, third, fourth
  Ptr32<const TrackActionRecord> actions;
  Ptr32<const TrackRuleListRecord> startRules;  // optional
  Ptr32<const TrackSectionRecord> sections;
  uint32_t sectionCount;
  Ptr32<const TrackExitRecord> exits;
};
static_assert(sizeof(TrackRecord) == 32);

enum class MusicActionKind : uint32_t {
  kPlaySection = 0,
  kStopTrack = 1,
  kSetSection = 2,
  kRandomSection = 3,
  kFadeRtpc = 4,
  kSetRtpc = 5,
  kSetState = 6,
  kNoOp = 7,
};

// Entry sizes of the eight action kinds, in kind order.
inline constexpr uint32_t kTrackActionEntrySize[8] = {12, 8, 12, 20, 20, 16, 16, 12};

struct TrackCheck {
  // Deepest nesting of rule lists (the start list or a section's list is
  // depth 1).
  static constexpr uint32_t kMaxRuleDepth = 32;
  // Most rule lists one track builds (a list reached twice is built twice).
  static constexpr uint32_t kMaxRuleLists = 4096;
  static constexpr const char* kTypeName = "Track";

  // Checks the track at `record` inside the block [blockOffset, blockOffset
  // + blockBytes) of the arena. False with the reason when the resource is
  // refused.
  static bool Check(uint32_t record, uint32_t blockOffset, uint32_t blockBytes, std::string* reason);
};

// ---- Names ----

// A map from interned name to value that walks its entries in the order
// their names first arrived; a replaced entry keeps its place. Entries
// never move while the map lives.
template <class T>
class MusicNameMap {
 public:
  T* Find(const oSymbol& name) {
    auto it = index_.find(name.Handle());
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  const T* Find(const oSymbol& name) const {
    auto it = index_.find(name.Handle());
    return it == index_.end() ? nullptr : &entries_[it->second].second;
  }
  // The entry of the name, made from `make` when absent.
  T& Put(const oSymbol& name, T value) {
    auto [it, added] = index_.emplace(name.Handle(), entries_.size());
    if (added) {
      entries_.emplace_back(name, std::move(value));
    } else {
      entries_[it->second].second = std::move(value);
    }
    return entries_[it->second].second;
  }
  void Clear() {
    index_.clear();
    entries_.clear();
  }
  size_t Size() const { return entries_.size(); }
  auto begin() { return entries_.begin(); }
  auto end() { return entries_.end(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::unordered_map<uint16_t, size_t> index_;
  // A deque: entries stay in place while later names arrive (a rule may add
  // a section while its own section's rules run).
  std::deque<std::pair<oSymbol, T>> entries_;
};

// ---- Rules ----

// One evaluation of a rule list.
struct MusicRuleContext {
  float step = 0.0f;
  MusicTrackPool* pool = nullptr;
  MusicTrack* track = nullptr;
  bool done = false;
};

class MusicConditionSet {
 public:
  MusicConditionSet() = default;
  ~MusicConditionSet();
  MusicConditionSet(MusicConditionSet&& other) noexcept;
  MusicConditionSet& operator=(MusicConditionSet&& other) noexcept;
  MusicConditionSet(const MusicConditionSet&) = delete;
  MusicConditionSet& operator=(const MusicConditionSet&) = delete;

  void Add(AudioCondition* condition) { conditions_.push_back(condition); }
  void SetMode(uint32_t mode) { mode_ = mode; }
  // Mode 0: all hold (an empty set holds); 1: any holds (an empty set does
  // not); other modes: false. Stops at the first answer that decides.
  bool Evaluate() const;

 private:
  std::vector<AudioCondition*> conditions_;  // one reference each
  uint32_t mode_ = 0;
};

struct MusicRule;

class MusicRuleList {
 public:
  // Built from a checked record (null gives an invalid list).
  void Build(const TrackRuleListRecord* record, IAudioConditionManager* conditions);
  bool IsValid() const { return valid_; }
  // The actions in order, then the rules in order (depth first), each only
  // while the context is not done.
  void Evaluate(MusicRuleContext& context) const;

 private:
  bool valid_ = false;
  std::vector<MusicRule> rules_;
  std::vector<oSymbol> actions_;
};

struct MusicRule {
  MusicConditionSet conditions;
  MusicRuleList thenList;
  MusicRuleList elseList;
};

// ---- Actions ----

class MusicAction {
 public:
  explicit MusicAction(MusicActionKind kind, const char* name) : kind_(kind), name_(oStringA(name)) {}
  virtual ~MusicAction() = default;
  virtual void Execute(MusicRuleContext& context) = 0;
  virtual void Reset() {}
  MusicActionKind Kind() const { return kind_; }
  const oSymbol& Name() const { return name_; }

  // The action of one checked entry of the given kind.
  static std::shared_ptr<MusicAction> FromEntry(MusicActionKind kind, uint32_t entry);

 private:
  MusicActionKind kind_;
  oSymbol name_;
};

// ---- Tracks ----

struct MusicSection {
  oSymbol name;
  oStringA switchValue;
  bool enabled = false;  // false when the switch value starts with "_"
  MusicRuleList rules;
  uint32_t playCount = 0;
  float totalTime = 0.0f;
  float currentTime = 0.0f;
};

class MusicTrack {
 public:
  // Callback kinds of the play event: music sync entry, exit, user cue.
  static constexpr uint32_t kCallbackMask = 0x2c00u;
  static constexpr uint32_t kEntryCallback = 0x400u;
  static constexpr uint32_t kExitCallback = 0x800u;
  static constexpr uint32_t kUserCallback = 0x2000u;

  // A track from a checked record. The audio object is created from the
  // track's name (none when the service is null or refuses).
  MusicTrack(const TrackRecord& record, IAudioService* audio, IAudioConditionManager* conditions);
  ~MusicTrack();
  MusicTrack(const MusicTrack&) = delete;
  MusicTrack& operator=(const MusicTrack&) = delete;

  // Checks the record in its block and builds the track; null with the
  // reason ("Track '<name>': <reason>") when refused.
  static std::shared_ptr<MusicTrack> Create(uint32_t record, uint32_t blockOffset, uint32_t blockBytes,
                                            IAudioService* audio, IAudioConditionManager* conditions,
                                            std::string* reason);

  void Play(const oSymbol& section);
  void SetSection(const oSymbol& section);
  // To the exit section of the transition mode (0 first; 1 second, else
  // first; 2 third, else second, else first); other modes do nothing.
  void JumpToSection(uint32_t mode);
  void Stop();
  void Update(MusicRuleContext& context);
  // The start rules with a new context of this track.
  void EvaluateStartRules(float step, MusicTrackPool* pool);
  bool HasStartRules() const { return startRules_.IsValid(); }

  // The sound engine's music callback (cookie: the track).
  static void OnMusicCallback(uint32_t types, void** cookie);
  void CountCallbacks(uint32_t types);

  const oSymbol& Name() const { return name_; }
  const oSymbol& CurrentSection() const { return currentSection_; }
  const oSymbol& PreviousSection() const { return previousSection_; }
  uint32_t PlayCount() const { return playCount_; }
  float TotalTime() const { return totalTime_; }
  float CurrentTime() const { return currentTime_; }
  uint32_t TransitionMode() const { return transitionMode_; }
  uint32_t PlayingId() const { return playingId_; }
  AudioObject* Object() const { return object_; }
  IAudioService* Audio() const { return audio_; }
  const MusicSection* FindSection(const oSymbol& name) const { return sections_.Find(name); }
  const MusicNameMap<MusicSection>& Sections() const { return sections_; }
  MusicAction* FindAction(const oSymbol& name) const;

  uint32_t entryCallbacks = 0;
  uint32_t exitCallbacks = 0;
  uint32_t userCallbacks = 0;

 private:
  // The section of the name, made empty (no switch, not enabled) when absent.
  MusicSection& SectionFor(const oSymbol& name);
  void EnterSection(MusicSection& section);
  void ResetActions();

  IAudioService* audio_;
  AudioObject* object_ = nullptr;  // one reference
  uint32_t playingId_ = 0;
  oSymbol name_;
  oSymbol switchGroup_;
  oStringA events_[4];
  MusicNameMap<std::shared_ptr<MusicAction>> actions_;
  MusicNameMap<MusicSection> sections_;
  MusicRuleList startRules_;
  oSymbol currentSection_;
  oSymbol previousSection_;
  uint32_t playCount_ = 0;
  float totalTime_ = 0.0f;
  float currentTime_ = 0.0f;
  uint32_t transitionMode_ = 0;
  oSymbol exits_[3];
  bool hasExit_[3] = {false, false, false};
};

// A set of tracks answering to hostile levels (built from a "TrackPool"
// resource by the track pool manager).
struct MusicTrackPool {
  oSymbol name;
  oSymbol currentTrack;  // empty: no track playing in this pool
  MusicNameMap<std::shared_ptr<MusicTrack>> tracks;
  uint32_t playCount = 0;
  float totalTime = 0.0f;
  float currentTime = 0.0f;
  std::vector<uint32_t> hostileLevels;

  MusicTrack* CurrentTrack() const;
};
