// The letter kinds of object state ("REP", "REPACK"), entered into the
// context's table of kinds at their ids.
#pragma once

#include <memory>
#include <vector>

#include "engine/replication/replication_stream.h"

class oNetObjectContext;

void CreateStateLetterKinds(oNetObjectContext& context, oNet2::Transport& transport,
                            std::vector<std::unique_ptr<ReplicationLetterType>>& kinds);
