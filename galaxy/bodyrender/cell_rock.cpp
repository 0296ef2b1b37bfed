/*
 * Sets up a rock's starting state, its copy rules and its answers to other systems. Light queries
 * go through the model record and fall back to neutral values until one is set. Copy construction
 * makes another full rock on the same model instance, while assignment moves only placement data
 * into a rock that keeps its own instance and owner.
 */
#include "galaxy/bodyrender/cell_rock.h"

#include "engine/models/model_instance.h"
#include "engine/models/model_record.h"
#include "engine/objects/interface_names.h"

CellRock::CellRock()
    : boundsMin_(oVector4::Splat(kEmptyBoxCorner)),
      boundsMax_(oVector4::Splat(-kEmptyBoxCorner)),
      transform_(LocalFrame()),
      spin_(oVector4::Zero()),
      colour_(oVector4::Zero()) {}

CellRock::CellRock(const CellRock& other)
    : ILocation(),
      IModelInstanceObject(),
      ILightEmitter(),
      boundsMin_(other.boundsMin_),
      boundsMax_(other.boundsMax_),
      transform_(other.transform_),
      spin_(other.spin_),
      colour_(other.colour_),
      body_(other.body_),
      instance_(other.instance_),
      modelRecord_(other.modelRecord_),
      owner_(other.owner_),
      minerals_(other.minerals_),
      registered_(0),
      modelEntryIndex_(other.modelEntryIndex_),
      emitterSlot_(0) {}

CellRock& CellRock::operator=(const CellRock& other) {
  transform_ = other.transform_;
  spin_ = other.spin_;
  boundsMin_ = other.boundsMin_;
  boundsMax_ = other.boundsMax_;
  minerals_ = other.minerals_;
  modelEntryIndex_ = other.modelEntryIndex_;
  return *this;
}

CellRock::~CellRock() = default;

// Each base part has its own address inside the rock, so the caller must cast the void pointer
// back to the interface it asked for, not to CellRock.
void* CellRock::QueryInterface(InterfaceId id) {
  if (id == InterfaceIdFor<ILocation>()) return static_cast<ILocation*>(this);
  if (id == InterfaceIdFor<IModelInstanceObject>()) return static_cast<IModelInstanceObject*>(this);
  return nullptr;
}

oMatrix44 CellRock::LocalFrame() {
  oMatrix44 m;
  m.rows[0] = oVector4(1.0f, 0.0f, 0.0f, 0.0f);
  m.rows[1] = oVector4(0.0f, 1.0f, 0.0f, 0.0f);
  m.rows[2] = oVector4(0.0f, 0.0f, 1.0f, 0.0f);
  m.translation = oVector4::Zero();
  return m;
}

oVector4 CellRock::PremultipliedColour() const { return colour_ * SplatW(colour_); }

uint16_t CellRock::GetLightTypeBits() const { return modelRecord_ != nullptr ? modelRecord_->LightTypeBits() : 0; }

const omModelLightDescription* CellRock::GetLightDescription() const {
  return modelRecord_ != nullptr ? modelRecord_->LightDescription() : nullptr;
}

uint32_t CellRock::GetLightKind() const {
  switch (GetLightTypeBits()) {
    case 1:
      return 2;
    case 2:
      return 3;
    default:
      return 1;
  }
}

bool CellRock::HasBounds() const {
  // One inverted axis makes the box empty; a box of zero size (minimum equal to maximum) still
  // counts.
  return boundsMin_.x() <= boundsMax_.x() && boundsMin_.y() <= boundsMax_.y() && boundsMin_.z() <= boundsMax_.z();
}

// Sharing starts here, so no other shared_ptr may already hold the pointer. Copies made earlier
// keep the old instance.
void CellRock::SetModelInstance(omModelInstance* instance) { instance_.reset(instance); }
