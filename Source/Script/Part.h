#pragma once
// One PART block of the script: what the parser reads into it (names, the
// SHOWDESC flag and the sorted time blocks), played by the demo part by part.
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"
#include "Script/ScriptRecords.h"

#include <string>
#include <vector>

class CRenderDevice;

class CPart : public CTimedObject {
public:
    explicit        CPart(CRenderDevice* device);
                    ~CPart() override;

                    CPart(const CPart&) = delete;
    CPart&          operator=(const CPart&) = delete;

    const std::string&            GetLoadingImageName() const { return loadingImageName; }
    const std::vector<TimeBlock>& GetTimeBlocks() const { return timeBlocks; }
    const std::string&            GetMusicStreamName() const { return musicStreamName; }
    const std::string&            GetModuleMusicName() const { return moduleMusicName; }
    const std::string&            GetNextLoadSampleName() const { return nextLoadSampleName; }
    u8                            GetShowDesc() const { return showDesc; }
    CRenderDevice*                GetDevice() const { return device; }

private:
    friend class CScriptParser;           // fills the fields below between construction and start

    std::string             loadingImageName;     // LOADINGIMG
    std::vector<TimeBlock>  timeBlocks;           // sorted by time once parsed
    std::string             musicStreamName;      // MUSICSTREAM
    std::string             moduleMusicName;      // MODSTREAM
    std::string             nextLoadSampleName;   // NEXTLOAD_SAMPLE
    u8                      showDesc = 0;         // SHOWDESC
    CRenderDevice*          device = nullptr;     // not owned
};
