#pragma once
// Reads "Script.txt" and everything it includes into the demo's parts: a text
// pass (comments, INCLUDE, DEFINE) over the raw files, then a line parser that
// builds the parts, time blocks and operations. Lives for one Load.
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"
#include "Script/ScriptRecords.h"

#include <istream>
#include <map>
#include <string>
#include <vector>

class CDemo;
class CPart;

// One file's text: its bytes without comments and one NUL; after INCLUDE
// expansion the included files' texts, each with its own NUL, stand inside it.
using ScriptText = std::vector<char>;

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
    void            ExpandIncludes(ScriptText& text);

    CDemo*          demo = nullptr;       // receives the parts; not owned
    std::string     fileName;
    std::map<std::string, f32> defines;   // one table for every file of the load
    std::vector<std::string> includeStack;   // files being preprocessed, outermost first
    u32             nesting = 0;          // depth of the operation being parsed
};

constexpr u32 SCRIPT_LINE_SIZE = 1024;    // a line holds at most 1023 characters

std::string GetLine(const char* p);       // up to the first CR or NUL
void        RemoveSpaces(std::string& s); // spaces only; tabs stay
bool        SplitLine(std::string line, std::string& keyword, std::string& value);
