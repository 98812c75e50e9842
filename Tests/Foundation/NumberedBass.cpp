// A stand-in "bass.dll" for the binding's tests: every entry returns its place
// in the table, so a test can tell which export landed in which field. Built
// once whole and once with BASS_Apply3D left out.
#define NUMBERED(name, number) extern "C" __attribute__((visibility("default"))) int name() { return number; }

NUMBERED(BASS_Init, 1)
NUMBERED(BASS_Start, 2)
NUMBERED(BASS_Stop, 3)
NUMBERED(BASS_Free, 4)
NUMBERED(BASS_StreamCreateFile, 5)
NUMBERED(BASS_StreamPlay, 6)
NUMBERED(BASS_StreamFree, 7)
NUMBERED(BASS_StreamGetLength, 8)
NUMBERED(BASS_MusicLoad, 9)
NUMBERED(BASS_MusicPlay, 10)
NUMBERED(BASS_MusicFree, 11)
NUMBERED(BASS_ChannelIsActive, 12)
NUMBERED(BASS_ChannelStop, 13)
NUMBERED(BASS_ChannelSetPosition, 14)
NUMBERED(BASS_ChannelGetPosition, 15)
NUMBERED(BASS_ChannelSetAttributes, 16)
NUMBERED(BASS_ChannelGetAttributes, 17)
NUMBERED(BASS_ChannelSetSync, 18)
NUMBERED(BASS_ChannelRemoveSync, 19)
NUMBERED(BASS_Set3DFactors, 20)
NUMBERED(BASS_Set3DPosition, 21)
NUMBERED(BASS_ChannelSet3DPosition, 22)
NUMBERED(BASS_ChannelSet3DAttributes, 23)
NUMBERED(BASS_SampleLoad, 24)
NUMBERED(BASS_SamplePlay, 25)
NUMBERED(BASS_SamplePlay3D, 26)
NUMBERED(BASS_SampleFree, 27)
NUMBERED(BASS_SampleGetInfo, 28)
NUMBERED(BASS_SampleSetInfo, 29)
#ifndef LEAVE_OUT_APPLY3D
NUMBERED(BASS_Apply3D, 30)
#endif
NUMBERED(BASS_ErrorGetCode, 31)
