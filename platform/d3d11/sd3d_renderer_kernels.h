// The recording device's screen kernels of the renderer's built-in
// effects: "blit" (the sampled colour through a colour matrix plus a base
// colour), "mip" (a 2 x 2 box of the source for one mip level) and
// "restore" (the colour of a full-screen copy), and "spherize" (the star
// texture's normal map: red the source's red, green and blue the normal's
// horizontal components at 0.5 + 0.5 n, alpha 1). Their constants are the
// effects' own, from byte 0 of constant buffer 0:
//   blit: c_dotR, c_dotG, c_dotB, c_dotA, c_baseColour (16 bytes each);
//   mip: c_screenSizes (level width, height), c_srcMipLevel;
//   spherize: c_widthRCP, c_heightRCP, c_normalStrength (16 bytes each).
//
// Every device registers them when it is made, so a program that draws on
// the recording device needs no call of its own.
// Threads: RegisterRendererKernels from any thread (once is enough; again
// replaces them with the same kernels).
#pragma once

namespace sd3d {

void RegisterRendererKernels();

}  // namespace sd3d
