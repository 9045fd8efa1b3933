// The built-in English texts, generated at build time from builtin_english.txt.
#pragma once

#include <cstddef>

// 308 texts of ASCII bytes in string-id order, each ended by NUL; inside a text 0x01 stands for a NUL that
// belongs to it. The texts fill the first 12,512 bytes, the last three are NUL too.
constexpr size_t kBuiltinEnglishBlockSize = 12515;
extern const unsigned char BuiltinEnglishBlock[kBuiltinEnglishBlockSize];
