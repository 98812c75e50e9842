/*
 * Formats diagnostics into a fixed-size buffer and passes them on to a log file and a sink, each
 * used only if set. Log writes a time-stamped line and calls the sink; Error writes a banner to
 * the file, tells the debugger, bypasses the sink and throws. Both use one stream built on first
 * use. Error also leaves its text and a pending flag in globals, which the query functions read.
 */
#include "Foundation/Log.h"

#include "Foundation/TimeBase.h"
#include "Platform/Kernel/Kernel.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

namespace {

// Writes as a text-mode stream does on the target: every '\n' becomes CR LF.
class CLogStream {
public:
    void Open(const char* path)
    {
        if (file.is_open()) {
            // A second open keeps the first file, but the failed state makes writes do nothing
            // until Close clears it.
            file.setstate(std::ios::failbit);
            return;
        }
        // Binary, because WriteLine adds the carriage returns itself.
        file.open(path, std::ios::out | std::ios::trunc | std::ios::binary);
    }
    void Close()
    {
        if (file.is_open())
            file.close();
        file.clear();
    }
    bool IsOpen() const { return file.is_open(); }

    void WriteLine(const std::string& line)
    {
        std::string out;
        out.reserve(line.size() + 8);
        for (char c : line) {
            if (c == '\n')
                out += '\r';
            out += c;
        }
        out += "\r\n";
        file.write(out.data(), std::streamsize(out.size()));
        // Flushed line by line, so the last message is out of the process before a crash that
        // follows it.
        file.flush();
    }

private:
    std::ofstream file;
};

CLogStream& LogStream()
{
    // Built on first use and never torn down: static initialisation and the
    // statistics written at exit log too.
    static CLogStream* stream = new CLogStream;
    return *stream;
}

LogSink g_sink = nullptr;
char    g_errorText[LOG_TEXT_SIZE] = {};
u8      g_errorPending = 0;

std::string TimeStamp()
{
    std::ostringstream text;
    text << f32(GetTime());     // the stream's default: 6 significant digits
    return text.str();
}

} // namespace

void OpenLogFile(const char* path)
{
    LogStream().Open(path);
}

void CloseLogFileForTest()
{
    LogStream().Close();
}

void SetLogCallback(LogSink sink)
{
    g_sink = sink;
}

void Log(const char* format, ...)
{
    char text[LOG_TEXT_SIZE] = {};
    va_list args;
    va_start(args, format);
    // Longer text is cut to fit and still ends in a 0.
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);

    if (LogStream().IsOpen())
        LogStream().WriteLine(TimeStamp() + "\t: " + text);
    if (g_sink)
        g_sink(text);
}

void Error(const char* format, ...)
{
    // Formatted aside first: the arguments may point into the error text itself.
    char text[LOG_TEXT_SIZE] = {};
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    // The exception points at this buffer, so a later Error changes the text an earlier
    // CUserException shows.
    std::memcpy(g_errorText, text, sizeof(g_errorText));

    OutputDebugStringA(g_errorText);
    g_errorPending = 1;
    if (LogStream().IsOpen()) {
        LogStream().WriteLine("------------ Exception -------------");
        LogStream().WriteLine("");
        LogStream().WriteLine(g_errorText);
        LogStream().WriteLine("------------------------------------");
    }
    throw CUserException{g_errorText};
}

u8 IsErrorPending()
{
    return g_errorPending;
}

const char* GetErrorText()
{
    return g_errorText;
}

void ClearErrorForTest()
{
    g_errorPending = 0;
    g_errorText[0] = 0;
}
