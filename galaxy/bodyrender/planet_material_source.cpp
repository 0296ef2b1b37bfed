/*
 * Mirrors a planet's parameter records in value records that material bindings can hold. The
 * constructor runs a Collector through Bind once to fill the two link lists. From then on Refresh
 * compares version numbers and copies what moved, and Contribute refreshes before it hands the
 * owned values out.
 */
#include "galaxy/bodyrender/planet_material_source.h"

namespace {

MaterialParamVector VectorOf(const VectorParamRecord& record) {
  return MaterialParamVector{{record.value[0], record.value[1], record.value[2], record.value[3]}};
}

// The owned record's name is the source record's: the text of its symbol.
const char* NameOf(const oSymbol& name) {
  const char* text = name.IsEmpty() ? nullptr : name.Text();
  return text != nullptr ? text : "";
}

}  // namespace

class PlanetMaterialSource::Collector final : public IMaterialParameterCollector {
 public:
  explicit Collector(PlanetMaterialSource& source) : source_(source) {}
  void RegisterTexture(const TextureParamRecord* record) override {
    if (record == nullptr) return;
    auto own = std::make_unique<ReferenceParamValue>(NameOf(record->name));
    own->Set(record->texture);
    // The version is stored along with the value, so the first Refresh skips this record unless it
    // has moved since.
    source_.textures_.push_back({record, record->version, std::move(own)});
  }
  void RegisterCameraVector(const VectorParamRecord* record) override { RegisterVector(record); }
  void RegisterVector(const VectorParamRecord* record) override {
    if (record == nullptr) return;
    auto own = std::make_unique<VectorParamValueA>(NameOf(record->name));
    own->Set(VectorOf(*record));
    source_.vectors_.push_back({record, record->version, std::move(own)});
  }

 private:
  PlanetMaterialSource& source_;
};

PlanetMaterialSource::PlanetMaterialSource(PlanetTextureParams* params) : params_(params) {
  if (params_ == nullptr) return;
  params_->AddRef();
  Collector collector(*this);
  params_->Bind(&collector);
}

PlanetMaterialSource::~PlanetMaterialSource() {
  // The links hold raw pointers to records reached through params_, so they go before the use is
  // given back.
  textures_.clear();
  vectors_.clear();
  if (params_ != nullptr) params_->Release();
}

uint32_t PlanetMaterialSource::Refresh() {
  uint32_t copied = 0;
  for (TextureLink& link : textures_) {
    // The test is for a difference, not for a higher number, so a version that wraps around still
    // counts as moved.
    if (link.from->version == link.copied) continue;
    link.copied = link.from->version;
    // Only a Change that answers true is counted: if a version goes from 3 to 4 and Change answers
    // false, the link is marked as copied and adds 0.
    copied += link.own->Change(link.from->texture) ? 1 : 0;
  }
  for (VectorLink& link : vectors_) {
    if (link.from->version == link.copied) continue;
    link.copied = link.from->version;
    copied += link.own->Change(VectorOf(*link.from)) ? 1 : 0;
  }
  return copied;
}

void PlanetMaterialSource::Contribute(MaterialParamBindings& parameters) {
  Refresh();
  for (TextureLink& link : textures_) parameters.AddTextureToAll(link.own.get());
  for (VectorLink& link : vectors_) parameters.AddVectorParamAToAll(link.own.get());
}
