/*
 * Keeps the latest arguments and running counts of the calls a panel receives; Release drops the
 * proxies but leaves the counts standing.
 */
#include "game/hud/standin_hud_panels.h"

void StandInHudPanel::Bind(std::initializer_list<UIMovieProxy*> proxies) {
  proxies_.assign(proxies.begin(), proxies.end());
  bound_ = true;
  ++binds_;
}

void StandInHudPanel::FullUpdate(float elapsed) {
  ++fullUpdates_;
  lastElapsed_ = elapsed;
}

void StandInHudPanel::Step(float dt) {
  ++steps_;
  lastStep_ = dt;
}

void StandInHudPanel::Release() {
  proxies_.clear();
  bound_ = false;
  ++releases_;
}
