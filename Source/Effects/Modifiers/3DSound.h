#pragma once
// "3DSound": a sound file played in space at one of the model's meshes, heard
// from the device's camera. The file is taken as module music, or as a
// sample when the audio library refuses it as music. It starts in the first
// frame the modifier draws (once: a RESTART does not play it again) and is
// placed after each drawing of the model at the mesh's position at 30 x its
// own local time. Outside its window it plays on where it was last placed.
//
// The listener faces from the camera's eye to its target, its top the
// camera's up direction with the roll. Its Init does not start its clock:
// the layer's start does.
#include "Foundation/SoundMusic.h"
#include "Foundation/SoundSample.h"
#include "Script/Modifier.h"

#include <string>
#include <vector>

class CMesh;

class C3DSound : public CModifier {
public:
                    C3DSound(CRenderDevice* device, CMDLScene* model);
                    ~C3DSound() override;

    void            Init() override;
    void            Release() override;          // stopped and freed
    const char*     GetTypeName() override { return "3DSound"; }
    void            AfterDraw() override;

    static constexpr u32 MUSIC_FLAGS = 0x81;     // ramping, 3D
    static constexpr u32 SAMPLE_FLAGS = 0x48;    // 3D, voice management
    static constexpr u32 LOOP_FLAG = 4;
    static constexpr f32 MIN_DISTANCE = 35.0f;   // full volume up to here
    static constexpr f32 MAX_DISTANCE = 1000.0f; // no further damping beyond

private:
    void            Start();
    void            PlaceListener();

    u8              Loop = 0;
    std::string     File;
    std::string     Object;
    CMesh*          mesh = nullptr;
    std::vector<u8> data;                        // the whole file; the library plays from it
    CSoundMusic     music;                       // after data: freed before it
    CSoundSample    sample;
    u32             channel = 0;                 // the music, or the sample's playback once started
    bool            isSample = false;
    bool            started = false;
};
