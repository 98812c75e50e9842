#pragma once
// A stand-in for the audio library's entries that writes every call as one
// line of text, from any thread, and answers with fixed handles.
#include "Foundation/Sound.h"

#include <mutex>
#include <string>
#include <vector>

class CRecordingAudio {
public:
                CRecordingAudio();       // the entries record into this object from now on
                ~CRecordingAudio();

    CSound*     Table() { return &entries; }
    std::vector<std::string> Calls();
    void        ClearCalls();
    void        Record(const std::string& call);

    u32         initAccepts = 0x8;       // BASS_Init succeeds for these flags only (0 for flags 0 too)
    bool        initAcceptsNoFlags = true;
    u32         streamHandle = 11;       // 0 makes the library refuse
    u32         musicHandle = 12;
    u32         sampleHandle = 13;
    u32         channelHandle = 14;
    BASS_SAMPLE sampleInfo{};            // what BASS_SampleGetInfo hands out; SetInfo stores here
    std::vector<u8> sampleData;          // the bytes the last BASS_SampleLoad was given

private:
    CSound      entries{CSound::EmptyTable{}};
    std::mutex  lock;
    std::vector<std::string> calls;
};
