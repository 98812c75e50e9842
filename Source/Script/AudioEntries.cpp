#include "Script/AudioEntries.h"

#include <atomic>

namespace {

// Read by the next-load jingle's thread too.
std::atomic<const AudioEntries*> g_entries{nullptr};

} // namespace

void SetAudioEntries(const AudioEntries* entries)
{
    g_entries = entries;
}

const AudioEntries* GetAudioEntries()
{
    return g_entries;
}
