/*
 * Cuts names and extensions out of paths, prints numbers and splits lists. IntToText and
 * FloatToText write into one static buffer, so a returned text lasts only until the next call of
 * either and must be copied to be kept.
 */
#include "Foundation/TextUtils.h"

#include <cctype>
#include <cstdio>
#include <cstring>

namespace {

char g_numberText[1024] = {};

// Without the separator the whole text comes back: GetExtension("readme") gives "README".
std::string TextAfterLast(const char* path, char separator)
{
    const char* last = std::strrchr(path, separator);
    return last ? std::string(last + 1) : std::string(path);
}

} // namespace

std::string GetExtension(const char* path)
{
    std::string text = TextAfterLast(path, '.');
    // toupper is undefined for negative values, hence the cast through unsigned char.
    for (char& c : text)
        c = char(std::toupper(static_cast<unsigned char>(c)));
    return text;
}

std::string GetFileName(const char* path)
{
    return TextAfterLast(path, '\\');
}

char* IntToText(i32 value, i32 radix)
{
    if (radix == 10)
        std::snprintf(g_numberText, sizeof(g_numberText), "%d", value);
    else if (radix == 16)
        std::snprintf(g_numberText, sizeof(g_numberText), "%X", unsigned(value));
    return g_numberText;
}

char* FloatToText(f32 value)
{
    std::snprintf(g_numberText, sizeof(g_numberText), "%.2f", double(value));
    return g_numberText;
}

// Quotes are dropped but protect the dots inside them: "a.b".c gives a.b, while a.b gives a. out
// is cleared first, so it must not be the same string as in.
void StripNameSuffix(const std::string& in, std::string& out)
{
    out.clear();
    bool quoted = false;
    for (char c : in) {
        if (c == '"') {
            quoted = !quoted;
            continue;
        }
        if (c == '.' && !quoted)
            break;
        out += c;
    }
}

// Leading spaces and empty items are dropped, inner and trailing spaces kept: "a b, ,c " gives "a
// b" and "c ".
void SplitList(std::string text, std::vector<std::string>& out)
{
    std::string item;
    bool inItem = false;
    for (char c : text) {
        if (c == '\t' || c == ',') {
            if (inItem) {
                out.push_back(item);
                item.clear();
                inItem = false;
            }
        } else if (c == ' ') {
            if (inItem)
                item += c;
        } else {
            inItem = true;
            item += c;
        }
    }
    if (inItem)
        out.push_back(item);
}
