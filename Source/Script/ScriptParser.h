#pragma once
// Reads "Script.txt" and everything it includes into the demo's parts: a text
// pass (comments, INCLUDE, DEFINE; ScriptPreprocess.cpp) over the raw files,
// then a line parser (ScriptParser.cpp) that builds the parts, time blocks and
// operations. Lives for one Load.
//
// The line parser reads every script the way the shipped shows are read, and
// logs a warning naming the file and line of what looks like a mistake: a
// block left open at the end of its file, a '}' that closes nothing, a missing
// ';', a line that is neither a keyword nor a parameter, an unterminated quote.
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"
#include "Script/ScriptRecords.h"
#include "Script/ScriptText.h"

#include <istream>
#include <map>
#include <string>
#include <vector>

class CDemo;
class CPart;

class CScriptParser : public CTimedObject {
public:
    explicit        CScriptParser(CDemo* demo);
                    ~CScriptParser() override;

    bool            Load(const char* file);                         // always true
    bool            Preprocess(const char* file, ScriptText& text); // always true
    bool            ReadScriptFile(const char* file, ScriptText& text);
    void            ApplyDefines(ScriptText& text);
    bool            EvaluateDefine(std::string& value);
    bool            ReadLine(std::string& line, std::istream& in);  // false at the end of the text

    void            ParseScript(std::istream& in);
    void            ParsePart(std::istream& in, CPart* part);
    void            ParseTimeBlock(std::istream& in, f32 time, CPart* part);
    void            ParseOperation(std::istream& in, LayerOperation& op, CPart* part,
                                   std::string target, std::string keyword);

    const std::map<std::string, f32>& GetDefines() const { return defines; }

private:
    // A PART, TIME or operation block being read, for the warning when its
    // file ends before it is closed.
    struct OpenBlock {
        ScriptOrigin    origin;          // of its opening line
        std::string     opener;          // "PART", "TIME 10", "CREATE GFXLayer", ...
        bool            reported = false;
    };
    class CBlockScope;

    void            ExpandIncludes(ScriptText& text);
    u32             FileIndex(const std::string& file);

    bool            NextLine(std::string& line, std::istream& in);  // ReadLine for the parse loops
    void            Warn(const char* format, ...);                  // about the line last read
    void            WarnOpenBlocks(const u32* file);                // those of file; every one for null
    void            CheckRejected(const std::string& keyword);      // a word alone on its line
    void            CheckEnded(const std::string& line, const std::string& keyword);
    void            CheckNotClosing(const std::string& line, const std::string& keyword);
    const std::string& FileNameOf(u32 file) const;

    CDemo*          demo = nullptr;       // receives the parts; not owned
    std::string     fileName;
    std::map<std::string, f32> defines;   // one table for every file of the load
    std::vector<std::string> includeStack;   // files being preprocessed, outermost first
    u32             nesting = 0;          // depth of the operation being parsed

    std::vector<std::string> fileNames;   // every file read by the load; origins index it
    const ScriptText* source = nullptr;   // the text being parsed; null for another stream
    ScriptOrigin    current;              // where the line last read came from
    std::vector<u32> endedFiles;          // files whose text ended on the line last read
    std::vector<OpenBlock> openBlocks;    // innermost last
    bool            lineCut = false;      // the line last read was longer than a line may be
    bool            quoteOpen = false;    // the line last read has an unterminated quote
};
