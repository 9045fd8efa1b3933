// Allocations that must succeed: when memory is exhausted the process ends through the fatal
// assertion, so callers never see null. Blocks are released with free().
#pragma once

#include "core/stdafx.h"

#include <cstddef>

// malloc(size); size 0 allocates one byte so the result is never null.
void* MustMalloc(size_t size);

// realloc(block, size) (block may be null); size 0 keeps one byte so the block is never freed here.
void* MustRealloc(void* block, size_t size);
