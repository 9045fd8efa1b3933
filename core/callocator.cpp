// The C allocator of the libraries. Kept alone in this file so that a test program can link its own
// definitions of these three functions instead (the archive member is then never pulled in).
#include "core/stdafx.h"

#include "core/alloc.h"

#include <cstdlib>

void* CoreMalloc(size_t size) { return std::malloc(size); }

void* CoreRealloc(void* block, size_t size) { return std::realloc(block, size); }

void CoreFree(void* block) { std::free(block); }
