/*
 * Checks morvane::host::isUtf8 against a table of byte strings, each labelled with what it tests
 * and whether it is well-formed UTF-8. Valid sequences of one to four bytes and the limits beside
 * surrogates and the largest code point must pass. Stray, truncated, overlong, surrogate,
 * out-of-range and five-byte sequences must be refused.
 */
#include "tools/host/CommandLine.h"

#include <gtest/gtest.h>

#include <string_view>

namespace
{
    using namespace std::string_view_literals;

    // The bytes are string_view literals, so an empty case and embedded bytes keep their exact
    // length. Where a hex escape is followed by a hex digit such as a, the literal is split in two
    // so the letter is not read as part of the escape.
    struct Bytes
    {
        const char* what;
        std::string_view bytes;
        bool utf8;
    };

    // What the tools let through to juce::String: well-formed UTF-8 only.
    constexpr Bytes cases[] {
        { "empty",                      ""sv,                    true },
        { "ASCII",                      "--seed 42"sv,           true },
        { "two bytes",                  "voil\xc3\xa0"sv,        true },
        { "three bytes",                "\xe2\x82\xac"sv,        true },
        { "four bytes",                 "\xf0\x9f\x8e\xb5"sv,    true },
        { "last before surrogates",     "\xed\x9f\xbf"sv,        true },
        { "U+10FFFF",                   "\xf4\x8f\xbf\xbf"sv,    true },
        { "Latin-1",                    "voil\xe0"sv,            false },
        { "0xff",                       "\xff"sv,                false },
        { "stray continuation",         "\x80"sv,                false },
        { "lone lead byte",             "\xe2"sv,                false },
        { "truncated at the end",       "ok\xe2\x82"sv,          false },
        { "lead then ASCII",            "\xe2" "a\x82"sv,        false },
        { "overlong two bytes",         "\xc0\xaf"sv,            false },
        { "overlong three bytes",       "\xe0\x80\xaf"sv,        false },
        { "overlong four bytes",        "\xf0\x80\x80\xaf"sv,    false },
        { "surrogate",                  "\xed\xa0\x80"sv,        false },
        { "past U+10FFFF",              "\xf4\x90\x80\x80"sv,    false },
        { "five-byte lead",             "\xf8\x88\x80\x80\x80"sv, false },
        { "third byte not continuing",  "\xe2\x82" "a"sv,        false },
    };

    // The label is streamed into each failure, so a failing case names itself.
    TEST (IsUtf8, AcceptsWellFormedTextOnly)
    {
        for (const auto& c : cases)
            EXPECT_EQ (morvane::host::isUtf8 (c.bytes), c.utf8) << c.what;
    }
}
