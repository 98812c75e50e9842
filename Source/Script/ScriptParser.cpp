#include "Script/ScriptParser.h"

#include "Foundation/File.h"
#include "Foundation/Log.h"
#include "Script/Demo.h"
#include "Script/Part.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <strings.h>

namespace {

constexpr size_t NOT_FOUND = size_t(-1);
constexpr size_t MAX_INCLUDE_DEPTH = 64;     // a chain this deep only comes from a loop of aliases
constexpr u32    MAX_OPERATION_NESTING = 64;

// Pops the include stack or the nesting count however the scope is left.
template <class Undo>
struct CScopeExit {
    Undo undo;
    ~CScopeExit() { undo(); }
};
template <class Undo> CScopeExit(Undo) -> CScopeExit<Undo>;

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

// Blanks a consumed line and its CR; a NUL stays, it ends a file's text.
void BlankLine(ScriptText& text, size_t pos, size_t length)
{
    std::fill_n(text.begin() + std::ptrdiff_t(pos), length, ' ');
    if (pos + length < text.size() && text[pos + length] == '\r')
        text[pos + length] = ' ';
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

// Copies bytes to text without "/* */" and "//" comments; quoted text is kept as it is.
void AppendWithoutComments(const std::vector<char>& bytes, ScriptText& text)
{
    const size_t size = bytes.size();
    bool quoted = false;
    size_t i = 0;
    while (i < size) {
        const char c = bytes[i];
        if (c == '"') {
            quoted = !quoted;
            text.push_back(c);
            ++i;
        } else if (quoted || c != '/') {
            text.push_back(c);
            ++i;
        } else if (i + 1 == size) {
            text.push_back(c);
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
            text.push_back(c);
            text.push_back(bytes[i + 1]);     // not examined: a quote here does not open a text
            i += 2;
        }
    }
}

bool Holds(const std::string& line, char c)
{
    return line.find(c) != std::string::npos;
}

// A rejected line closes a TIME block on its "}" unless a "//" comes first.
bool ClosesTimeBlock(const std::string& line)
{
    const size_t close = line.find('}');
    if (close == std::string::npos)
        return false;
    const size_t comment = line.find("//");
    return comment == std::string::npos || comment > close;
}

f32 ReadBlockTime(const std::string& value)
{
    float time = 0.0f;
    if (std::sscanf(value.c_str(), "%f", &time) != 1 || std::isnan(time)) {
        Log("ParsePart : TIME [%s] is not a number, 0 is used.", value.c_str());
        time = 0.0f;
    }
    return time;
}

bool IsOperationKeyword(const std::string& keyword)
{
    return keyword == "CREATE" || keyword == "UPDATE" || keyword == "DELETE";
}

// END and PARTEND carry nothing but their kind.
LayerOperation KindOnly(OperationKind kind)
{
    LayerOperation operation;
    operation.kind = kind;
    return operation;
}

OperationKind KindOf(const std::string& keyword)
{
    if (keyword == "CREATE")
        return OperationKind::Create;
    if (keyword == "UPDATE")
        return OperationKind::Update;
    if (keyword == "DELETE")
        return OperationKind::Delete;
    return OperationKind::Other;
}

} // namespace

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
    if (!complete)
        return false;

    bool quoted = false;
    bool parenthesised = false;
    bool valueStarted = false;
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

CScriptParser::CScriptParser(CDemo* demo)
    : demo(demo)
{
}

CScriptParser::~CScriptParser() = default;

bool CScriptParser::Load(const char* file)
{
    fileName = file ? file : "";
    ScriptText text;
    Preprocess(fileName.c_str(), text);
    std::istringstream in(std::string(text.data(), text.size()));
    ParseScript(in);
    return true;
}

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
    CScopeExit pop{[this] { includeStack.pop_back(); }};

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
    text.reserve(text.size() + bytes.size() + 1);
    AppendWithoutComments(bytes, text);
    text.push_back('\0');
    return true;
}

