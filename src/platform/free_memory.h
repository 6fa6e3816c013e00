#pragma once
// Giving memory that was freed back to the system.

namespace gleanary::platform {

// The allocator keeps the pages of freed memory for later use, so a process that once held a
// large structure stays that large; this hands every wholly free page back.
void release_free_memory();

}  // namespace gleanary::platform
