/*
 * Plays the script's parts one after another. LoadScript fills the list through the parser, Start
 * begins the first part, and Step runs the current one until its Run returns false, then stops it
 * and starts its successor. LoadScript must come before Start, and Start before Step.
 */
#include "Script/Demo.h"

#include "Foundation/Log.h"
#include "Render/RenderDevice.h"
#include "Foundation/Sound.h"
#include "Script/ScriptParser.h"

CDemo::CDemo(CRenderDevice* device)
    : device(device),
      font(device ? device->GetFont("font1.png") : nullptr)
{
}

CDemo::~CDemo()
{
    if (const CSound* audio = device ? device->sound : nullptr)
        audio->BASS_Stop();
    // In script order: a part still fading its jingle ends that thread first.
    for (auto& part : parts)
        part.reset();
    parts.clear();
}

void CDemo::Start()
{
    if (parts.empty())
        Error("Nothing to be done... check for some missing PART block.");
    current = 0;
    parts[current]->Start();
    partNumber = 1;
}

bool CDemo::Step()
{
    // After the last part, or after END, nothing is run again.
    if (current >= parts.size() || parts[current]->GetEndFlag())
        return false;
    CPart* part = parts[current].get();
    if (part->Run())
        return true;
    part->Stop();
    // END leaves the index on the part that ended, so GetPartTime still reads that part's clock.
    if (part->GetEndFlag())
        return false;

    std::shared_ptr<CLoadingJingle> jingle = part->GetLoadingJingle();
    ++current;
    ++partNumber;
    if (current >= parts.size())
        return false;
    CPart* next = parts[current].get();
    // The jingle is handed over before Start, so the next part already holds it while starting.
    next->SetLoadingJingle(std::move(jingle));
    next->Start();
    return true;
}

double CDemo::GetPartTime()
{
    return current < parts.size() ? parts[current]->GetTime() : 0.0;
}

void CDemo::LoadScript(const std::string& file)
{
    {
        CScriptParser parser(this);
        parser.Load(file.c_str());
    }
    if (logScript)
        WriteScriptLog();
}
