/*
 * Writes the script as held in memory to an HTML file. WriteScriptLog goes through the parts and
 * hands each time block to WriteTimeBlockLog, which hands each operation to WriteOperationLog;
 * that one calls itself for nested operations. Every piece of text goes through WriteLogLine, so
 * line ends and flushing are settled in one place.
 */
#include "Script/ScriptLog.h"

#include "Script/Demo.h"

#include <fstream>
#include <sstream>
#include <string>

namespace {

// The listing is opened in browsers on the target, so its lines end in CR LF
// whatever this platform's text mode does.
void WriteLogLine(std::ostream& out, const std::string& line)
{
    out << line << "\r\n";
    // Flushed line by line, so what was written so far is handed on even if the program stops
    // halfway.
    out.flush();
}

std::string TimeText(f32 time)
{
    std::ostringstream text;
    // This form keeps six significant digits: 123.4567 is shown as 123.457.
    text << time;           // the stream's default form: 72, -1, 31.9
    return text.str();
}

} // namespace

void WriteOperationLog(std::ostream& out, const LayerOperation& operation)
{
    // The target is what followed the keyword in the script, not the NAME of the layer. END and
    // PARTEND carry only a kind, so they appear with an empty name and two counts of 0.
    WriteLogLine(out, "Layer name : " + operation.target + "<BR>");
    WriteLogLine(out, "Parameters count : " + std::to_string(operation.params.size()) + "<BR>");
    WriteLogLine(out, "<BLOCKQUOTE>");
    WriteLogLine(out, "<TABLE>");
    for (const ScriptParam& param : operation.params) {
        WriteLogLine(out, "<TR>");
        WriteLogLine(out, "<TD WIDTH=150>");
        WriteLogLine(out, param.name + "</TD>");
        WriteLogLine(out, "<TD>");
        WriteLogLine(out, param.value + "</TD>");
        WriteLogLine(out, "</TR>");
    }
    WriteLogLine(out, "</TABLE>");
    WriteLogLine(out, "</BLOCKQUOTE>");
    WriteLogLine(out, "Nested blocks : " + std::to_string(operation.nested.size()) + "<BR>");
    WriteLogLine(out, "<BLOCKQUOTE>");
    WriteLogLine(out, "<UL>");
    // The recursion goes as deep as the operations do; the parser allows 64 levels.
    for (const LayerOperation& nested : operation.nested) {
        WriteLogLine(out, "<LI>");
        WriteOperationLog(out, nested);
        WriteLogLine(out, "</LI>");
    }
    WriteLogLine(out, "</UL>");
    WriteLogLine(out, "</BLOCKQUOTE>");
    WriteLogLine(out, "<BR>");
}

void WriteTimeBlockLog(std::ostream& out, const TimeBlock& block)
{
    WriteLogLine(out, "<LI>");
    WriteLogLine(out, "Time : " + TimeText(block.time) + "<BR>");
    WriteLogLine(out, "Layer operation count : " + std::to_string(block.operations.size()));
    WriteLogLine(out, "<BLOCKQUOTE>");
    WriteLogLine(out, "<UL>");
    for (const LayerOperation& operation : block.operations) {
        WriteLogLine(out, "<LI>");
        WriteOperationLog(out, operation);
        WriteLogLine(out, "</LI>");
    }
    WriteLogLine(out, "</UL>");
    WriteLogLine(out, "</BLOCKQUOTE>");
    WriteLogLine(out, "</LI>");
}

void CDemo::WriteScriptLog()
{
    // Binary mode keeps the CR LF of WriteLogLine as it is; a text mode that translates line ends
    // would add a second CR. An earlier listing is replaced.
    std::ofstream out("ScriptLog.html", std::ios::out | std::ios::trunc | std::ios::binary);
    // The listing is only an aid, so the program carries on without it when the file cannot be
    // opened.
    if (!out.is_open())
        return;

    WriteLogLine(out, "<HTML><HEAD><TITLE>Script stored in memory</TITLE><HEAD>");
    WriteLogLine(out, "<BR><BR>Part blocks : <I>" + std::to_string(parts.size()) + " </I><BR>");
    WriteLogLine(out, "<UL>");
    for (size_t i = 0; i < parts.size(); ++i) {
        // In order of time, not of the script, since the parser sorts the blocks of each part.
        const std::vector<TimeBlock>& blocks = parts[i]->GetTimeBlocks();
        WriteLogLine(out, "<B>Part " + std::to_string(i) + " : </B>");
        WriteLogLine(out, "Time blocks : <I>" + std::to_string(blocks.size()) + " </I><BR>");
        WriteLogLine(out, "<UL>");
        for (const TimeBlock& block : blocks)
            WriteTimeBlockLog(out, block);
        WriteLogLine(out, "</UL>");
    }
    WriteLogLine(out, "</UL>");
}
