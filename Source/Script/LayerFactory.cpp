#include "Script/LayerFactory.h"

#include "Foundation/Log.h"

namespace {

CLayerFactory* g_testFactory = nullptr;      // constant-initialised: safe before any constructor

} // namespace

CLayerFactory::CLayerFactory()
    : registry("LayerFactoryStats.txt", "layers")
{
}

CLayerFactory::~CLayerFactory()
{
    registry.WriteStats();
}

CLayerFactory& CLayerFactory::Current()
{
    // Built on first use, so the kinds' static registrations may run before
    // this file's; it holds its registry, so the statistics at exit still
    // find every creator.
    static CLayerFactory factory;
    return g_testFactory ? *g_testFactory : factory;
}

CLayer* CLayerFactory::CreateLayer(const std::string& type, CRenderDevice* device,
                                   const LayerOperations* childOperations)
{
    TCreatorRegistry<CLayerCreator>& registry = Current().registry;
    CLayerCreator* creator = registry.Find(type);
    if (!creator)
        Error("Could not find LayerEffect [%s].\r\n Available are : \r\n%s", type.c_str(),
              registry.ListAvailable().c_str());
    return creator->Create(device, childOperations);
}

std::vector<std::string> CLayerFactory::RegisteredTypes()
{
    return Current().registry.Types();
}

void CLayerFactory::EnableStats()
{
    Current().registry.EnableStats();
}

void CLayerFactory::Register(const std::string& type, std::unique_ptr<CLayerCreator> creator)
{
    Current().registry.Register(type, std::move(creator));
}

void CLayerFactory::UseForTest(CLayerFactory* factory)
{
    g_testFactory = factory;
}
