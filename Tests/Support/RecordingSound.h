#pragma once
// An audio binding that plays nothing and writes every call of the entries
// the effects use as one line of text, answering with fixed handles.
#include "Foundation/Sound.h"

#include <string>
#include <vector>

class CRecordingSound : public CSound {
public:
                CRecordingSound();       // the entries record into this object from now on
                ~CRecordingSound() override;

    std::vector<std::string> calls;
    void        ClearCalls() { calls.clear(); }
    size_t      Count(const std::string& prefix) const;   // calls starting with prefix

    u32         sampleHandle = 13;       // 0 makes the library refuse
    u32         channelHandle = 14;
    u32         musicHandle = 12;
    BASS_SAMPLE sampleInfo{};            // what BASS_SampleGetInfo hands out; SetInfo stores here
    std::vector<u8> lastSampleData;      // the bytes BASS_SampleLoad was given
};
