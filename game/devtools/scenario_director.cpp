#include "game/devtools/scenario_director.h"

#include <cstring>
#include <utility>

#include "src/core/app/framework_application.h"
#include "src/core/app/video_capture.h"

void ScenarioDirector::SetScenarios(const char* idle, std::vector<oStringA> scenarios) {
  idle_ = idle != nullptr ? idle : "";
  scenarios_ = std::move(scenarios);
  if (current_ >= scenarios_.size()) current_ = 0;
}

void ScenarioDirector::Bind(const BoundInterface& machine, IApplication* application, IVideoCapture* capture) {
  machine_ = machine;
  application_ = application;
  videoCapture_ = capture;
}

bool ScenarioDirector::InState(const char* name) const { return name != nullptr && idle_.EqualsCString(name); }

void ScenarioDirector::Load(uint32_t index) {
  machine_.Invoke(scenarios_[index].Text());
  killed_ = false;
  if (capture_) StartCapture(scenarios_[index]);
}

void ScenarioDirector::Update(const ScenarioDirectorPresses& pressed) {
  if (pressed.toggleDebugRender) debugRender_ = !debugRender_;
  if (pressed.startCapture) {
    capture_ = true;
    if (!InState(machine_.GetName()) && current_ < scenarios_.size()) StartCapture(scenarios_[current_]);
  }
  if (pressed.stopCapture) {
    capture_ = false;
    StopCapture();
  }
  if (pressed.kill) {
    machine_.Invoke(idle_.Text());
    killed_ = true;
    StopCapture();
  }
  if (pressed.toggleBatch) {
    if (batch_) {
      batch_ = false;
    } else {
      batch_ = true;
      capture_ = true;
      nextBatch_ = 1;
    }
  }
  if (batch_) {
    // The next scenario starts once the previous one has come back to idle.
    // A machine with no target at all rests where it is.
    const char* target = machine_.GetTargetState();
    if (!InState(machine_.GetName()) || (target != nullptr && !InState(target))) return;
    StopCapture();
    if (nextBatch_ >= scenarios_.size()) {
      batch_ = false;
      return;
    }
    current_ = nextBatch_++;
    Load(current_);
    return;
  }
  if (scenarios_.empty()) return;
  if (pressed.load) Load(current_);
  if (pressed.selectNext) current_ = (current_ + 1) % static_cast<uint32_t>(scenarios_.size());
}

void ScenarioDirector::StartCapture(const oStringA& name) {
  if (application_ != nullptr) application_->SetFixedFrameRate(kCaptureFrameRate, 1);
  if (videoCapture_ == nullptr) return;
  videoCapture_->active = 1;
  videoCapture_->frameCounter = 0;
  videoCapture_->name = name;
  videoCapture_->kind = 0;
  videoCapture_->mode = kCaptureMode;
  videoCapture_->StartCapture();
}

void ScenarioDirector::StopCapture() {
  if (application_ != nullptr) application_->SetFixedFrameRate(kCaptureFrameRate, 0);
  if (videoCapture_ == nullptr) return;
  videoCapture_->active = 0;
  videoCapture_->name = "";
  videoCapture_->kind = 0;
  videoCapture_->mode = 0;
}

std::vector<ScenarioDirector::NamedObject>::iterator ScenarioDirector::Find(const oStringA& name) {
  for (auto it = objects_.begin(); it != objects_.end(); ++it) {
    if (oStringA::EqualsNoCase(it->name, name)) return it;
  }
  return objects_.end();
}

void ScenarioDirector::SetObject(const oStringA& name, const GameObjectHandle& handle) {
  auto it = Find(name);
  if (it != objects_.end()) {
    it->handle = handle;
  } else {
    objects_.push_back(NamedObject{name, handle});
  }
}

void ScenarioDirector::KillObject(const oStringA& name) {
  auto it = Find(name);
  if (it == objects_.end()) return;
  it->handle.KillObject(0);
  objects_.erase(it);
}

GameObjectHandle ScenarioDirector::FindObject(const oStringA& name) const {
  for (const NamedObject& entry : objects_) {
    if (oStringA::EqualsNoCase(entry.name, name)) return entry.handle;
  }
  return GameObjectHandle();
}

void ScenarioDirector::KillAllObjects() {
  for (NamedObject& entry : objects_) entry.handle.KillObject(0);
  objects_.clear();
}
