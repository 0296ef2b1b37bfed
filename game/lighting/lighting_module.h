// LightingModule: the registration of the lighting activities and components with their
// instance pools, and its mirror:
//
//   FullScreenColourOverlayActivity  0x2EA2F2FB  room for 1, growing
//   PointLightActivity               0x3D479714  room for 256, growing
//   SpotLightActivity                0x704FB2F0  room for 20, growing
//   DirectionalLightActivity         0xE1DB4818  room for 20, growing
//   BeamLightActivity                0x9CE57C3F  room for 20, growing
//   debugLightingTest                0x1F56DB82  room for 20, growing
//   LocationLightingComponent        0x92AA8794  room for 20, growing
//   ShadowLightAssigner              0x0A7227D4  room for 20, growing
//   ForwardLightingBuilder           0x6EDC504A  room for 20, growing
//   ForwardLitRigComponent           0x65F9D929  room for 20, growing
//   CockpitCracksActivity            0x27382596  room for 1, growing
//   CockpitIceActivity               0x55A3A4D0  room for 1, growing
//   CockpitHeatEffectsManager        0x4785722F  room for 1, growing
//
// Call both on the start-up and shutdown thread while no object runs.
#pragma once

namespace LightingModule {

void StartUp();
void ShutDown();
bool IsStarted();

}  // namespace LightingModule
