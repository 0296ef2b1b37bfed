/*
 * Keeps named float streams, lets producers write into them and turns what they wrote into one
 * value or a trigger count. Register gives out a handle of stream key and producer index,
 * SetContribution moves that producer's value back and stores the new one, and Combine folds the
 * producers for the getters and for NotifyListeners, which has to follow the frame's
 * contributions. Both maps are ordered by number, which the search for free indices relies on.
 * Listeners are held as raw pointers, so they must be removed before they die.
 */
#include "engine/motiongraph/data_stream_hub.h"

#include <cmath>
#include <cstring>

namespace {

void IdentityWithZeroRow(float* transform) {
  if (transform == nullptr) return;
  std::memset(transform, 0, 16 * sizeof(float));
  transform[0] = transform[5] = transform[10] = 1.0f;  // the last row stays zero
}

}  // namespace

DataStreamHub::~DataStreamHub() {
  for (auto& [key, stream] : streams_) {
    if (stream.boneIndex != -1 && binder_ != nullptr) binder_->ReleaseBone(stream.boneIndex);
  }
}

DataStreamHandle DataStreamHub::Register(const oSymbol& type, const oSymbol& bone, const oSymbol& name) {
  // The marker for not found is also the key of a default handle, so such a handle matches no
  // stream in SetContribution or Release.
  uint32_t key = 0xFFFFFFFFu;
  for (auto& [k, stream] : streams_) {
    if (stream.type == type && stream.bone == bone && stream.name == name) {
      key = k;
      break;
    }
  }
  if (key == 0xFFFFFFFFu) {
    key = 0;
    // Walks the ordered keys up to the first gap: with 0, 1 and 3 in use the new key is 2.
    for (const auto& entry : streams_) {
      if (entry.first != key) break;
      ++key;
    }
    if (key == 0xFFFFFFFFu) return DataStreamHandle{};
    DataStream& stream = streams_[key];
    stream.type = type;
    stream.bone = bone;
    stream.name = name;
    stream.boneIndex = !bone.IsEmpty() && binder_ != nullptr ? binder_->AcquireBone(bone) : -1;
    // The names and the bone are set before the listeners hear of the key, but the stream has no
    // producer yet.
    for (DataStreamHubListener* listener : listeners_) listener->StreamAdded(key);
  }
  DataStream& stream = streams_[key];
  uint32_t producer = 0;
  for (const auto& entry : stream.producers) {
    if (entry.first != producer) break;
    ++producer;
  }
  stream.producers[producer] = DataStreamProducer{};
  return DataStreamHandle{key, producer};
}

void DataStreamHub::SetContribution(const DataStreamHandle& handle, float value, float weight, const float* delta) {
  auto stream = streams_.find(handle.key);
  if (stream == streams_.end()) return;
  auto producer = stream->second.producers.find(handle.producer);
  if (producer == stream->second.producers.end()) return;
  DataStreamProducer& p = producer->second;
  p.previouslyActive = p.active;
  p.active = true;
  // Has to come before value is overwritten. Old value 1.9, new value 0.1 and delta 2 give a
  // previous of -0.1 and a trigger count of 0 - (-1) = 1; without the delta it would be 0 - 1 =
  // -1.
  p.previous = p.value - (delta != nullptr ? *delta : 0.0f);
  p.value = value;
  p.weight = weight;
}

void DataStreamHub::Release(const DataStreamHandle& handle) {
  auto stream = streams_.find(handle.key);
  if (stream == streams_.end()) return;
  stream->second.producers.erase(handle.producer);
  if (!stream->second.producers.empty()) return;
  // Listeners are told while the key can still be found. Erasing the stream also drops its event
  // and level groups, so those listeners have to be added again if the key comes back.
  for (DataStreamHubListener* listener : listeners_) listener->StreamRemoved(handle.key);
  if (stream->second.boneIndex != -1 && binder_ != nullptr) binder_->ReleaseBone(stream->second.boneIndex);
  streams_.erase(stream);
}

void DataStreamHub::AddListener(DataStreamHubListener* listener) {
  if (listener == nullptr) return;
  listeners_.push_back(listener);
  for (const auto& entry : streams_) listener->StreamAdded(entry.first);
}

void DataStreamHub::RemoveHubListener(DataStreamHubListener* listener) {
  for (auto it = listeners_.begin(); it != listeners_.end(); ++it) {
    if (*it == listener) {
      listeners_.erase(it);
      return;
    }
  }
}

const DataStream* DataStreamHub::Find(uint32_t key) const {
  auto stream = streams_.find(key);
  return stream != streams_.end() ? &stream->second : nullptr;
}

