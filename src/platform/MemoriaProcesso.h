#pragma once

namespace travio {

// A command that signs, validates and sends touches a few megabytes of heap, and each 4 KiB page
// costs a fault the first time (some 10 microseconds on virtual machines). This grows the heap
// at once by more than such a command needs, keeps it, and lets the kernel back it with huge
// pages where it can: a handful of faults instead of hundreds. Without huge pages it is as
// before. Call it before the heavy work; commands that do little should not.
void PrepararHeapParaTrabalhoPesado();

}  // namespace travio
