// The text pass of the script parser: comments out, DEFINE constants consumed
// and substituted, INCLUDE lines replaced by the texts they name.
#include "Foundation/File.h"
#include "Foundation/Log.h"
#include "Script/ScriptParser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr size_t NOT_FOUND = size_t(-1);
constexpr size_t MAX_INCLUDE_DEPTH = 64;     // a chain this deep only comes from a loop of aliases

size_t FindWord(const ScriptText& text, size_t from, const char* word)
{
    const size_t length = std::strlen(word);
    if (from >= text.size())
        return NOT_FOUND;
    auto at = std::search(text.begin() + std::ptrdiff_t(from), text.end(), word, word + length);
    return at == text.end() ? NOT_FOUND : size_t(at - text.begin());
}

// The characters of the line at pos, up to its CR, its NUL or the end of the text.
size_t LineLength(const ScriptText& text, size_t pos, bool endAtLf = false)
{
    size_t end = pos;
    while (end < text.size() && text[end] != '\r' && text[end] != '\0' && !(endAtLf && text[end] == '\n'))
        ++end;
    return end - pos;
}

std::string LineAt(const ScriptText& text, size_t pos, size_t length)
{
    return std::string(text.data() + pos, length);
}

// What SplitLine makes the value of the line at pos (INCLUDE's file, DEFINE's definition).
std::string ValueOfLine(const ScriptText& text, size_t pos, size_t length)
{
    std::string keyword, value;
    SplitLine(LineAt(text, pos, length), keyword, value);
    return value;
}

// Blanks a consumed line and its CR; a NUL stays, it ends a file's text.
void BlankLine(ScriptText& text, size_t pos, size_t length)
{
    const bool withCr = pos + length < text.size() && text[pos + length] == '\r';
    text.Blank(pos, length + (withCr ? 1 : 0));
}

bool Holds(const std::string& line, char c)
{
    return line.find(c) != std::string::npos;
}

f32 ReadFloat(const std::string& text)
{
    float value = 0.0f;
    if (std::sscanf(text.c_str(), "%f", &value) != 1)
        value = 0.0f;
    return value;
}

std::string FormatDefine(f32 value)
{
    char text[64];
    std::snprintf(text, sizeof(text), "%.3f", double(value));
    return text;
}

// Pack lookups ignore case, so a loop can come back under another spelling.
bool SameFileName(const std::string& a, const std::string& b)
{
    return strcasecmp(a.c_str(), b.c_str()) == 0;
}

// The text level counts on CR LF: a lone LF is read as CR LF.
std::vector<char> WithCrLf(const u8* data, u32 size)
{
    std::vector<char> bytes;
    bytes.reserve(size + size / 16 + 1);
    for (u32 i = 0; i < size; ++i) {
        if (data[i] == '\n' && (i == 0 || data[i - 1] != '\r'))
            bytes.push_back('\r');
        bytes.push_back(char(data[i]));
    }
    return bytes;
}

// The line of each byte of a file, counted as the bytes are walked in order.
class CLineCounter {
public:
    CLineCounter(const std::vector<char>& bytes, u32 file) : bytes(bytes), file(file) {}

    ScriptOrigin    At(size_t at)
    {
        for (; counted < at && counted < bytes.size(); ++counted)
            if (bytes[counted] == '\n')
                ++line;
        return {file, line};
    }

private:
    const std::vector<char>& bytes;
    u32             file;
    u32             line = 1;
    size_t          counted = 0;    // bytes before this one are counted in line
};

// Copies bytes to text without "/* */" and "//" comments; quoted text is kept as it is.
void AppendWithoutComments(const std::vector<char>& bytes, u32 file, ScriptText& text)
{
    CLineCounter lines(bytes, file);
    const size_t size = bytes.size();
    bool quoted = false;
    size_t i = 0;
    while (i < size) {
        const char c = bytes[i];
        if (c == '"') {
            quoted = !quoted;
            text.Append(c, lines.At(i));
            ++i;
        } else if (quoted || c != '/') {
            text.Append(c, lines.At(i));
            ++i;
        } else if (i + 1 == size) {
            text.Append(c, lines.At(i));
            ++i;
        } else if (bytes[i + 1] == '*') {
            size_t end = i + 2;
            while (end + 1 < size && !(bytes[end] == '*' && bytes[end + 1] == '/'))
                ++end;
            i = end + 1 < size ? end + 2 : size;
        } else if (bytes[i + 1] == '/') {
            size_t end = i + 2;
            while (end < size && bytes[end] != '\r')
                ++end;
            i = end;                          // the CR itself is kept
        } else {
            text.Append(c, lines.At(i));
            text.Append(bytes[i + 1], lines.At(i + 1));   // not examined: a quote here does not open a text
            i += 2;
        }
    }
    text.Append('\0', lines.At(size));
}

