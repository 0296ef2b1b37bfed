/*
 * Builds the renderers from a factory table shared by all rosters, then brings them to readiness
 * over repeated polls. Create reads the table once, so a factory set later takes effect at the
 * next Create.
 */
#include "engine/graphics/renderer_roster.h"

#include <new>

namespace {
// Entry 0 stays unused, so positions index the table directly.
RosterFactory g_factories[RendererRoster::kPositions + 1] = {};
}  // namespace

bool RendererRoster::SetFactory(uint32_t position, RosterFactory factory) {
  if (position < 1 || position > kPositions) return false;
  g_factories[position] = factory;
  return true;
}

RosterFactory RendererRoster::Factory(uint32_t position) {
  return position >= 1 && position <= kPositions ? g_factories[position] : nullptr;
}

void RendererRoster::Create(const RosterContext& context) {
  Release();
  for (uint32_t p = 1; p <= kPositions; ++p) {
    RosterRenderer* renderer = g_factories[p] != nullptr ? g_factories[p](context) : nullptr;
    // Recorded before the substitution below, after which the pointer no longer tells the two
    // cases apart.
    placeholder_[p] = renderer == nullptr;
    if (renderer == nullptr) renderer = new (std::nothrow) PlaceholderRenderer();
    renderers_[p] = renderer;
  }
  attempts_ = 0;
}

void RendererRoster::Release() {
  for (uint32_t p = kPositions; p >= 1; --p) {
    delete renderers_[p];
    renderers_[p] = nullptr;
    placeholder_[p] = false;
  }
}

bool RendererRoster::IsPlaceholder(uint32_t position) const {
  return position >= 1 && position <= kPositions && placeholder_[position];
}

RendererRoster::PollResult RendererRoster::Poll() {
  PollResult poll;
  poll.result = RosterRenderer::kGoOn;
  for (uint32_t p = 1; p <= kPositions; ++p) {
    RosterRenderer* renderer = renderers_[p];
    if (renderer != nullptr && renderer->Status() != 1) {
      const uint32_t r = renderer->Initialise();
      // Later positions wait for another poll, which passes over those already reporting status 1.
      if (r == RosterRenderer::kTryLater || r == RosterRenderer::kFailed) {
        poll.result = r;
        poll.position = p;
        break;
      }
    }
    // A stop at position 3 never gets here; a stop at 12 comes after it.
    if (p == kParticles && renderer != nullptr) renderer->SetAcceptsEffects(true);
  }
  ++attempts_;
  if (poll.result == RosterRenderer::kTryLater) {
    // Attempts 1 to 29 give the retry text; from 30 only the text changes, and the result stays
    // kTryLater.
    poll.reason = attempts_ <= kRetryReportLimit ? kRetryReason : kFailedReason;
  } else if (poll.result == RosterRenderer::kFailed) {
    poll.reason = kFailedReason;
  }
  return poll;
}
