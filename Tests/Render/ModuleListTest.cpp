/*
 * Checks how a module list gathers render modules and makes devices from them: the built-in list
 * registers one module on Detect and answers requests by index, while the library list takes a
 * module's description from a registered test library. Both report through a plain text callback,
 * whose lines gather in one shared vector that the tests count. The fixture empties that vector
 * first and unhooks the callback and the libraries afterwards, so no test sees another's state.
 */
#include "Foundation/Log.h"
#include "Render/ModuleList.h"
#include "Render/RenderDevice.h"
#include "Support/D3DTestDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace {

std::vector<std::string> lines;
void Collect(const char* text) { lines.emplace_back(text); }

class ModuleListTest : public ::testing::Test {
protected:
    ModuleListTest() { lines.clear(); }
    ~ModuleListTest() override
    {
        SetLogCallback(nullptr);
        UnregisterModulesForTest();
    }
};

TEST_F(ModuleListTest, DetectRegistersTheBuiltInModule)
{
    CInternalModuleList list;
    EXPECT_EQ(list.GetModuleCount(), 0u);
    EXPECT_EQ(list.Detect("nowhere"), 1);
    ASSERT_EQ(list.GetModuleCount(), 1u);
    EXPECT_EQ(list.GetModule(0)->name, "Internal Module");
    EXPECT_STREQ(list.GetModule(0)->description, "Direct 3D v7.0 Module for Kelda! Library");
    EXPECT_EQ(list.GetModule(1), nullptr);
}

TEST_F(ModuleListTest, EveryRequestMakesANewDirect3DDevice)
{
    RecordingBackend().Reset();
    CInternalModuleList list;
    EXPECT_EQ(list.CreateDevice(0, Collect), nullptr);   // nothing registered yet
    list.Detect(".\\drv");
    std::unique_ptr<CRenderDevice> first(list.CreateDevice(0, Collect));
    std::unique_ptr<CRenderDevice> second(list.CreateDevice(0, Collect));
    ASSERT_NE(first, nullptr);
    EXPECT_NE(first, second);
    EXPECT_NE(dynamic_cast<CDirect3D7Device*>(second.get()), nullptr);
    // Two requests, two lines: the request before Detect found nothing and logged no such line,
    // and this count is taken before index 1 is tried.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "Found Module [Internal module](Direct 3D v7.0 Module for Kelda! Library)"), 2);
    EXPECT_EQ(list.CreateDevice(1, Collect), nullptr);
}

// A module library as the system loader would offer it.
const char* Describe(char* buffer)
{
    std::strcpy(buffer, "Test renderer");
    return buffer;
}

class CAcceptAll : public CDllModuleList {
public:
    u8 Accept(ModuleDesc*) override { return 1; }
};

TEST_F(ModuleListTest, ALibraryOffersItsDescriptionByOrdinalTwo)
{
    const ModuleExport exports[] = {{"Describe", 2, reinterpret_cast<FARPROC>(&Describe)},
                                    {"Create", 1, reinterpret_cast<FARPROC>(&Collect)}};
    RegisterModule("render.dll", exports, 2);
    // Starting at the second entry leaves plain.dll with ordinal 1 alone, so it has no description
    // to offer and is turned down like a library that was never registered.
    RegisterModule("plain.dll", exports + 1, 1);
    SetLogCallback(Collect);
    CAcceptAll list;
    EXPECT_EQ(list.AddModuleFromDll("render.dll"), 1);
    EXPECT_EQ(list.AddModuleFromDll("plain.dll"), 0);
    EXPECT_EQ(list.AddModuleFromDll("missing.dll"), 0);
    ASSERT_EQ(list.GetModuleCount(), 1u);
    EXPECT_EQ(list.GetModule(0)->name, "render.dll");
    EXPECT_STREQ(list.GetModule(0)->description, "Test renderer");
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Found Module [render.dll](Test renderer)"), 1);
}

} // namespace
