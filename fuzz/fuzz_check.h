#pragma once
// FUZZ_CHECK(condition): a property a fuzz target holds for every input; when it fails, the input is a
// finding (libFuzzer saves it) and the message says which property broke.

#include <cstdio>
#include <cstdlib>

#define FUZZ_CHECK(condition)                                                                     \
    do {                                                                                          \
        if (!(condition)) {                                                                       \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #condition); \
            std::abort();                                                                         \
        }                                                                                         \
    } while (false)