float DataStreamHub::Combine(const DataStream& stream, float* transform, const DataStreamCombine& options,
                             bool triggers) const {
  if (transform != nullptr) {
    if (stream.boneIndex != -1 && binder_ != nullptr) {
      binder_->GetBoneTransform(stream.boneIndex, transform);
    } else {
      IdentityWithZeroRow(transform);
    }
  }
  float result = 0.0f;
  float totalWeight = 0.0f;
  for (const auto& entry : stream.producers) {
    const DataStreamProducer& p = entry.second;
    if (!(triggers ? p.previouslyActive : p.active)) continue;
    totalWeight += p.weight;
    if (options.minimumWeight && p.weight < options.minWeight) continue;
    // Counts the whole numbers passed: 0.8 to 2.3 gives 2 - 0 = 2, 1.2 to 1.9 gives 0, and 2.1
    // down to 1.9 gives -1.
    float value = triggers ? std::floor(p.value) - std::floor(p.previous) : p.value;
    if (options.weighted) value *= p.weight;
    switch (options.mode) {
      case 1:
        if (value > result) result = value;
        break;
      case 2:
        // On equal size the producer with the higher index wins, so -2 followed by 2 gives 2.
        if (std::fabs(value) >= std::fabs(result)) result = value;
        break;
      default:
        result += value;
        break;
    }
  }
  // Weighted values of 4 at 0.5 and 2 at 1.5 sum to 5 and become 2.5. A total weight up to 1 is
  // left alone, so a single producer fading in keeps its small weighted value.
  if (options.normalise && totalWeight > 1.0f) result /= totalWeight;
  return result;
}

float DataStreamHub::GetFloat(uint32_t key, float* transform, const DataStreamCombine& options) const {
  const DataStream* stream = Find(key);
  if (stream == nullptr) {
    IdentityWithZeroRow(transform);
    return 0.0f;
  }
  return Combine(*stream, transform, options, false);
}

float DataStreamHub::GetTriggerCount(uint32_t key, float* transform, const DataStreamCombine& options) const {
  const DataStream* stream = Find(key);
  if (stream == nullptr) {
    IdentityWithZeroRow(transform);
    return 0.0f;
  }
  return Combine(*stream, transform, options, true);
}

void DataStreamHub::AddEventListener(DataStreamEventListener* listener, uint32_t key,
                                     const DataStreamCombine& options) {
  auto stream = streams_.find(key);
  if (stream == streams_.end() || listener == nullptr) return;
  // Listeners with matching options share a group and its one Combine call per pass; the group
  // keeps the options it was made with.
  for (DataStream::EventGroup& group : stream->second.eventGroups) {
    if (group.options.SameGroup(options)) {
      group.listeners.push_back(listener);
      return;
    }
  }
  stream->second.eventGroups.push_back({options, {listener}});
}

void DataStreamHub::AddLevelListener(DataStreamLevelListener* listener, uint32_t key,
                                     const DataStreamCombine& options) {
  auto stream = streams_.find(key);
  if (stream == streams_.end() || listener == nullptr) return;
  for (DataStream::LevelGroup& group : stream->second.levelGroups) {
    if (group.options.SameGroup(options)) {
      group.listeners.push_back({listener, 0.0f});
      return;
    }
  }
  // The last value starts at 0, so a listener added while the stream is at 0.5 or more gets
  // OnRising in the next pass.
  stream->second.levelGroups.push_back({options, {{listener, 0.0f}}});
}

// The comparison is by address, so the caller has to pass the pointer converted to the interface
// it was added under; an object with several bases may have a different address for each.
void DataStreamHub::RemoveFrom(uint32_t key, DataStream& stream, const void* listener, bool release) {
  for (DataStream::EventGroup& group : stream.eventGroups) {
    for (auto it = group.listeners.begin(); it != group.listeners.end();) {
      it = static_cast<const void*>(*it) == listener ? group.listeners.erase(it) : it + 1;
    }
  }
  for (DataStream::LevelGroup& group : stream.levelGroups) {
    for (auto it = group.listeners.begin(); it != group.listeners.end();) {
      if (static_cast<const void*>(it->listener) != listener) {
        ++it;
        continue;
      }
      if (release && it->last >= 0.5f) it->listener->OnFalling(key);
      it = group.listeners.erase(it);
    }
  }
}

void DataStreamHub::RemoveListener(const void* listener, uint32_t key, bool release) {
  auto stream = streams_.find(key);
  if (stream != streams_.end()) RemoveFrom(key, stream->second, listener, release);
}

void DataStreamHub::RemoveListenerEverywhere(const void* listener, bool release) {
  for (auto& [key, stream] : streams_) RemoveFrom(key, stream, listener, release);
}

void DataStreamHub::NotifyListeners() {
  for (auto& [key, stream] : streams_) {
    for (DataStream::EventGroup& group : stream.eventGroups) {
      bool wantsTransform = false;
      // One listener that wants it is enough to fetch the bone transform for the whole group;
      // otherwise Combine is handed null and the binder is not called.
      for (DataStreamEventListener* listener : group.listeners)
        wantsTransform = wantsTransform || listener->WantsTransform();
      float transform[16];
      IdentityWithZeroRow(transform);
      transform[15] = 1.0f;  // the default transform is the identity
      const float count = Combine(stream, wantsTransform ? transform : nullptr, group.options, true);
      if (count == 0.0f) continue;
      for (DataStreamEventListener* listener : group.listeners) listener->OnTrigger(key, count, transform);
    }
    for (DataStream::LevelGroup& group : stream.levelGroups) {
      const float x = Combine(stream, nullptr, group.options, false);
      for (DataStream::LevelEntry& entry : group.listeners) {
        // 0.3 to 0.7 calls OnRising, 0.7 to 0.5 calls nothing, 0.5 to 0.4 calls OnFalling.
        // Callbacks must not add or remove listeners of this stream while these loops walk the
        // lists.
        if (x >= 0.5f && entry.last < 0.5f) {
          entry.listener->OnRising(key);
        } else if (x < 0.5f && entry.last >= 0.5f) {
          entry.listener->OnFalling(key);
        }
        entry.last = x;
      }
    }
  }
}
