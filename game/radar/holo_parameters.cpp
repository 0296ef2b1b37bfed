/*
 * Gives named shader values their starting state and attaches them to the parameter set of a
 * block's name. The constructors write values and versions directly, the setters go through the
 * records, and Contribute hands the set pointers to the records, so the values stay in the block.
 */
#include "game/radar/holo_parameters.h"

#include "src/core/text/symbol.h"

namespace {

const char* NameOrEmpty(const char* name) { return name != nullptr ? name : ""; }

void SetInitial(MaterialParamVector* value, float x, float y, float z, float w) {
  value->v[0] = x;
  value->v[1] = y;
  value->v[2] = z;
  value->v[3] = w;
}

template <MaterialParamKind K>
void StartAt(MaterialParamValue<K>* record, float x, float y, float z, float w) {
  // Writes the value without the record's setter, so the version is exactly 1 whatever the
  // starting value is.
  SetInitial(&record->value, x, y, z, w);
  record->header.version = 1;
}

// The holographic colours' starting value.
template <MaterialParamKind K>
void StartAsHoloColour(MaterialParamValue<K>* record) {
  StartAt(record, 1.0f, 0.6f, 0.0f, 0.0f);
}

}  // namespace

HoloParameterBlock::HoloParameterBlock(const char* name) : name_(NameOrEmpty(name)) {
  alphaTexture_.value = nullptr;
  alphaTexture_.header.version = 1;
  StartAt(&sobelTintHigh_, 10.0f, 3.5f, 0.0f, 0.0f);
  StartAt(&sobelTintLow_, 10.0f, 3.5f, 0.0f, 0.0f);
  StartAt(&referenceUp_, 0.0f, 1.0f, 0.0f, 0.0f);
  StartAt(&referenceRight_, 1.0f, 0.0f, 0.0f, 0.0f);
  StartAt(&scanlineOffset_, 0.0f, 0.0f, 0.0f, 0.0f);
  StartAt(&scaleA_, 0.0f, 0.0f, 0.0f, 0.0f);
  StartAt(&scaleB_, 0.0f, 0.0f, 0.0f, 0.0f);
  StartAt(&elementId_, 0.0f, 0.0f, 0.0f, 0.0f);
}

void HoloParameterBlock::SetScanlineOffset(const MaterialParamVector& v) {
  // Compares x and y only: a vector that differs just in z or w is dropped, and the version stays.
  if (MaterialParamEqual(scanlineOffset_.value, v, 2)) return;
  scanlineOffset_.Set(v);
}

void HoloParameterBlock::Contribute(MaterialParamBindings& parameters) {
  const oSymbol name(name_);
  // Blocks with the same name meet in one set, because the set is found by the symbol and made
  // only when it is absent.
  MaterialParamSet& set = parameters.FindOrInsert(name);
  // The address of a member is passed, so the block must stay where it is while the set refers to
  // it.
  set.AddScalarParamA(&alphaTexture_);
  set.AddVectorParamA(&sobelTintHigh_);
  set.AddVectorParamA(&sobelTintLow_);
  set.AddVectorParamA(&referenceUp_);
  set.AddVectorParamA(&referenceRight_);
  set.AddVectorParamB(&scanlineOffset_);
  set.AddVectorParamA(&scaleA_);
  set.AddVectorParamA(&scaleB_);
  set.AddVectorParamA(&elementId_);
}

HoloGridParameterBlock::HoloGridParameterBlock(const char* name) : name_(NameOrEmpty(name)) {
  StartAsHoloColour(&gridXColour_);
  StartAsHoloColour(&gridYColour_);
  StartAsHoloColour(&radialColour_);
}

void HoloGridParameterBlock::Contribute(MaterialParamBindings& parameters) {
  const oSymbol name(name_);
  MaterialParamSet& set = parameters.FindOrInsert(name);
  set.AddVectorParamA(&gridXColour_);
  set.AddVectorParamA(&gridYColour_);
  set.AddVectorParamA(&radialColour_);
}

// The kind only picks the parameter's name, and a value other than kStalk gives the silhouette
// name. The starting colour is the same for both.
HoloColourParameterBlock::HoloColourParameterBlock(Kind kind, const char* name)
    : name_(NameOrEmpty(name)), colour_(kind == Kind::kStalk ? kStalkColourName : kSilhouetteColourName) {
  StartAsHoloColour(&colour_);
}

void HoloColourParameterBlock::Contribute(MaterialParamBindings& parameters) {
  const oSymbol name(name_);
  parameters.FindOrInsert(name).AddVectorParamA(&colour_);
}
