// The line parser: the preprocessed text into parts, time blocks and
// operations, with a warning for each line that looks like a mistake.
#include "Script/ScriptParser.h"

#include "Foundation/File.h"
#include "Foundation/Log.h"
#include "Script/Demo.h"
#include "Script/Part.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <sstream>

namespace {

// Each level of nesting is one recursive call of ParseOperation, so this bounds the stack a script
// can use.
constexpr u32 MAX_OPERATION_NESTING = 64;

// Counts a character inside quotes as well, unlike HoldsUnquoted.
bool Holds(const std::string& line, char c)
{
    return line.find(c) != std::string::npos;
}

// Outside the quotes of the line, where a separator counts.
bool HoldsUnquoted(const std::string& line, char c)
{
    bool quoted = false;
    for (char at : line) {
        // Each quote switches the state and there is no escape. In NAME "a;b" the semicolon does
        // not count, and after an unmatched quote nothing does.
        if (at == '"')
            quoted = !quoted;
        else if (at == c && !quoted)
            return true;
    }
    return false;
}

// The keyword as the script shows it: SplitLine keeps the CR of a word that
// runs to the end of its line.
std::string Shown(std::string keyword)
{
    while (!keyword.empty() && (keyword.back() == '\r' || keyword.back() == '\n'))
        keyword.pop_back();
    return keyword;
}

// A rejected line closes a TIME block on its "}" unless a "//" comes first.
bool ClosesTimeBlock(const std::string& line)
{
    // "} // done" closes the block, "// }" does not. Only the first "}" and the first "//" are
    // compared.
    const size_t close = line.find('}');
    if (close == std::string::npos)
        return false;
    const size_t comment = line.find("//");
    return comment == std::string::npos || comment > close;
}

f32 ReadBlockTime(const std::string& value)
{
    float time = 0.0f;
    // "12.5abc" still reads as 12.5. NaN has to be turned away because it compares false with
    // every number, which would break the ordering that the sort of the time blocks needs.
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
    // Not reached from the parser itself, which calls ParseOperation only for the three keywords
    // above.
    return OperationKind::Other;
}

} // namespace

// Marks a block open for as long as its body is being read.
class CScriptParser::CBlockScope {
public:
    CBlockScope(CScriptParser& parser, std::string opener) : parser(parser)
    {
        // The opener's own line is still the current one here, so a later warning points to where
        // the block began.
        parser.openBlocks.push_back({parser.current, std::move(opener)});
    }
    // Runs on every way out of the block's method, so openBlocks stays a stack that matches the
    // calls in progress.
    ~CBlockScope() { parser.openBlocks.pop_back(); }

    // A copy would pop an entry that it never pushed.
    CBlockScope(const CBlockScope&) = delete;
    CBlockScope& operator=(const CBlockScope&) = delete;

private:
    CScriptParser& parser;
};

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
    // The size is passed explicitly because the text can hold zero bytes, which NextLine looks
    // for. The stream holds the same bytes as text, so a stream position is also an index into it.
    std::istringstream in(std::string(text.data(), text.size()));
    source = &text;
    ParseScript(in);
    // The text is local to this call, so the pointer must not outlive it.
    source = nullptr;
    return true;
}

