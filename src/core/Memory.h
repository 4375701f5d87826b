#pragma once

#include <QtGlobal>

namespace capturo {

// Makes the heap give large buffers back to the system as soon as they are freed. A 4K
// capture goes through several 33 MB images; glibc's default would, after the first of them,
// raise its threshold and serve the next ones from a heap it never shrinks, and each worker
// thread would get an arena of its own that keeps its share. Call before any thread starts.
void configureHeapForLargeImages();

// Hands freed heap memory back to the system, now and once more shortly after: the last
// buffers of a capture often die in deferred deletions after the call.
void releaseFreedMemory();

// Gives every page of fresh memory its backing now, so that a later write of the whole
// buffer is a plain copy: asking the kernel for all pages at once costs a fraction of taking
// one fault per page. Writes zeros; the memory must be writable and its content expendable.
void prefaultPages(uchar *data, qsizetype bytes);

} // namespace capturo
