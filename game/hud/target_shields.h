// The target's shield entries as the target panel shows them: between the
// moments the sensors bring new values, each entry moves on at the rate it
// last rose, so a recharging shield fills smoothly.
//
// New values (any count, integer or float differing) restart the timer; an
// entry that rose gets a rate that mixes its new rise per second (0.7)
// with its old rate (0.3); one that fell, or rose from exactly 0, stops.
// Between new values each entry moves by its rate, kept within [0, 1],
// and after two quiet seconds the rates fade by 0.9 per update.
//
// Rates are kept for the first six entries; entries past the sixth are
// shown as collected. A collected value that is not finite (also the
// hull) is taken as 0. Game thread.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/ui/ui_data_builders.h"

// A value and its integer, as the movies take them.
using ShieldEntry = UIData::ShieldEntry;

struct TargetShields {
  static constexpr uint32_t kRatedEntries = 6;

  std::vector<ShieldEntry> shields;      // as shown
  std::vector<ShieldEntry> lastShields;  // as last collected
  float timer = 0.0f;                    // seconds since the entries last changed
  float rates[kRatedEntries] = {};       // per second

  // One update: the collected entries and the time since the last update.
  void Extrapolate(const std::vector<ShieldEntry>& collected, float elapsed);
};

// The value itself when finite, else 0.
float FiniteOrZero(float value);
