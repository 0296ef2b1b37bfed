// The registrations of the docking module's classes under their class keys,
// with their pools, between the module's start-up and shutdown, in this
// order: LaunchBayClient (0x0965DAF4, 32), LaunchBayComponent (0xD8D253CF,
// 20), LaunchBayManager (0x185CF857, 20), LaunchPad (0xD1BD8455, 20),
// LaunchPadRegistry (0xA24E3DDA, 20), LaunchBayList (0xE5719961, 20) and
// the activity IndependentPadMoveImminent (0x005B10E0, 20); then the
// stand-ins: the docking station and the pads' model (StandInModel, by
// class name). Shutdown releases them newest first. Game thread.
#pragma once

// Counted: the first start-up registers, the last shutdown unregisters.
void RegisterDockingComponents();
void UnregisterDockingComponents();
bool DockingComponentsRegistered();
