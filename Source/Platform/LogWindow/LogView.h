#pragma once
// The log window's screen side: a read-only text on an X connection of its
// own, so that a thread of its own can run it beside the main window's.
// It shows the last lines of its text that fit, drawn with a core X font.
// Create, Move, GetMessage and Destroy belong to the thread that runs the
// window; SetText, GetText and PostClose may come from any thread.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

struct LogViewMessage {
    enum Kind : std::uint8_t { Key, Close, Other };
    Kind          kind = Other;
    std::uint32_t key = 0;              // Key: the X key symbol
};

constexpr std::uint32_t LOGVIEW_KEY_ESCAPE = 0xFF1B;
constexpr std::uint32_t LOGVIEW_KEY_F7     = 0xFFC4;

class CLogView {
public:
                CLogView();
                ~CLogView();

    // False without an X server or when the window cannot be made.
    bool        Create(const char* className, const char* title, int x, int y, int width, int height);
    void        Move(int x, int y);
    // Waits for the next message, painting on the way; false without a
    // window. A broken connection ends the program, as Xlib's default does
    // for the main window's.
    bool        GetMessage(LogViewMessage* message);
    void        Destroy();

    void        SetText(std::string newText);   // shown scrolled to its newest line
    std::string GetText() const;
    void        PostClose();                    // a Close message for GetMessage

private:
    struct XState;
    bool        TakeWake(LogViewMessage* message);
    void        Paint();

    std::unique_ptr<XState> x;          // null unless Create succeeded
    mutable std::mutex lock;            // guards the fields below
    std::string text;
    bool        textChanged = false;
    bool        closePosted = false;
    int         wakeRead = -1;          // a byte in this pipe wakes GetMessage
    int         wakeWrite = -1;
};

// The last count lines of text; lines end in "\r\n" or "\n", and a last line
// without an end counts too.
std::vector<std::string_view> LastLines(std::string_view text, size_t count);
