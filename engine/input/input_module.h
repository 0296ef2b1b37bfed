// The input module's registration (the application's start-up list) and
// its teardown: a pool and a factory for every input node type, registered
// in "inputnode" under the type's key; the input manager's component type
// (class key 0x7A6B4C10, a pool of one); the resource type of group
// "Project", kind "bindings", class "AvaliableBindings". The teardown
// removes them again and empties the input node hub.
//
// Start-up and shutdown thread; counted (a second start-up only counts).
#pragma once

#include <cstdint>

class InputNodeTypeBase;

namespace InputModule {

void StartUp();
void ShutDown();
bool IsStarted();
// The registered node types (null while the module is down).
uint32_t NodeTypeCount();
InputNodeTypeBase* NodeType(uint32_t index);

}  // namespace InputModule
