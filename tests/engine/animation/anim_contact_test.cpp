/*
 * Checks how the two key lists of a contact entry are read at a phase: plant values are eased from
 * key to key, while placements hold the chosen key until the next one. The keys are packed by hand
 * into byte buffers, which the entries point into, so a buffer must outlive its entry. Both lists
 * clamp at their ends or, when looping, join the last key to the first across phase 1.
 */
#include "engine/animation/anim_contact.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// Eight bytes a key: the time, then the value.
std::vector<uint8_t> PlantKeys(const std::vector<std::pair<float, float>>& keys) {
  std::vector<uint8_t> bytes(8 * keys.size());
  for (size_t i = 0; i < keys.size(); ++i) {
    std::memcpy(bytes.data() + 8 * i, &keys[i].first, 4);
    std::memcpy(bytes.data() + 8 * i + 4, &keys[i].second, 4);
  }
  return bytes;
}

TEST(AnimContactKeys, PlantValuesEaseBetweenKeysAndWrapWhenLooping) {
  const std::vector<uint8_t> two = PlantKeys({{0.2f, 0.0f}, {0.6f, 1.0f}});
  const std::vector<uint8_t> one = PlantKeys({{0.5f, 0.3f}});
  struct Case {
    const char* name;
    const std::vector<uint8_t>* keys;
    float time;
    bool looping;
    float value;
  };
  // The ease is 3s^2 - 2s^3: a quarter gives 0.1875 - 0.03125 = 0.15625. Looping, the gap from 0.6
  // to 1.2 is 0.6 long, so time 0.8 is a third in: 3/9 - 2/27 = 7/27 of the fall from 1 to 0.
  const Case cases[] = {
      {"no keys", nullptr, 0.4f, true, 1.0f},
      {"one key", &one, 0.9f, false, 0.3f},
      {"clamped before the first key", &two, 0.1f, false, 0.0f},
      {"clamped after the last key", &two, 0.7f, false, 1.0f},
      {"half way", &two, 0.4f, false, 0.5f},
      {"a quarter of the way, eased", &two, 0.3f, false, 0.15625f},
      {"looping past the last key", &two, 0.8f, true, 1.0f - 7.0f / 27.0f},
      {"looping before the first key", &two, 0.1f, true, 1.0f - 25.0f / 27.0f},
      {"a phase past 1 wraps", &two, 1.4f, true, 0.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    omAnimContactEntry entry;
    if (c.keys != nullptr) {
      entry.plants = c.keys->data();
      entry.plantCount = static_cast<uint16_t>(c.keys->size() / 8);
    }
    EXPECT_NEAR(omAnimContactPlant(entry, c.time, c.looping), c.value, 1e-5f);
  }
}

TEST(AnimContactKeys, PlacementsStepFromKeyToKey) {
  std::vector<uint8_t> keys(24 * 3, 0);
  const float times[3] = {0.1f, 0.5f, 0.8f};
  for (int i = 0; i < 3; ++i) {
    const float record[4] = {times[i], static_cast<float>(i + 1), 0.0f, -1.0f};
    // The y components are 0, 0.5 and 1.0, so the rotation names the chosen key as x does.
    const int16_t q[4] = {0, static_cast<int16_t>(8192 * i), 0, 16384};
    std::memcpy(keys.data() + 24 * i, record, sizeof(record));
    std::memcpy(keys.data() + 24 * i + 16, q, sizeof(q));
  }
  struct Case {
    const char* name;
    uint16_t count;
    float time;
    bool looping;
    float x;  // the chosen key's x: its index + 1; 0 without keys
  };
  const Case cases[] = {
      {"no keys", 0, 0.3f, false, 0.0f},
      {"one key", 1, 0.9f, true, 1.0f},
      {"clamped before the first key", 3, 0.05f, false, 1.0f},
      {"inside the first segment", 3, 0.3f, false, 1.0f},
      {"on a key", 3, 0.5f, false, 2.0f},
      {"after every segment: the last key", 3, 0.9f, false, 3.0f},
      {"looping before the first key: the last one's wrapping segment", 3, 0.05f, true, 3.0f},
      {"a looping phase past 1", 3, 1.3f, true, 1.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    omAnimContactEntry entry;
    entry.placements = c.count != 0 ? keys.data() : nullptr;
    entry.placementCount = c.count;
    // Filled with 9 to show that the outputs are written even without keys: the origin and the
    // identity rotation.
    float position[3] = {9, 9, 9};
    omAnimQuat rotation{9, 9, 9, 9};
    omAnimContactPlacement(entry, c.time, c.looping, position, &rotation);
    EXPECT_EQ(position[0], c.x);
    EXPECT_EQ(position[2], c.count != 0 ? -1.0f : 0.0f);
    EXPECT_EQ(rotation.w, 1.0f);
    EXPECT_EQ(rotation.y, c.count != 0 ? 0.5f * (c.x - 1.0f) : 0.0f);  // 16384 = 1.0
  }
}

}  // namespace
