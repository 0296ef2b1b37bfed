// The records of a generation state's final stage: the orbit zones the body
// survey finds (a band of radii around a body, free of its other satellites
// and cooler than 800 K), the jurisdiction records with the station records
// they own, and the survey's helpers that need no generation state.
//
// Records belong to one generation state and its job thread. The station
// record of a jurisdiction is owned by it and read by the station body made
// for it until the state is gone.
#pragma once

#include <cstdint>
#include <memory>

#include "galaxy/generator/wide_float.h"
#include "galaxy/stargen/authored_records.h"
#include "galaxy/stargen/site_record.h"
#include "galaxy/systems/survey_totals.h"
#include "src/core/text/string.h"

class GenNode;
struct BodyScore;

struct OrbitZone {
  GenNode* node = nullptr;
  WideFloat innerRadius;
  WideFloat outerRadius;
};

// The station record of a jurisdiction and the texts it points at.
struct StationRecordHolder {
  uint32_t words[2] = {0, 0};
  AuthoredStationRecord station{};
  oStringA name;
  oStringA typeTexts[2];
  uint32_t typeWords[2] = {0, 0};
};

struct JurisdictionRecord {
  std::unique_ptr<StationRecordHolder> holder;
  uint32_t word = 0;
  oStringA jurisdictionName;
  oStringA stationName;
  oStringA factionName;
  oStringA texts[2];
};

// Appends {value, grade, capacity} when the value is positive, adds the last
// four score fields to the sums and counts the node.
void AddScore(SurveyTotals* totals, const BodyScore& score);

// The 2:1 resonance factors of a zone's edges: (1/2)^(2/3) inside, its
// reciprocal outside.
WideFloat ResonanceInsideFactor();
WideFloat ResonanceOutsideFactor();