void CScriptParser::ExpandIncludes(ScriptText& text)
{
    size_t pos = 0;
    while ((pos = FindWord(text, pos, "INCLUDE")) != NOT_FOUND) {
        const size_t length = LineLength(text, pos);
        std::string keyword, included;
        SplitLine(LineAt(text, pos, length), keyword, included);

        ScriptText includedText;
        Preprocess(included.c_str(), includedText);

        BlankLine(text, pos, length);
        text.insert(text.begin() + std::ptrdiff_t(pos), includedText.begin(), includedText.end());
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
        std::string keyword, definition;
        SplitLine(LineAt(text, pos, length), keyword, definition);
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
            size_t end = pos + length;
            if (end < text.size() && text[end] == '\r')
                ++end;
            text.erase(text.begin() + std::ptrdiff_t(pos), text.begin() + std::ptrdiff_t(end));
            text.insert(text.begin() + std::ptrdiff_t(pos), rewritten.begin(), rewritten.end());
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

bool CScriptParser::ReadLine(std::string& line, std::istream& in)
{
    line.clear();
    size_t length = 0;
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
        if (c == '\n') {
            if (length >= SCRIPT_LINE_SIZE)
                Log("ReadLine : Line of %zu characters cut to %u [%.40s...]", length,
                    SCRIPT_LINE_SIZE - 1, line.c_str());
            line.resize(std::strlen(line.c_str()));
            return true;
        }
        if (length < SCRIPT_LINE_SIZE - 1)
            line += char(c);
        ++length;
    }
    line.clear();
    return false;
}

void CScriptParser::ParseScript(std::istream& in)
{
    std::string line, keyword, value;
    while (ReadLine(line, in)) {
        if (line.empty() || !SplitLine(line, keyword, value))
            continue;
        if (Holds(line, '{')) {
            if (keyword == "PART") {
                demo->parts.push_back(std::make_unique<CPart>(demo->device));
                CPart* part = demo->parts.back().get();
                ParsePart(in, part);
                std::stable_sort(part->timeBlocks.begin(), part->timeBlocks.end(),
                                 [](const TimeBlock& a, const TimeBlock& b) { return a.time < b.time; });
            }
            continue;
        }
        if (keyword == "SHOWFPS")
            demo->showFps = value == "Yes";
        else if (keyword == "SHOWTIME")
            demo->showTime = value == "Yes";
        else if (keyword == "TIMESTRETCH")
            demo->timeStretch = value == "Yes";
        else if (keyword == "LOGSCRIPT")
            demo->logScript = value == "Yes";
        else if (keyword == "SEARCHPAK_FIRST")
            SetSearchPakFirst(1);
    }
}

void CScriptParser::ParsePart(std::istream& in, CPart* part)
{
    std::string line, keyword, value;
    while (ReadLine(line, in)) {
        if (line.empty())
            continue;
        if (!SplitLine(line, keyword, value)) {
            if (Holds(line, '}'))
                return;
            continue;
        }
        if (Holds(line, '{')) {
            if (keyword == "TIME")
                ParseTimeBlock(in, ReadBlockTime(value), part);
            continue;
        }
        if (keyword == "SHOWDESC")
            part->showDesc = value == "Yes";
        else if (keyword == "LOADINGIMG")
            part->loadingImageName = value;
        else if (keyword == "MUSICSTREAM")
            part->musicStreamName = value;
        else if (keyword == "MODSTREAM")
            part->moduleMusicName = value;
        else if (keyword == "NEXTLOAD_SAMPLE")
            part->nextLoadSampleName = value;
        if (Holds(line, '}'))
            return;
    }
}

void CScriptParser::ParseTimeBlock(std::istream& in, f32 time, CPart* part)
{
    TimeBlock block;
    block.time = time;
    std::string line, keyword, value;
    while (ReadLine(line, in)) {
        if (line.empty())
            continue;
        if (!SplitLine(line, keyword, value)) {
            if (ClosesTimeBlock(line))
                break;
            continue;
        }
        if (Holds(line, '{') && IsOperationKeyword(keyword)) {
            LayerOperation operation;
            ParseOperation(in, operation, part, value, keyword);
            block.operations.push_back(std::move(operation));
        } else if (keyword == "END") {
            block.operations.push_back(KindOnly(OperationKind::End));
        } else if (keyword == "PARTEND") {
            block.operations.push_back(KindOnly(OperationKind::PartEnd));
        } else if (keyword == "DESC") {
            block.desc = value;
        }
    }
    part->timeBlocks.push_back(std::move(block));
}

void CScriptParser::ParseOperation(std::istream& in, LayerOperation& op, CPart* part,
                                   std::string target, std::string keyword)
{
    if (nesting >= MAX_OPERATION_NESTING)
        Error("ParseOperation : Operations nested deeper than %u levels at [%s]",
              MAX_OPERATION_NESTING, target.c_str());
    ++nesting;
    CScopeExit leave{[this] { --nesting; }};

    op.target = std::move(target);
    op.kind = KindOf(keyword);

    std::string line, name, value;
    while (ReadLine(line, in)) {
        if (line.empty())
            continue;
        if (!SplitLine(line, name, value)) {
            if (Holds(line, '}'))
                return;
            continue;
        }
        const bool opensNested = IsOperationKeyword(name) && op.kind != OperationKind::Delete
                              && op.kind != OperationKind::Other;
        if (opensNested) {
            LayerOperation nested;
            ParseOperation(in, nested, part, value, name);
            op.nested.push_back(std::move(nested));
        } else if (op.kind == OperationKind::Create && name == "NAME") {
            op.name = value;
        } else if (op.kind == OperationKind::Create && name == "INSERT") {
            op.insertBottom = value == "Bottom";
        } else if (op.kind == OperationKind::Update && name == "MOVE") {
            op.move = value == "Bottom" ? MoveTarget::Bottom
                    : value == "Top"    ? MoveTarget::Top
                                        : MoveTarget::None;
        } else if (op.kind == OperationKind::Update && name == "RESTART") {
            op.restart = value == "Yes";
        } else if (op.kind == OperationKind::Delete && name == "NAME") {
            op.name = value;
        } else {
            op.params.push_back(ScriptParam{name, value});
        }
    }
}
