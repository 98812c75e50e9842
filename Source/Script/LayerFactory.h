#pragma once
// The registry from a script type name ("GFXLayer", "TextLayer", ...) to the
// creator of that layer kind: the only way layers are made. Each kind
// registers itself from its own source during static initialisation:
//     static TLayerRegistration<CGFXLayer> registration("GFXLayer");
// At exit the factory writes "LayerFactoryStats.txt" when EnableStats ran.
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"
#include "Script/CreatorRegistry.h"
#include "Script/Layer.h"

#include <memory>
#include <string>
#include <vector>

class CRenderDevice;

class CLayerCreator : public CTimedObject {
public:
    virtual CLayer* Create(CRenderDevice* device, const LayerOperations* childOperations) = 0;

    u32             useCount = 0;
};

template <class Layer>
class TLayerCreator : public CLayerCreator {
public:
    CLayer*         Create(CRenderDevice* device, const LayerOperations* childOperations) override
    {
        return new Layer(device, childOperations);
    }
};

class CLayerFactory {
public:
                    CLayerFactory();
                    ~CLayerFactory();            // writes the statistics file when switched on

                    CLayerFactory(const CLayerFactory&) = delete;
    CLayerFactory&  operator=(const CLayerFactory&) = delete;

    // The layer exactly as constructed: not named, initialised or linked. An
    // unknown type raises Error listing the registered ones.
    static CLayer*  CreateLayer(const std::string& type, CRenderDevice* device,
                                const LayerOperations* childOperations);
    // The registered type names in byte order.
    static std::vector<std::string> RegisteredTypes();
    static void     EnableStats();
    static void     Register(const std::string& type, std::unique_ptr<CLayerCreator> creator);

    // Tests put a factory of their own in place of the process's one; null
    // puts the process's one back.
    static void     UseForTest(CLayerFactory* factory);

private:
    static CLayerFactory& Current();

    TCreatorRegistry<CLayerCreator> registry;
};

template <class Layer>
struct TLayerRegistration {
    explicit TLayerRegistration(const char* type)
    {
        CLayerFactory::Register(type, std::make_unique<TLayerCreator<Layer>>());
    }
};
