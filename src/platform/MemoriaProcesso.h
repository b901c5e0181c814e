#pragma once

namespace travio {

// A command that signs, validates and sends touches a few megabytes of heap, and each 4 KiB page
// costs a fault the first time. This grows the heap at once by more than such a command needs and
// keeps it; past the first megabytes, which a manifest of some dozens of documents does not
// outgrow, the kernel may back it with huge pages: a large manifest takes a handful of faults
// instead of thousands, and a small run's peak memory does not grow by a half-used huge page.
// Without huge pages it is as before. Call it before the heavy work; commands that do little
// should not.
void PrepararHeapParaTrabalhoPesado();

}  // namespace travio
