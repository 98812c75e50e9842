#include "Script/Demo.h"

#include "Script/ScriptParser.h"

CDemo::CDemo(CRenderDevice* device)
    : device(device)
{
}

CDemo::~CDemo() = default;

void CDemo::LoadScript(const std::string& file)
{
    {
        CScriptParser parser(this);
        parser.Load(file.c_str());
    }
    if (logScript)
        WriteScriptLog();
}
