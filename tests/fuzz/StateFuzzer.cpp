/*
 * Hands each fuzzer input to StateCheck::check and aborts, printing its message, whenever the
 * check reports a failure, so the fuzzer keeps that input.
 */
#include "StateCheck.h"

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size);

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (const auto failure = StateCheck::check (data, size); failure.isNotEmpty())
    {
        std::fprintf (stderr, "state check failed: %s\n", failure.toRawUTF8());
        std::abort();
    }

    return 0;
}
