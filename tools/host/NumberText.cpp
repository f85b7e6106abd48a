/*
 * Parses and prints plain decimal numbers. The accepted shape is scanned by hand, and the
 * conversion is left to std::from_chars and std::to_chars, which do not depend on the locale.
 * readDecimal is readLeadingDecimal with nothing allowed after the number.
 */
#include "tools/host/NumberText.h"

#include <charconv>
#include <cmath>
#include <string>

namespace morvane::host
{

namespace
{
    bool isDigit (char c) noexcept { return c >= '0' && c <= '9'; }

    /** Length of the run of digits from pos. */
    size_t digitsFrom (const std::string& s, size_t pos)
    {
        size_t end = pos;

        while (end < s.size() && isDigit (s[end]))
            ++end;

        return end - pos;
    }
}

std::optional<double> readLeadingDecimal (const juce::String& text, juce::String* rest)
{
    const auto s = text.trimStart().toStdString();
    size_t pos = 0;

    if (pos < s.size() && (s[pos] == '+' || s[pos] == '-'))
        ++pos;

    const size_t numberStart = pos;
    const size_t whole = digitsFrom (s, pos);
    pos += whole;
    size_t fraction = 0;

    if (pos < s.size() && s[pos] == '.')
    {
        fraction = digitsFrom (s, pos + 1);
        pos += 1 + fraction;
    }

    // A lone sign or "." has no digits and is refused, while ".5" and "5." pass.
    if (whole + fraction == 0)
        return std::nullopt;

    // An exponent counts only when digits follow it: "2e" is 2 and then "e".
    if (pos < s.size() && (s[pos] == 'e' || s[pos] == 'E'))
    {
        size_t exponent = pos + 1;

        if (exponent < s.size() && (s[exponent] == '+' || s[exponent] == '-'))
            ++exponent;

        if (const size_t digits = digitsFrom (s, exponent); digits > 0)
            pos = exponent + digits;
    }

    double value = 0.0;
    const auto* first = s.data() + numberStart;
    const auto* last = s.data() + pos;

    // from_chars takes no '+' and the sign is applied afterwards; the range
    // check catches exponents too large for a double.
    if (const auto [end, error] = std::from_chars (first, last, value); error != std::errc() || end != last)
        return std::nullopt;

    if (! std::isfinite (value))
        return std::nullopt;

    // s[0] is the sign when there is one, because s begins after the trimmed white space.
    if (s[0] == '-')
        value = -value;

    if (rest != nullptr)
        *rest = juce::String::fromUTF8 (s.data() + pos, (int) (s.size() - pos)).trim();

    return value;
}

std::optional<double> readDecimal (const juce::String& text)
{
    juce::String rest;
    const auto value = readLeadingDecimal (text, &rest);
    // So "2 dB" gives nothing; a failed read leaves rest empty and passes its empty result
    // through.
    return rest.isEmpty() ? value : std::nullopt;
}

juce::String decimalText (double value)
{
    char buffer[64];
    // 64 bytes hold any double's shortest form; 0.1, for example, gives "0.1". On failure the text
    // is empty.
    const auto [end, error] = std::to_chars (buffer, buffer + sizeof (buffer), value);
    return error == std::errc() ? juce::String (buffer, (size_t) (end - buffer)) : juce::String();
}

} // namespace morvane::host
