// The server exerciser's clients in the client application: every unit gets
// an ExerciserNetClient over a copy of the main transport's settings, the
// process's web API login settings and HTTP client, and the game server
// and test-account patterns of the "ServerExerciser" settings (both
// configuration files, the local one last). Registered as
// IExerciserClients while the root's prototypes exist.
//
// Game thread only.
#pragma once

#include <memory>

#include "game/devtools/exerciser_net_client.h"
#include "game/devtools/server_exerciser.h"

class ClientExerciserClients final : public IExerciserClients {
 public:
  // roots: the configuration roots (null ones skipped); transport: the
  // main transport (null: default settings).
  ClientExerciserClients(const XmlElement* const* roots, uint32_t count, const oNet2::Transport* transport,
                         IPrototypeSource* prototypes);

  std::unique_ptr<IExerciserClient> MakeExerciserClient(const ExerciserUnitSetup& setup) override;
  ExerciserPatterns GetExerciserPatterns() const override { return patterns_; }

 private:
  ExerciserNetSettings settings_;
  ExerciserPatterns patterns_;
  bool refusalLogged_ = false;
};
