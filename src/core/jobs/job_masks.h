// The job-thread masks that the application's start-up records: bit n
// stands for job thread n (the RunLoop thread is bit 0). All three start
// as the empty mask.
#pragma once

#include <atomic>
#include <cstdint>

extern std::atomic<uint32_t> gRunLoopThreadMask;
extern std::atomic<uint32_t> gRenderThreadMask;
extern std::atomic<uint32_t> gWorkerThreadsMask;

// True on the thread that runs the game loop (the calling thread's job bit
// is in the RunLoop mask).
bool IsRunLoopThread();
// True on the thread whose job bit is in the render mask (the "Render"
// thread; without a display the render bit is the RunLoop's).
bool IsRenderThread();
