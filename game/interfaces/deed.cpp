/*
 * Keeps the deed types in an intrusive list, latest constructed first, and formats a deed's
 * description.
 */
#include "game/interfaces/deed.h"

namespace {
// Constant-initialised, so it is null before any static DeedType links itself.
DeedType* gFirstDeedType = nullptr;
}  // namespace

const DeedType HardpointFiredDeed::kType("HardpointFiredDeed");
const DeedType HardpointDamageDealtDeed::kType("HardpointDamageDealtDeed");

DeedType::DeedType(const char* name) : name_(name), id_(HashString(name)), next_(gFirstDeedType) {
  gFirstDeedType = this;
}

DeedType::~DeedType() { gFirstDeedType = nullptr; }

DeedType* DeedType::First() { return gFirstDeedType; }

oStringA Deed::Describe() const { return oStringA::FromFormat("DeedType: %s", GetTypeName()); }
