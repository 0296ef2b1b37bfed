// The body texture module's start-up and shutdown: the noise kernels with
// the recording device (every technique of the seven noise effects and of
// the 39 body-class effects) and the stand-in planet surface's, the
// generator effect cache's component type (a pool of 20) and the noise
// module factories with their registry.
//
// Start-up and shutdown thread only; starting twice is harmless.
#pragma once

// False when a factory or the component type could not be made (the rest
// stay registered).
bool StartBodyTextureModule();
// Unregisters the kernels and destroys the factories; the factory
// registry's cell ends empty.
void StopBodyTextureModule();
