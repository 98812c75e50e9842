#pragma once
// The show as a whole: the parts of the script in script order, the part that
// is playing and the script's header switches. Stepped once per frame; when a
// part ends the next one starts within the same frame.
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"
#include "Script/Part.h"

#include <memory>
#include <string>
#include <vector>

class CRenderDevice;
class CFont;

class CDemo : public CTimedObject {
public:
    explicit        CDemo(CRenderDevice* device);
                    ~CDemo() override;

                    CDemo(const CDemo&) = delete;
    CDemo&          operator=(const CDemo&) = delete;

    // Parses the script into parts; writes "ScriptLog.html" when its header
    // sets LOGSCRIPT.
    void            LoadScript(const std::string& file);
    void            WriteScriptLog();

    void            Start();                     // the first part
    bool            Step();                      // one frame; false once the show is over
    double          GetPartTime();               // of the current part; 0 after the last
    u32             GetPartNumber() const { return partNumber; }   // from 1; one past the last at the end

    CRenderDevice*  GetDevice() const { return device; }
    const std::vector<std::unique_ptr<CPart>>& GetParts() const { return parts; }
    u8              GetShowFps() const { return showFps; }
    u8              GetShowTime() const { return showTime; }
    u8              GetLogScript() const { return logScript; }
    u8              GetTimeStretch() const { return timeStretch; }

private:
    friend class CScriptParser;           // appends the parts and sets the switches

    CRenderDevice*  device = nullptr;     // not owned
    std::vector<std::unique_ptr<CPart>> parts;   // script order
    size_t          current = 0;          // the playing part; parts.size() when none is left
    CFont*          font = nullptr;       // "font1.png"; not owned
    u32             partNumber = 0;
    u8              showFps = 0;          // the application draws the frame rate
    u8              showTime = 0;         // ... the part number and part time
    u8              logScript = 0;        // write "ScriptLog.html" after loading
    u8              timeStretch = 0;      // the function keys change the clock speed
};