// A line counts only once its line feed has been read; what follows the last one is dropped and
// ends the reading.
bool CScriptParser::ReadLine(std::string& line, std::istream& in)
{
    line.clear();
    lineCut = false;
    size_t length = 0;
    for (int c = in.get(); c != std::char_traits<char>::eof(); c = in.get()) {
        if (c == '\n') {
            // The length counts the characters left out too. A line of SCRIPT_LINE_SIZE - 1
            // characters still fits whole, and one more is cut and logged.
            if (length >= SCRIPT_LINE_SIZE) {
                Log("ReadLine : Line of %zu characters cut to %u [%.40s...]", length,
                    SCRIPT_LINE_SIZE - 1, line.c_str());
                lineCut = true;
            }
            // The line ends at its first zero byte, as a C string would.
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

bool CScriptParser::NextLine(std::string& line, std::istream& in)
{
    // A file that ended on the line before is over now that the line was handled.
    for (u32 file : endedFiles)
        WarnOpenBlocks(&file);
    endedFiles.clear();

    const std::streamoff start = source ? std::streamoff(in.tellg()) : -1;
    if (!ReadLine(line, in)) {
        // The callers still hold their blocks open at this point, so each unclosed one can be
        // named before they return.
        WarnOpenBlocks(nullptr);
        return false;
    }
    if (start >= 0) {
        const size_t begin = size_t(start), end = std::min(size_t(std::streamoff(in.tellg())), source->size());
        // Warnings give the origin of the first character that is neither space nor tab; a line
        // without one uses its start.
        size_t first = begin;
        while (first < end && ((*source)[first] == ' ' || (*source)[first] == '\t'))
            ++first;
        current = source->OriginAt(first < end ? first : begin);
        // A zero byte marks the end of a file within the joined text. The origin is asked for each
        // character, since one line can hold text of more than one file, and each file is noted
        // once.
        for (size_t at = begin; at < end; ++at) {
            const u32 file = source->OriginAt(at).file;
            if ((*source)[at] == '\0' && std::find(endedFiles.begin(), endedFiles.end(), file) == endedFiles.end())
                endedFiles.push_back(file);
        }
    }
    // An odd number of quotes leaves one open. The flag also silences the later checks for ';' and
    // '}', which could not trust what they find.
    quoteOpen = std::count(line.begin(), line.end(), '"') % 2 != 0;
    if (quoteOpen)
        Warn("unterminated quote.");
    return true;
}

const std::string& CScriptParser::FileNameOf(u32 file) const
{
    // An index without an entry falls back to the name given to Load.
    return file < fileNames.size() ? fileNames[file] : fileName;
}

void CScriptParser::Warn(const char* format, ...)
{
    char what[LOG_TEXT_SIZE] = {};
    va_list args;
    va_start(args, format);
    // A longer message is cut to the buffer, not written past it.
    std::vsnprintf(what, sizeof what, format, args);
    va_end(args);
    Log("ParseScript : [%s] line %u : %s", FileNameOf(current.file).c_str(), current.line, what);
}

// A null file means all open blocks, otherwise only those opened in that file. The reported flag
// keeps a block that stays open from being named twice.
void CScriptParser::WarnOpenBlocks(const u32* file)
{
    for (OpenBlock& block : openBlocks) {
        if (block.reported || (file && block.origin.file != *file))
            continue;
        block.reported = true;
        Log("ParseScript : [%s] line %u : [%s] is not closed at the end of the file.",
            FileNameOf(block.origin.file).c_str(), block.origin.line, block.opener.c_str());
    }
}

// A line that SplitLine rejects without a "}" in it: a keyword that runs to
// the end of the line (PARTEND without its ';' is lost this way) or a stray "{".
void CScriptParser::CheckRejected(const std::string& keyword)
{
    const std::string shown = Shown(keyword);
    // A line that left no keyword has nothing to complain about and passes silently.
    if (shown.empty())
        return;
    if (Holds(shown, '{'))
        Warn("[%s] is neither a keyword nor a parameter here, line ignored.", shown.c_str());
    else
        Warn("missing ';' after [%s], line ignored.", shown.c_str());
}

// A keyword or parameter line of the shipped scripts ends with ';'.
void CScriptParser::CheckEnded(const std::string& line, const std::string& keyword)
{
    // In a cut line or one with an open quote the ';' may be there but out of sight, and that line
    // has already been reported.
    if (!lineCut && !quoteOpen && !HoldsUnquoted(line, ';'))
        Warn("missing ';' after [%s].", keyword.c_str());
}

// Only a line of its own closes a TIME block or an operation.
void CScriptParser::CheckNotClosing(const std::string& line, const std::string& keyword)
{
    // With DESC "Intro"; } on one line the text is taken, but the block stays open.
    if (!quoteOpen && HoldsUnquoted(line, '}'))
        Warn("'}' after [%s] closes no block.", keyword.c_str());
}

void CScriptParser::ParseScript(std::istream& in)
{
    std::string line, keyword, value;
    while (NextLine(line, in)) {
        if (line.empty())
            continue;
        if (!SplitLine(line, keyword, value)) {
            // No block is open at this level, so the brace has nothing to end.
            if (Holds(line, '}'))
                Warn("'}' closes no block.");
            else
                CheckRejected(keyword);
            continue;
        }
        if (Holds(line, '{')) {
            if (keyword == "PART") {
                // The demo owns the part from the start; ParsePart fills it through the plain
                // pointer.
                demo->parts.push_back(std::make_unique<CPart>(demo->device));
                CPart* part = demo->parts.back().get();
                ParsePart(in, part);
                // CPart finds the first negative block and runs the due ones in this order. The
                // stable sort keeps blocks of equal time in script order.
                std::stable_sort(part->timeBlocks.begin(), part->timeBlocks.end(),
                                 [](const TimeBlock& a, const TimeBlock& b) { return a.time < b.time; });
            } else {
                // Only the opening line is skipped. The lines of the unknown block are then read
                // as if they stood at this level.
                Warn("[%s] is neither a keyword nor a parameter here, line ignored.", keyword.c_str());
            }
            continue;
        }
        // Only the exact text "Yes" switches an option on; any other value switches it off.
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
        else {
            Warn("[%s] is neither a keyword nor a parameter here, line ignored.", keyword.c_str());
            continue;
        }
        CheckEnded(line, keyword);
    }
}

void CScriptParser::ParsePart(std::istream& in, CPart* part)
{
    CBlockScope open(*this, "PART");
    std::string line, keyword, value;
    while (NextLine(line, in)) {
        if (line.empty())
            continue;
        if (!SplitLine(line, keyword, value)) {
            // Any "}" in a rejected line ends the part, even one behind "//", which a TIME block
            // would pass over.
            if (Holds(line, '}'))
                return;
            CheckRejected(keyword);
            continue;
        }
        if (Holds(line, '{')) {
            if (keyword == "TIME")
                ParseTimeBlock(in, ReadBlockTime(value), part);
            else
                Warn("[%s] is neither a keyword nor a parameter here, line ignored.", keyword.c_str());
            continue;
        }
        bool known = true;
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
        else
            known = false;
        if (known)
            CheckEnded(line, keyword);
        else
            Warn("[%s] is neither a keyword nor a parameter here, line ignored.", keyword.c_str());
        // Unlike in a TIME block or an operation, a "}" after a parameter on the same line does
        // close the part, so CheckNotClosing is not called here.
        if (Holds(line, '}'))
            return;
    }
}

void CScriptParser::ParseTimeBlock(std::istream& in, f32 time, CPart* part)
{
    TimeBlock block;
    block.time = time;
    {
        char opener[64];
        // Gives the block its name in warnings, such as "TIME 12.5".
        std::snprintf(opener, sizeof opener, "TIME %g", double(time));
        CBlockScope open(*this, opener);
        std::string line, keyword, value;
        while (NextLine(line, in)) {
            if (line.empty())
                continue;
            if (!SplitLine(line, keyword, value)) {
                if (ClosesTimeBlock(line))
                    break;
                // What is left with a "}" has it behind a "//", so it is passed over without a
                // warning.
                if (!Holds(line, '}'))
                    CheckRejected(keyword);
                continue;
            }
            const bool opens = Holds(line, '{');
            if (opens && IsOperationKeyword(keyword)) {
                LayerOperation operation;
                // Reads up to the operation's own "}", so the next line seen here is the one after
                // it.
                ParseOperation(in, operation, part, value, keyword);
                block.operations.push_back(std::move(operation));
                continue;
            }
            // Directly in a TIME block an operation needs its '{' on the same line. Without this
            // test a lone "DELETE x;" would take the following lines as its body.
            if (!opens && IsOperationKeyword(keyword)) {
                Warn("[%s] without '{' opens no block, line ignored.", keyword.c_str());
                continue;
            }
            if (keyword == "END") {
                block.operations.push_back(KindOnly(OperationKind::End));
            } else if (keyword == "PARTEND") {
                block.operations.push_back(KindOnly(OperationKind::PartEnd));
            } else if (keyword == "DESC") {
                // A block has one description: a later DESC replaces an earlier one.
                block.desc = value;
            } else {
                Warn("[%s] is neither a keyword nor a parameter here, line ignored.", keyword.c_str());
                continue;
            }
            CheckEnded(line, keyword);
            CheckNotClosing(line, keyword);
        }
    }
    // Reached at the end of the input as well, so a block that was never closed is kept with what
    // it had so far.
    part->timeBlocks.push_back(std::move(block));
}

void CScriptParser::ParseOperation(std::istream& in, LayerOperation& op, CPart* part,
                                   std::string target, std::string keyword)
{
    // Tested before the count goes up: 64 operations may be open at once, and the next one raises
    // Error.
    if (nesting >= MAX_OPERATION_NESTING)
        Error("ParseOperation : Operations nested deeper than %u levels at [%s]",
              MAX_OPERATION_NESTING, target.c_str());
    struct CNesting {
        u32& depth;
        // The count goes down on each return, so operations side by side do not add up, only those
        // inside one another.
        ~CNesting() { --depth; }
    } nested{++nesting};
    // Built before the target is moved away below, since the name of the block needs it.
    CBlockScope open(*this, keyword + " " + target);

    op.target = std::move(target);
    op.kind = KindOf(keyword);

    std::string line, name, value;
    while (NextLine(line, in)) {
        if (line.empty())
            continue;
        if (!SplitLine(line, name, value)) {
            if (Holds(line, '}'))
                return;
            CheckRejected(name);
            continue;
        }
        // Only CREATE and UPDATE hold nested operations, and here the keyword alone opens one,
        // with no test for '{'. Inside a DELETE the same word is stored as a parameter.
        const bool opensNested = IsOperationKeyword(name) && op.kind != OperationKind::Delete
                              && op.kind != OperationKind::Other;
        if (opensNested) {
            LayerOperation inner;
            ParseOperation(in, inner, part, value, name);
            // Added after its body has been read, so the nested operations stand in script order,
            // each already complete.
            op.nested.push_back(std::move(inner));
            continue;
        }
        // A word is special only for its own kind of operation. MOVE inside a CREATE, or NAME
        // inside an UPDATE, goes to the parameters at the end of the chain.
        if (op.kind == OperationKind::Create && name == "NAME") {
            op.name = value;
        } else if (op.kind == OperationKind::Create && name == "INSERT") {
            // Every value other than "Bottom" puts the layer at the top.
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
            // Names are not checked here. The parameters keep script order, repeated ones
            // included, and CPart hands them to the layer in that order, so the last value is set
            // last.
            op.params.push_back(ScriptParam{name, value});
        }
        CheckEnded(line, name);
        CheckNotClosing(line, name);
    }
}
