#include "Script/ModifiersFactory.h"

#include "Foundation/Log.h"

namespace {

CModifiersFactory* g_testFactory = nullptr;  // constant-initialised: safe before any constructor

} // namespace

CModifiersFactory::CModifiersFactory()
    : registry("ModifiersFactoryStats.txt", "modifiers")
{
}

CModifiersFactory::~CModifiersFactory()
{
    registry.WriteStats();
}

CModifiersFactory& CModifiersFactory::Current()
{
    // Built on first use, so the kinds' static registrations may run before
    // this file's; it holds its registry, so the statistics at exit still
    // find every creator.
    static CModifiersFactory factory;
    return g_testFactory ? *g_testFactory : factory;
}

CModifier* CModifiersFactory::CreateModifier(const std::string& type, CRenderDevice* device, CMDLScene* model,
                                             const LayerOperations*)
{
    TCreatorRegistry<CModifierCreator>& registry = Current().registry;
    CModifierCreator* creator = registry.Find(type);
    if (!creator)
        Error("Could not find MDLModifier [%s].\r\n Available are : \r\n%s", type.c_str(),
              registry.ListAvailable().c_str());
    return creator->Create(device, model);
}

std::vector<std::string> CModifiersFactory::RegisteredTypes()
{
    return Current().registry.Types();
}

void CModifiersFactory::EnableStats()
{
    Current().registry.EnableStats();
}

void CModifiersFactory::Register(const std::string& type, std::unique_ptr<CModifierCreator> creator)
{
    Current().registry.Register(type, std::move(creator));
}

void CModifiersFactory::UseForTest(CModifiersFactory* factory)
{
    g_testFactory = factory;
}
