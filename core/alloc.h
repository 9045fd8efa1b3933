// The core's C allocator, and allocations that must succeed.
//
// Every heap block that the core takes with the C allocator (byte buffers, formatter output, converted text)
// goes through CoreMalloc, CoreRealloc and CoreFree. In the libraries they are malloc, realloc and free
// themselves (core/callocator.cpp), so a block may also be released with free(). A test program may link a
// replacement of the three (tests/common/allochook) to count the blocks or to fail an allocation; the
// replacement's blocks are malloc's too, so mixing stays safe there, only the count would miss the block.
#pragma once

#include "core/stdafx.h"

#include <cstddef>

void* CoreMalloc(size_t size);
void* CoreRealloc(void* block, size_t size);
void CoreFree(void* block);

// Allocations that must succeed: when memory is exhausted the process ends through the fatal assertion, so
// callers never see null. Blocks are released with CoreFree (or free()).

// CoreMalloc(size); size 0 allocates one byte so the result is never null.
void* MustMalloc(size_t size);

// CoreRealloc(block, size) (block may be null); size 0 keeps one byte so the block is never freed here.
void* MustRealloc(void* block, size_t size);
