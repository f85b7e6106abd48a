/*
 * Names code addresses by reading each module's file as ELF64, collecting the function symbols of
 * its full symbol tables and sorting them by start. frameAt caches one module and function name
 * per address behind a mutex; on a miss lookUp finds the module with dladdr, searches the table
 * forModule builds once per path, and falls back to dladdr's exported name.
 */
#include "tools/validate/SymbolTable.h"

#include <cxxabi.h>
#include <dlfcn.h>
#include <elf.h>
#include <map>
#include <memory>
#include <mutex>

namespace morvane::validate
{

namespace
{
    juce::String demangle (const char* mangled)
    {
        int status = 0;
        // On failure the result is null with a nonzero status, so names that are not mangled come
        // back as given.
        char* text = abi::__cxa_demangle (mangled, nullptr, nullptr, &status);
        juce::String result (status == 0 && text != nullptr ? text : mangled);
        std::free (text);
        return result;
    }
}

SymbolTable::SymbolTable (const juce::File& file)
{
    juce::MemoryBlock image;

    // An unreadable or short file leaves the table empty, so find returns null and lookUp falls
    // back to dladdr.
    if (! file.loadFileAsData (image) || image.getSize() < sizeof (Elf64_Ehdr))
        return;

    const auto* base = static_cast<const char*> (image.getData());
    const auto size = image.getSize();
    const auto* header = reinterpret_cast<const Elf64_Ehdr*> (base);

    if (std::memcmp (header->e_ident, ELFMAG, SELFMAG) != 0 || header->e_ident[EI_CLASS] != ELFCLASS64
        || header->e_shoff + (size_t) header->e_shnum * sizeof (Elf64_Shdr) > size)
        return;

    const auto* sections = reinterpret_cast<const Elf64_Shdr*> (base + header->e_shoff);

    for (int s = 0; s < header->e_shnum; ++s)
    {
        const auto& table = sections[s];

        // A symbol table's sh_link indexes its string table section.
        if (table.sh_type != SHT_SYMTAB || table.sh_link >= header->e_shnum)
            continue;

        const auto& strings = sections[table.sh_link];

        if (table.sh_offset + table.sh_size > size || strings.sh_offset + strings.sh_size > size)
            continue;

        const auto* entries = reinterpret_cast<const Elf64_Sym*> (base + table.sh_offset);
        const auto count = table.sh_size / sizeof (Elf64_Sym);

        for (size_t i = 0; i < count; ++i)
        {
            const auto& e = entries[i];

            // Undefined imports have value 0 and are skipped, as are name offsets outside the
            // string table.
            if (ELF64_ST_TYPE (e.st_info) == STT_FUNC && e.st_value != 0 && e.st_name < strings.sh_size)
                symbols.push_back ({ e.st_value, e.st_size, demangle (base + strings.sh_offset + e.st_name) });
        }
    }

    std::sort (symbols.begin(), symbols.end(), [] (const Symbol& a, const Symbol& b) { return a.start < b.start; });
}

const SymbolTable::Symbol* SymbolTable::find (juce::uint64 offset) const
{
    // First symbol starting after the offset; the walk goes back from there.
    auto it = std::upper_bound (symbols.begin(), symbols.end(), offset,
                                [] (juce::uint64 value, const Symbol& s) { return value < s.start; });

    while (it != symbols.begin())
    {
        --it;

        // A zero-size symbol still covers its start byte; offset 0x1005 falls in a symbol at
        // 0x1000 of size 0x10, but against size 4 the walk stops with null.
        if (offset < it->start + juce::jmax ((juce::uint64) 1, it->size))
            return &*it;

        if (it->size != 0)
            break;
    }

    return nullptr;
}

const SymbolTable& SymbolTable::forModule (const juce::String& path)
{
    static std::mutex lock;
    static std::map<juce::String, std::unique_ptr<SymbolTable>> tables;

    const std::lock_guard<std::mutex> guard (lock);
    // The first request for a path inserts a null slot that is filled once; map nodes never move,
    // so returned references stay valid.
    auto& table = tables[path];

    if (table == nullptr)
        table.reset (new SymbolTable (juce::File (path)));

    return *table;
}

SymbolTable::Frame SymbolTable::lookUp (const void* address)
{
    Frame frame;

    // A return address points past its call: look up the call itself.
    const auto* code = static_cast<const char*> (address) - 1;
    Dl_info info {};

    if (dladdr (code, &info) == 0 || info.dli_fname == nullptr)
        return frame;

    frame.module = info.dli_fname;

    // The table is searched with the address's offset from the module's load base.
    if (const auto* symbol = forModule (frame.module).find ((juce::uint64) (code - static_cast<const char*> (info.dli_fbase))))
        frame.function = symbol->name;
    else if (info.dli_sname != nullptr)
        frame.function = demangle (info.dli_sname);

    return frame;
}

const SymbolTable::Frame& SymbolTable::frameAt (const void* address)
{
    // The same few return addresses come back block after block, and dladdr
    // searches an executable's exported symbols one by one.
    static std::mutex lock;
    static std::map<const void*, Frame> known;

    {
        const std::lock_guard<std::mutex> guard (lock);

        if (const auto it = known.find (address); it != known.end())
            return it->second;
    }

    // The slow lookup runs unlocked; if two threads miss the same address, emplace keeps the first
    // stored frame and both return it.
    auto frame = lookUp (address);

    const std::lock_guard<std::mutex> guard (lock);
    return known.emplace (address, std::move (frame)).first->second;
}

juce::String SymbolTable::moduleOf (const void* address)    { return frameAt (address).module; }
juce::String SymbolTable::functionOf (const void* address)  { return frameAt (address).function; }

juce::String SymbolTable::nameOf (const void* address)
{
    const auto module = juce::File (moduleOf (address)).getFileName();
    const auto function = functionOf (address);

    return (function.isNotEmpty() ? function : juce::String ("?")) + "  [" + module + "]";
}

} // namespace morvane::validate
