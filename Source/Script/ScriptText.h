#pragma once
// The text level of the script language: the preprocessed text with where each
// of its bytes came from, and the rules that cut a line into keyword and value,
// which the preprocessor and the line parser share.
#include "Foundation/Types.h"

#include <string>
#include <vector>

// Where a byte of a script text came from: a file of the load and its line.
struct ScriptOrigin {
    u32             file = 0;     // index into the load's file names
    u32             line = 0;     // from 1
};

// One file's text: its bytes without comments and one NUL; after INCLUDE
// expansion the included files' texts, each with its own NUL, stand inside it.
// Every byte keeps its origin through the rewriting, so that the parser can
// name the file and line of what it reads.
class ScriptText {
public:
    const char*     data() const { return bytes.data(); }
    size_t          size() const { return bytes.size(); }
    char            operator[](size_t at) const { return bytes[at]; }
    std::vector<char>::const_iterator begin() const { return bytes.begin(); }
    std::vector<char>::const_iterator end() const { return bytes.end(); }
    ScriptOrigin    OriginAt(size_t at) const;   // past the end: the last byte's; {} when empty

    void            Reserve(size_t more);
    void            Append(char c, ScriptOrigin origin);
    void            Insert(size_t at, const ScriptText& text);
    // The new bytes come from where the replaced ones began.
    void            Replace(size_t at, size_t length, const std::string& with);
    void            Blank(size_t at, size_t length);   // spaces; the origins stay

private:
    std::vector<char>         bytes;
    std::vector<ScriptOrigin> origins;   // one per byte
};

constexpr u32 SCRIPT_LINE_SIZE = 1024;    // a line holds at most 1023 characters

std::string GetLine(const char* p);       // up to the first CR or NUL
void        RemoveSpaces(std::string& s); // spaces only; tabs stay
// True when the keyword was ended by a separator.
bool        SplitLine(std::string line, std::string& keyword, std::string& value);
