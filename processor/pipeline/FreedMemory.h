// Giving memory that a finished stage freed back to the system: the allocator would
// keep it, scattered, and the later stages' large buffers would come on top of it.
#pragma once

namespace kalderin {

void returnFreedMemory();

}  // namespace kalderin
