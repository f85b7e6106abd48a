#pragma once

#include <juce_core/juce_core.h>

//==============================================================================
/**
    What every block a host may hand to setStateInformation must leave behind:
    a prepared processor with ten finite values in range, a well-framed save
    that restores the same values in a new instance, and finite audio.
    Shared by the fuzzer and by the regression run over the committed corpus.
*/
namespace StateCheck
{
    /** Restores `data` into a prepared processor and checks the result; returns
        what went wrong, or an empty string. */
    juce::String check (const void* data, size_t size);
}
