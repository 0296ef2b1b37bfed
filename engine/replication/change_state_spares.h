// The calling thread's spare change states (kept for reuse when the last
// reference to a state goes): ReleaseSpareChangeStates deletes them now. A
// program that ends its memory system before the thread exits calls it
// first (the spare list otherwise goes at thread exit, after the memory
// system). Threads: the calling thread's list only.
#pragma once

void ReleaseSpareChangeStates();
