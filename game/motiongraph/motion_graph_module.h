// The motion-graph component module: the component types of oMotionGraph
// and its user companion (blocks of 32), the record rules of the
// component's activity types for the graph check, and the script host the
// graphs' script decisions share. The graph resource types themselves are
// made by the motion graph's start-up (ScriptingStartUp). Start-up thread.
#pragma once

class ScriptHost;

namespace MotionGraphModule {

void StartUp();
void ShutDown();
// The shared script host (null while the module is down or the host could
// not be made).
ScriptHost* Scripts();

}  // namespace MotionGraphModule
