// MakeStereoEyeCameras: the left- and right-eye cameras of one view camera
// for stereo output. Both eyes sit on the camera's right axis, half the eye
// separation to either side, each with an off-centre perspective window so
// that the two frusta converge at the given distance in front of the camera.
//
// Threads: any thread; the three cameras must not be written by anyone else
// meanwhile. Bad input: a convergence distance that is not positive and
// finite is asserted; the eyes may not be the source camera.
#pragma once

class RenderCamera;

void MakeStereoEyeCameras(float separation, float convergenceDistance, const RenderCamera& camera,
                          RenderCamera* leftEye, RenderCamera* rightEye);
