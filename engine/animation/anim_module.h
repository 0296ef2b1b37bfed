// The animation module's counted start-up and shutdown: the job system and
// symbol table users, the track-map cache's skeleton listener, the
// scheduler (the caller's, or an omAnimScheduler_Async the module owns), the
// node pools, the four motion-track names, the decoded-block cache and the
// HierarchyMapping resource type ("amxml").
//
// Threads: the start-up thread; the first omAnimStartUp does the work, the
// matching last omAnimShutDown undoes it.
#pragma once

class omAnimScheduler;

// False when the job system, the symbol table or the pools cannot be had
// (nothing is then left started).
bool omAnimStartUp(omAnimScheduler* scheduler = nullptr);
void omAnimShutDown();
