// The transition locations' components (the jump and supercruise transition
// and the tunnel flight of its copy ship, the loading-screen scene, the
// copy ship's mirrored location, proxy physics and cockpit feedback, and
// the stand-in copy ship and intra effect): the module start-up makes their
// factories, the shutdown drops them. Counted: every start needs its
// shutdown. Game thread.
#pragma once

void RegisterTransitionModule();
void UnregisterTransitionModule();
