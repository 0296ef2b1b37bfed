#include "engine/model/model_physics_builder.h"

#include <atomic>

namespace {
std::atomic<ModelPhysicsBuilder*> gBuilder{nullptr};
}  // namespace

ModelPhysicsBuilder* ModelPhysicsBuilder::Installed() { return gBuilder.load(std::memory_order_acquire); }

void ModelPhysicsBuilder::Install(ModelPhysicsBuilder* builder) { gBuilder.store(builder, std::memory_order_release); }
