#pragma once
// The render modules the application can make its device from. Only the
// built-in Direct3D 7 module is ever registered; module libraries (a
// description by export ordinal 2, a device factory by ordinal 1) can be
// examined but nothing in the program asks for them.
#include "Foundation/Log.h"
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"
#include "Platform/Loader/Loader.h"

#include <string>
#include <vector>

class CRenderDevice;

constexpr u32 MODULE_DESCRIPTION_SIZE = 112;

struct ModuleDesc {
    char            description[MODULE_DESCRIPTION_SIZE] = {};   // NUL-terminated
    std::string     name;
};

// A module library's ordinal 2: given a buffer of 112 bytes, the address of its description.
using ModuleInfoEntry = const char* (*)(char* buffer);

class CModuleList : public CTimedObject {
public:
                    ~CModuleList() override;

    virtual u32     Enumerate() = 0;
    virtual u8      Accept(ModuleDesc* module) = 0;
    virtual u8      Load(const std::string& file) = 0;
    virtual u8      Unload() = 0;
    virtual FARPROC GetInfoEntry() = 0;
    virtual FARPROC GetCreateEntry() = 0;
    // Null for an index at or beyond the count.
    virtual CRenderDevice* CreateModuleDevice(u32 index, LogSink callback);

    u32             GetModuleCount() const { return u32(modules.size()); }
    ModuleDesc*     GetModule(i32 index);          // null outside the list
    CRenderDevice*  CreateDevice(u32 index, LogSink callback);

protected:
    HMODULE         module = nullptr;              // the library being examined
    std::string     directory;                     // searched by Enumerate; nothing sets it
    std::vector<ModuleDesc> modules;               // in registration order
};

class CDllModuleList : public CModuleList {
public:
    u32             Enumerate() override;
    u8              Load(const std::string& file) override;
    u8              Unload() override;
    FARPROC         GetInfoEntry() override;       // export ordinal 2
    FARPROC         GetCreateEntry() override;     // export ordinal 1

    u8              AddModuleFromDll(std::string file);   // 0: not a module library

private:
    std::string     PathOf(const std::string& file) const;
};

class CInternalModuleList : public CDllModuleList {
public:
                    CInternalModuleList();

    u8              Accept(ModuleDesc* module) override;
    u8              Detect(const char* directory);  // registers the built-in module; the directory is not read
};
