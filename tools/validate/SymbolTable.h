#pragma once

#include <juce_core/juce_core.h>

#include <vector>

namespace morvane::validate
{

//==============================================================================
/**
    Names for code addresses inside a loaded shared object, read from the full
    symbol table of its file. The dynamic loader only knows the exported
    symbols, and a plug-in exports three: without this table a call stack
    through the plug-in is a list of offsets.

    Loading allocates; never call it from an allocation hook.
*/
class SymbolTable
{
public:
    /** The demangled name of the function holding the address (a return
        address is looked up one byte back), with its module; empty if unknown. */
    static juce::String nameOf (const void* address);

    /** Just the function's demangled name, or empty. */
    static juce::String functionOf (const void* address);

    /** The file of the shared object or executable holding the address (looked up one byte back as well). */
    static juce::String moduleOf (const void* address);

private:
    struct Symbol
    {
        juce::uint64 start, size;
        juce::String name;
    };

    struct Frame
    {
        juce::String module, function;
    };

    explicit SymbolTable (const juce::File&);
    static Frame lookUp (const void* address);
    static const Frame& frameAt (const void* address);
    const Symbol* find (juce::uint64 offset) const;
    static const SymbolTable& forModule (const juce::String& path);

    std::vector<Symbol> symbols; // sorted by start

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SymbolTable)
};

} // namespace morvane::validate