// Pops the include stack however the scope is left.
struct CIncludeScope {
    std::vector<std::string>& stack;
    ~CIncludeScope() { stack.pop_back(); }
};

} // namespace

bool CScriptParser::Preprocess(const char* file, ScriptText& text)
{
    const std::string name = file ? file : "";
    for (const std::string& open : includeStack) {
        if (SameFileName(open, name))
            Error("Recursive INCLUDE of [%s]", name.c_str());
    }
    if (includeStack.size() >= MAX_INCLUDE_DEPTH)
        Error("Recursive INCLUDE of [%s]", name.c_str());

    includeStack.push_back(name);
    CIncludeScope pop{includeStack};

    ReadScriptFile(name.c_str(), text);
    ApplyDefines(text);
    ExpandIncludes(text);
    return true;
}

bool CScriptParser::ReadScriptFile(const char* file, ScriptText& text)
{
    CFile input;
    if (!input.Open(file))
        return false;
    const u8* data = input.GetData();
    const std::vector<char> bytes = WithCrLf(data, data ? input.GetSize() : 0);
    text.Reserve(bytes.size() + 1);
    AppendWithoutComments(bytes, FileIndex(file), text);
    return true;
}

u32 CScriptParser::FileIndex(const std::string& file)
{
    auto known = std::find(fileNames.begin(), fileNames.end(), file);
    if (known != fileNames.end())
        return u32(known - fileNames.begin());
    fileNames.push_back(file);
    return u32(fileNames.size() - 1);
}

void CScriptParser::ExpandIncludes(ScriptText& text)
{
    size_t pos = 0;
    while ((pos = FindWord(text, pos, "INCLUDE")) != NOT_FOUND) {
        const size_t length = LineLength(text, pos);
        ScriptText includedText;
        Preprocess(ValueOfLine(text, pos, length).c_str(), includedText);

        BlankLine(text, pos, length);
        text.Insert(pos, includedText);
        // The inserted text is expanded already; go on behind the blanked line.
        pos += includedText.size() + length;
    }
}

void CScriptParser::ApplyDefines(ScriptText& text)
{
    // Every definition of the file first, so a constant also applies above its DEFINE.
    size_t pos = 0;
    while ((pos = FindWord(text, pos, "DEFINE")) != NOT_FOUND) {
        const size_t length = LineLength(text, pos);
        const std::string definition = ValueOfLine(text, pos, length);
        const size_t equals = definition.find('=');
        if (equals != std::string::npos) {
            std::string name = definition.substr(0, equals);
            std::string number = definition.substr(equals + 1);
            RemoveSpaces(name);
            RemoveSpaces(number);
            defines[name] = ReadFloat(number);
        }
        BlankLine(text, pos, length);
        pos += length;
    }

    // A blanked line has lost its CR: it ends at its LF here, or it would
    // swallow the next line's keyword.
    pos = 0;
    while (pos < text.size()) {
        const size_t length = LineLength(text, pos, true);
        const std::string line = LineAt(text, pos, length);
        std::string keyword, value;
        if (SplitLine(line, keyword, value) && EvaluateDefine(value)) {
            std::string rewritten = keyword + " " + value + " ";
            if (Holds(line, '{'))
                rewritten += "{";
            if (Holds(line, ';'))
                rewritten += ";";
            const bool withCr = pos + length < text.size() && text[pos + length] == '\r';
            text.Replace(pos, length + (withCr ? 1 : 0), rewritten);
            pos += rewritten.size();
        } else {
            pos += length;
            if (pos < text.size() && text[pos] == '\r')
                ++pos;
        }
        // Past the LF of the line, or past the NUL that ended it.
        if (pos < text.size() && (text[pos] == '\n' || text[pos] == '\0'))
            ++pos;
    }
}

bool CScriptParser::EvaluateDefine(std::string& value)
{
    auto constant = std::find_if(defines.begin(), defines.end(), [&value](const auto& entry) {
        return value.find(entry.first) != std::string::npos;
    });
    if (constant == defines.end())
        return false;

    const f32 left = constant->second;
    auto rightSide = [this, &value](const char* op) {
        std::string right = value.substr(value.find(op) + std::strlen(op));
        RemoveSpaces(right);
        EvaluateDefine(right);
        return ReadFloat(right);
    };

    if (value.find("+=") != std::string::npos) {
        constant->second = left + rightSide("+=");
        value = FormatDefine(constant->second);
    } else if (value.find("-=") != std::string::npos) {
        constant->second = left - rightSide("-=");
        value = FormatDefine(constant->second);
    } else if (value.find('+') != std::string::npos) {
        value = FormatDefine(left + rightSide("+"));
    } else if (value.find('-') != std::string::npos) {
        value = FormatDefine(left - rightSide("-"));
    } else {
        value = FormatDefine(left);
    }
    return true;
}
