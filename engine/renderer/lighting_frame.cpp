/*
 * Holds one counted reference to a lighting record, swapped by taking the new reference before
 * dropping the old, so setting the same record again cannot destroy it.
 */
#include "engine/renderer/lighting_frame.h"

#include "engine/renderer/lighting_record.h"

LightingFrame::LightingFrame()
    : transform{{1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 1.0f, 0.0f}},
      record(new LightingRecord()),
      parameters{} {
  record->AddRef();
}

LightingFrame::~LightingFrame() {
  if (record != nullptr) record->Release();
  record = nullptr;
}

void LightingFrame::SetLightingRecord(LightingRecord* newRecord) {
  if (newRecord != nullptr) newRecord->AddRef();
  if (record != nullptr) record->Release();
  record = newRecord;
}
