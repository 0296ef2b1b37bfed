#include "engine/ui/ui_host.h"

UIHost::UIHost(IUIMovieDefinitionSource* definitions, IUIMovieAudio* audio, int32_t displayWidth, int32_t displayHeight,
               IUIMovieLoader* loader) {
  if (loader == nullptr) {
    kitLoader_ = std::make_unique<UIKitMovieLoader>(displayWidth, displayHeight);
    loader = kitLoader_.get();
  }
  manager_ = std::make_unique<ScaleformManager>(definitions, loader, audio);
}

UIHost::~UIHost() {
  manager_.reset();
  counts_.clear();
}

bool UIHost::InitScaleformManager(uint32_t movieOptions) {
  return manager_ != nullptr && manager_->InitScaleformManager(movieOptions);
}

void UIHost::Update(float seconds) {
  if (manager_ != nullptr) manager_->Update(seconds);
}

bool UIHost::ShutdownStep() {
  if (manager_ == nullptr) return true;
  if (manager_->InterfaceCount() != 0 || manager_->ClosingCount() != 0) return false;
  manager_->WaitForJobs();
  manager_.reset();
  counts_.clear();
  return true;
}

void UIHost::EndFrame() {
  if (manager_ == nullptr) return;
  manager_->EndFrame();
  for (auto it = counts_.begin(); it != counts_.end();) {
    UIMovieInterface* movie = manager_->Find(it->first.c_str());
    const bool closing = movie != nullptr && !movie->IsOpen() && movie->IsShown();
    if (it->second > 0 || closing) {
      ++it;
      continue;
    }
    manager_->Release(it->first.c_str());
    it = counts_.erase(it);
  }
}

UIMovieInterface* UIHost::AcquireInterface(const char* name) {
  if (name == nullptr || manager_ == nullptr) return nullptr;
  auto it = counts_.find(name);
  if (it != counts_.end()) {
    ++it->second;
    return manager_->Find(name);
  }
  UIMovieInterface* movie = manager_->Acquire(name);
  if (movie != nullptr) counts_[name] = 1;
  return movie;
}

void UIHost::ReleaseInterface(const char* name) {
  if (name == nullptr) return;
  auto it = counts_.find(name);
  if (it != counts_.end() && it->second > 0) --it->second;
}

int32_t UIHost::HeldCount(const char* name) const {
  auto it = counts_.find(name != nullptr ? name : "");
  return it == counts_.end() ? 0 : it->second;
}
