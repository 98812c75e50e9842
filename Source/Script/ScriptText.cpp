/*
 * Keeps a script's bytes and their origins in two parallel arrays; an edit that changes the length
 * changes both alike, so one index fits both. Edits do not check positions or lengths, so callers
 * must pass ranges inside the text. SplitLine then cuts a single line in two passes, keyword
 * first, value second.
 */
#include "Script/ScriptText.h"

#include <algorithm>
#include <cstring>

ScriptOrigin ScriptText::OriginAt(size_t at) const
{
    // On an empty text size() - 1 would wrap around and the index below would be out of range.
    if (origins.empty())
        return {};
    return origins[std::min(at, origins.size() - 1)];
}

void ScriptText::Reserve(size_t more)
{
    bytes.reserve(bytes.size() + more);
    origins.reserve(origins.size() + more);
}

void ScriptText::Append(char c, ScriptOrigin origin)
{
    bytes.push_back(c);
    origins.push_back(origin);
}

void ScriptText::Insert(size_t at, const ScriptText& text)
{
    bytes.insert(bytes.begin() + std::ptrdiff_t(at), text.bytes.begin(), text.bytes.end());
    origins.insert(origins.begin() + std::ptrdiff_t(at), text.origins.begin(), text.origins.end());
}

void ScriptText::Replace(size_t at, size_t length, const std::string& with)
{
    // Read before the erase, while at still names the first replaced byte.
    const ScriptOrigin origin = OriginAt(at);
    const auto from = std::ptrdiff_t(at), to = std::ptrdiff_t(at + length);
    bytes.erase(bytes.begin() + from, bytes.begin() + to);
    bytes.insert(bytes.begin() + from, with.begin(), with.end());
    origins.erase(origins.begin() + from, origins.begin() + to);
    origins.insert(origins.begin() + from, with.size(), origin);
}

// The size does not change, so positions a caller holds stay valid.
void ScriptText::Blank(size_t at, size_t length)
{
    std::fill_n(bytes.begin() + std::ptrdiff_t(at), length, ' ');
}

std::string GetLine(const char* p)
{
    return std::string(p, std::strcspn(p, "\r"));
}

void RemoveSpaces(std::string& s)
{
    s.erase(std::remove(s.begin(), s.end(), ' '), s.end());
}

bool SplitLine(std::string line, std::string& keyword, std::string& value)
{
    keyword.clear();
    value.clear();

    const size_t size = line.size();
    size_t i = 0;
    bool started = false;
    bool complete = false;
    while (i < size && !complete) {
        const char c = line[i];
        if (c == '/' && i + 1 < size && line[i + 1] == '/') {
            keyword.clear();
            return false;
        }
        // Unlike "//", this leaves the characters read so far in keyword.
        if (c == '}')
            return false;
        if (c == '\t' || c == ' ' || c == ';' || c == '/') {
            complete = started;
        } else {
            keyword += c;
            started = true;
        }
        ++i;
    }
    // A word that runs to the end of the line fails too, but stays in keyword.
    if (!complete)
        return false;

    bool quoted = false;
    bool parenthesised = false;
    bool valueStarted = false;
    // Separators end the value only outside quotes and parentheses, whose marks are dropped: "POS
    // (1, 2);" gives "1, 2".
    for (; i < size; ++i) {
        const char c = line[i];
        if (c == '\t' || c == '\r' || c == ' ' || c == ';' || c == '{') {
            if (quoted || parenthesised)
                value += c;
            else if (valueStarted)
                break;
        } else if (c == '"') {
            quoted = !quoted;
        } else if (c == '(' || c == ')') {
            if (quoted) {
                value += c;
                valueStarted = true;
            } else {
                parenthesised = !parenthesised;
            }
        } else {
            value += c;
            valueStarted = true;
        }
    }
    return true;
}
