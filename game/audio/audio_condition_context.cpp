#include "game/audio/audio_condition_context.h"

#include <cctype>
#include <vector>

#include "engine/objects/interface_names.h"
#include "engine/replication/object_log.h"

namespace {

class ConstantCondition final : public AudioCondition {
 public:
  explicit ConstantCondition(bool value) : value_(value) {}
  bool Holds() const override { return value_; }

 private:
  bool value_;
};

AudioCondition* MakeAlwaysFalse() { return new ConstantCondition(false); }
AudioCondition* MakeAlwaysTrue() { return new ConstantCondition(true); }

std::string Lower(const char* text) {
  std::string out(text);
  for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

std::vector<std::string> Words(const char* text) {
  std::vector<std::string> words;
  std::string word;
  for (const char* p = text; *p != '\0'; ++p) {
    if (*p == ' ') {
      if (!word.empty()) words.push_back(word);
      word.clear();
    } else {
      word += *p;
    }
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

}  // namespace

AudioConditionContext::AudioConditionContext(GameObject* owner, const void* data) : ComponentBase(owner, data) {}

AudioConditionContext::~AudioConditionContext() { Clear(); }

void AudioConditionContext::RegisterInterfaces(ServiceRegistry& registry, bool clearing) {
  RegisterInterface<IAudioConditionData>(registry, this, clearing);
  RegisterInterface<IAudioConditionManager>(registry, this, clearing);
}

void AudioConditionContext::OnAttached() { BindNames(); }

void AudioConditionContext::BindNames() {
  // The condition classes built so far; the others join this table.
  RegisterFactory("AlwaysFalse", MakeAlwaysFalse);
  RegisterFactory("AlwaysTrue", MakeAlwaysTrue);
}

void AudioConditionContext::RegisterFactory(const char* name, Factory factory) { names_[Lower(name)] = factory; }

bool AudioConditionContext::ReadinessPhase2(ReadinessReporter& reporter) {
  (void)reporter;
  ready_ = true;
  return true;
}

bool AudioConditionContext::ReadinessPhase4(ReadinessReporter& reporter) {
  (void)reporter;
  ready_ = false;
  Clear();
  return true;
}

void AudioConditionContext::Clear() {
  for (auto& [text, condition] : cache_) condition->Release();
  cache_.clear();
  if (unknown_ != nullptr) unknown_->Release();
  unknown_ = nullptr;
  names_.clear();
}

AudioCondition* AudioConditionContext::GetCondition(const char* text) {
  if (text == nullptr) text = "";
  const std::string key = Lower(text);
  if (auto it = cache_.find(key); it != cache_.end()) {
    it->second->AddRef();
    return it->second;
  }
  const std::vector<std::string> words = Words(text);
  AudioCondition* condition = nullptr;
  const auto factory = words.empty() ? names_.end() : names_.find(Lower(words[0].c_str()));
  if (factory != names_.end()) {
    condition = factory->second();
    condition->AddRef();
    condition->SetOwner(this);
    oStringA arguments;
    for (size_t i = 1; i < words.size(); ++i) {
      if (i > 1) arguments += oStringA(" ");
      arguments += oStringA(words[i].c_str());
    }
    condition->Bind(arguments);
  } else {
    ObjectLogFormat(1, "Audio condition '%s' is unknown; it never holds", text);
    if (unknown_ == nullptr) {
      unknown_ = MakeAlwaysFalse();
      unknown_->AddRef();
      unknown_->SetOwner(this);
    }
    condition = unknown_;
    condition->AddRef();
  }
  condition->AddRef();  // the cache's
  cache_[key] = condition;
  return condition;
}
