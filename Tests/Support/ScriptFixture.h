/*
 * Lets a test write a script, run it through the preprocessor, the line reader or the whole
 * loader, and compare the result as text. SetUp puts the global file layer, pak list, resource
 * table and error state into a known condition, and TearDown undoes this so that no test sees
 * another's files. Load returns a demo that Dump turns into an indented listing; Preprocessed and
 * Lines stop at the earlier stages. CrLf converts literals to the line ends of real script files.
 */
#pragma once
// Script files in a fresh directory that is the only search path, and
// readable forms of what the parser made of them.
#include "Foundation/File.h"
#include "Foundation/Log.h"
#include "Platform/Resources/Resources.h"
#include "Script/Demo.h"
#include "Script/ScriptParser.h"
#include "Support/TempDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <sstream>
#include <string>
#include <vector>

// Works on process-wide state, so tests using it cannot run at the same time in one process.
class ScriptFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The reset comes first, because a later one could discard the search path added below.
        ResetFileLayerForTest();
        SetResourceTableForTest(&noResources);
        GetPakList().Clear();
        // The path is relative, so lookups follow the current directory of the process.
        AddSearchPath(".");
        ClearErrorForTest();
    }
    void TearDown() override
    {
        // Drops a callback the test may have installed before the objects it refers to are gone.
        SetLogCallback(nullptr);
        GetPakList().Clear();
        // The table is a member of this fixture, so the global pointer to it must be withdrawn
        // before the fixture is destroyed.
        SetResourceTableForTest(nullptr);
        ResetFileLayerForTest();
        ClearErrorForTest();
    }

    void Write(const std::string& name, const std::string& text) { dir.WriteFile(name, text); }

    // The preprocessed text of a file, every NUL included.
    std::string Preprocessed(const char* file = "Script.txt")
    {
        // The parser holds a pointer to the demo, so the demo is declared first and destroyed
        // last.
        CDemo demo(nullptr);
        CScriptParser parser(&demo);
        ScriptText text;
        parser.Preprocess(file, text);
        // Built with an explicit size; from the pointer alone the string would end at the first
        // NUL.
        return std::string(text.data(), text.size());
    }

    // The lines the parser would see, each without its CR and outer blanks;
    // blank lines left out.
    static std::vector<std::string> Lines(const std::string& text)
    {
        CDemo demo(nullptr);
        CScriptParser parser(&demo);
        std::istringstream in(text);
        std::vector<std::string> lines;
        std::string line;
        while (parser.ReadLine(line, in)) {
            // The CR goes first because it is not among the blanks trimmed below and would protect
            // those in front of it.
            if (!line.empty() && line.back() == '\r')
                line.pop_back();
            const size_t first = line.find_first_not_of(" \t");
            if (first == std::string::npos)
                continue;
            // For "  a b" followed by a blank and a tab, first is 2 and the last character kept is
            // at 4, so three characters remain: "a b".
            lines.push_back(line.substr(first, line.find_last_not_of(" \t") - first + 1));
        }
        return lines;
    }

    // Replaces any earlier Script.txt. The result of loading is not checked here; a test looks at
    // the returned demo, which it owns.
    std::unique_ptr<CDemo> Load(const std::string& script)
    {
        Write("Script.txt", script);
        auto demo = std::make_unique<CDemo>(nullptr);
        demo->LoadScript("Script.txt");
        return demo;
    }

    // Writes the operation, then its parameters two blanks deeper, then nested operations one
    // depth further in. Optional marks appear only when set, which keeps expected texts short.
    static void DumpOperation(std::ostringstream& out, const LayerOperation& op, int depth)
    {
        // Indexed by the numeric value of op.kind without a range check, so the names must stay in
        // the order of that enum.
        static const char* const kinds[] = {"CREATE", "UPDATE", "DELETE", "END", "PARTEND", "OTHER"};
        const std::string indent(size_t(depth) * 2, ' ');
        out << indent << kinds[u32(op.kind)] << " [" << op.target << "]";
        if (!op.name.empty())
            out << " name=" << op.name;
        if (op.insertBottom)
            out << " bottom";
        if (op.move != MoveTarget::None)
            out << (op.move == MoveTarget::Top ? " move=Top" : " move=Bottom");
        if (op.restart)
            out << " restart";
        out << "\n";
        for (const ScriptParam& param : op.params)
            out << indent << "  " << param.name << "=[" << param.value << "]\n";
        for (const LayerOperation& nested : op.nested)
            DumpOperation(out, nested, depth + 1);
    }

    // One line per part, block, operation and parameter.
    static std::string Dump(const CDemo& demo)
    {
        std::ostringstream out;
        // The line appears only when some switch is on, with the digits in the order fps, time,
        // log, stretch: showing the time alone gives "switches 0100".
        if (demo.GetShowFps() || demo.GetShowTime() || demo.GetLogScript() || demo.GetTimeStretch())
            out << "switches " << int(demo.GetShowFps()) << int(demo.GetShowTime())
                << int(demo.GetLogScript()) << int(demo.GetTimeStretch()) << "\n";
        for (const auto& part : demo.GetParts()) {
            out << "PART";
            if (!part->GetLoadingImageName().empty())
                out << " img=" << part->GetLoadingImageName();
            if (!part->GetMusicStreamName().empty())
                out << " music=" << part->GetMusicStreamName();
            if (!part->GetModuleMusicName().empty())
                out << " mod=" << part->GetModuleMusicName();
            if (!part->GetNextLoadSampleName().empty())
                out << " sample=" << part->GetNextLoadSampleName();
            if (part->GetShowDesc())
                out << " showdesc";
            out << "\n";
            for (const TimeBlock& block : part->GetTimeBlocks()) {
                out << " TIME " << block.time;
                if (!block.desc.empty())
                    out << " desc=[" << block.desc << "]";
                out << "\n";
                // Depth 1 indents operations by two blanks, one more than their TIME line.
                for (const LayerOperation& op : block.operations)
                    DumpOperation(out, op, 1);
            }
        }
        return out.str();
    }

    // An empty table, so that no built-in resource can stand in for a file the test did not write.
    ResourceTable noResources{nullptr, 0};
    CTempDir dir;
};

// Script text written with LF and sent as CR LF, as the shipped files are.
inline std::string CrLf(const std::string& text)
{
    // Expects bare LF: "a\nb" becomes "a\r\nb", but a CR already present would be doubled.
    std::string out;
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    return out;
}
