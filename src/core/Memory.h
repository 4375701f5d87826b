#pragma once

namespace capturo {

// Hands freed heap memory back to the system. A 4K capture frees several hundred megabytes
// of large buffers at once; glibc keeps them in the heap unless asked, so an idle instance
// would stay at its capture peak.
void releaseFreedMemory();

} // namespace capturo
