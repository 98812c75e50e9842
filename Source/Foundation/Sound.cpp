/*
 * Loads the audio library from memory at the first default construction, then fills the object's
 * function table by name. The loaded module is shared by the process while each CSound has its own
 * pointers, so later objects skip the load and only resolve. The EmptyTable constructor does
 * neither.
 */
#include "Foundation/Sound.h"

#include "Foundation/File.h"
#include "Foundation/Log.h"
#include "Foundation/MemoryDll.h"

namespace {

const char* const SOUND_LIBRARY = "bass.dll";

CMemoryDll  g_soundLibrary;              // unloads the library at exit
void*       g_soundModule = nullptr;     // null until the first CSound has loaded it

// Entry is deduced from the field, so the untyped address is cast to exactly that field's
// function-pointer type.
template <class Entry> void Resolve(Entry& field, const char* name)
{
    void* address = g_soundLibrary.GetProc(name);
    if (!address)
        Error("Can't find %s in %s", name, SOUND_LIBRARY);
    field = reinterpret_cast<Entry>(address);
}

}  // namespace

CSound::CSound(EmptyTable)
{
}

CSound::CSound()
{
    if (!g_soundModule) {
        CFile file;
        if (!file.Open(SOUND_LIBRARY))
            Error("Can't load %s", SOUND_LIBRARY);
        g_soundModule = g_soundLibrary.Load(file.GetData(), file.GetSize(), 0);
        if (!g_soundModule)
            Error("Can't load %s", SOUND_LIBRARY);
    }
    // Every CSound gets the full table, also when the library was loaded before.
#define RESOLVE(entry) Resolve(entry, #entry)
    // The macro uses the field's name as the text to look up, so a field must be spelled exactly
    // like the library's export. A new entry needs both a field and a line here, or its pointer
    // stays null.
    RESOLVE(BASS_Init);
    RESOLVE(BASS_Start);
    RESOLVE(BASS_Stop);
    RESOLVE(BASS_Free);
    RESOLVE(BASS_StreamCreateFile);
    RESOLVE(BASS_StreamPlay);
    RESOLVE(BASS_StreamFree);
    RESOLVE(BASS_StreamGetLength);
    RESOLVE(BASS_MusicLoad);
    RESOLVE(BASS_MusicPlay);
    RESOLVE(BASS_MusicFree);
    RESOLVE(BASS_ChannelIsActive);
    RESOLVE(BASS_ChannelStop);
    RESOLVE(BASS_ChannelSetPosition);
    RESOLVE(BASS_ChannelGetPosition);
    RESOLVE(BASS_ChannelSetAttributes);
    RESOLVE(BASS_ChannelGetAttributes);
    RESOLVE(BASS_ChannelSetSync);
    RESOLVE(BASS_ChannelRemoveSync);
    RESOLVE(BASS_Set3DFactors);
    RESOLVE(BASS_Set3DPosition);
    RESOLVE(BASS_ChannelSet3DPosition);
    RESOLVE(BASS_ChannelSet3DAttributes);
    RESOLVE(BASS_SampleLoad);
    RESOLVE(BASS_SamplePlay);
    RESOLVE(BASS_SamplePlay3D);
    RESOLVE(BASS_SampleFree);
    RESOLVE(BASS_SampleGetInfo);
    RESOLVE(BASS_SampleSetInfo);
    RESOLVE(BASS_Apply3D);
    RESOLVE(BASS_ErrorGetCode);
#undef RESOLVE
}

CSound::~CSound() = default;
