/*
 * The constructor makes the star inside system_ and names it before marking the system generated
 * and linking it; a null star skips only the naming.
 */
#include "tools/audioscene/scene_system.h"

#include "galaxy/systems/body_kinds.h"

SceneSystem::SceneSystem(const char* starName) {
  star_ = body_factory::MakeStar(nullptr, nullptr, &system_);
  if (star_ != nullptr) star_->name = starName;
  system_.SetGenerated(2);
  system_.Link();
}

SceneSystem::~SceneSystem() = default;

uint64_t SceneSystem::StarAddress() const { return star_ != nullptr ? star_->Address().Value() : 0; }
