#pragma once
// The registry from a script type name ("Fog", "Glow2", ...) to the creator of
// that MDL modifier kind: the only way modifiers are made. Each kind registers
// itself from its own source during static initialisation:
//     static TModifierRegistration<CFog> registration("Fog");
// At exit the factory writes "ModifiersFactoryStats.txt" when EnableStats ran.
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"
#include "Script/CreatorRegistry.h"
#include "Script/Layer.h"
#include "Script/Modifier.h"

#include <memory>
#include <string>
#include <vector>

class CRenderDevice;
class CMDLScene;

// Takes what the modifier base takes: a modifier holds no nested operations.
class CModifierCreator : public CTimedObject {
public:
    virtual CModifier* Create(CRenderDevice* device, CMDLScene* model) = 0;

    u32             useCount = 0;
};

template <class Modifier>
class TModifierCreator : public CModifierCreator {
public:
    CModifier*      Create(CRenderDevice* device, CMDLScene* model) override
    {
        return new Modifier(device, model);
    }
};

class CModifiersFactory {
public:
                    CModifiersFactory();
                    ~CModifiersFactory();        // writes the statistics file when switched on

                    CModifiersFactory(const CModifiersFactory&) = delete;
    CModifiersFactory& operator=(const CModifiersFactory&) = delete;

    // The modifier exactly as constructed: not named, initialised or linked.
    // An unknown type raises Error listing the registered ones. Operations
    // nested deeper than a modifier's own CREATE are not processed, so the
    // child operations reach no modifier.
    static CModifier* CreateModifier(const std::string& type, CRenderDevice* device, CMDLScene* model,
                                     const LayerOperations* childOperations);
    // The registered type names in byte order.
    static std::vector<std::string> RegisteredTypes();
    static void     EnableStats();
    static void     Register(const std::string& type, std::unique_ptr<CModifierCreator> creator);

    // Tests put a factory of their own in place of the process's one; null
    // puts the process's one back.
    static void     UseForTest(CModifiersFactory* factory);

private:
    static CModifiersFactory& Current();

    TCreatorRegistry<CModifierCreator> registry;
};

template <class Modifier>
struct TModifierRegistration {
    explicit TModifierRegistration(const char* type)
    {
        CModifiersFactory::Register(type, std::make_unique<TModifierCreator<Modifier>>());
    }
};
