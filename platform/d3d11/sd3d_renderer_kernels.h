// The recording device's screen kernels of the renderer's built-in
// effects: "blit" (the sampled colour through a colour matrix plus a base
// colour), "mip" (a 2 x 2 box of the source for one mip level) and
// "restore" (the colour of a full-screen copy). Their constants are the
// effects' own, from byte 0 of constant buffer 0:
//   blit: c_dotR, c_dotG, c_dotB, c_dotA, c_baseColour (16 bytes each);
//   mip: c_screenSizes (level width, height), c_srcMipLevel.
//
// Every device registers them when it is made, so a program that draws on
// the recording device needs no call of its own.
// Threads: RegisterRendererKernels from any thread (once is enough; again
// replaces them with the same kernels).
#pragma once

namespace sd3d {

void RegisterRendererKernels();

}  // namespace sd3d
