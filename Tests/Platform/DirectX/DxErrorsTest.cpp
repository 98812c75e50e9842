/*
 * Checks the tables of DirectDraw and Direct3D result codes for size, order and duplicates, and a
 * sample of codes for their numbers and names. The lists are made by expanding the table macros
 * with a local entry macro, so a code added to a table joins the order check by itself, but the
 * expected size has to be changed by hand.
 */
#include "Platform/DirectX/DxErrors.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace {

#define DX_LIST_ENTRY(name, value) HRESULT(value),
const std::vector<HRESULT> directDrawCodes = {DX_DIRECTDRAW_RESULTS(DX_LIST_ENTRY)};
const std::vector<HRESULT> direct3DCodes = {DX_DIRECT3D_RESULTS(DX_LIST_ENTRY)};
#undef DX_LIST_ENTRY

void ExpectAscendingAndDistinct(const std::vector<HRESULT>& codes)
{
    // Strictly rising neighbours prove both order and distinctness. The comparison is unsigned
    // because failure codes are negative as HRESULT: 0 comes before 0x80004001 only without the
    // sign.
    for (size_t i = 1; i < codes.size(); ++i)
        EXPECT_LT(std::uint32_t(codes[i - 1]), std::uint32_t(codes[i])) << "entry " << i;
}

} // namespace

TEST(DxErrors, BothTablesHoldEveryCodeOnceInAscendingOrder)
{
    EXPECT_EQ(directDrawCodes.size(), 108u);
    EXPECT_EQ(direct3DCodes.size(), 79u);
    ExpectAscendingAndDistinct(directDrawCodes);
    ExpectAscendingAndDistinct(direct3DCodes);
}

TEST(DxErrors, CodesHaveTheirPlatformValues)
{
    struct Case { HRESULT code; std::uint32_t value; };
    const Case cases[] = {
        {DD_OK, 0},
        {DDERR_GENERIC, 0x80004005},
        {DDERR_UNSUPPORTED, 0x80004001},
        {DDERR_INVALIDPARAMS, 0x80070057},
        {DDERR_OUTOFMEMORY, 0x8007000E},
        {DDERR_NOTINITIALIZED, 0x800401F0},
        {DDERR_SURFACELOST, 0x887601C2},
        {DDERR_WASSTILLDRAWING, 0x8876021C},
        {DDERR_NOTFOUND, 0x887600FF},
        {DDERR_DEVICEDOESNTOWNSURFACE, 0x887602BB},
        {D3DERR_BADMAJORVERSION, 0x887602BC},
        {D3DERR_SCENE_IN_SCENE, 0x887602F8},
        {D3DERR_INVALIDVERTEXFORMAT, 0x88760800},
        {D3DERR_INBEGINSTATEBLOCK, 0x88760835},
        {E_FAIL, 0x80004005},
    };
    for (const Case& c : cases)
        EXPECT_EQ(std::uint32_t(c.code), c.value) << DxResultName(c.code);
    EXPECT_TRUE(FAILED(DDERR_SURFACELOST));
    EXPECT_TRUE(SUCCEEDED(D3D_OK));
}

TEST(DxErrors, NamesFollowTheCode)
{
    EXPECT_STREQ(DxResultName(DDERR_SURFACELOST), "DDERR_SURFACELOST");
    EXPECT_STREQ(DxResultName(D3DERR_NOTINBEGINSTATEBLOCK), "D3DERR_NOTINBEGINSTATEBLOCK");
    EXPECT_STREQ(DxResultName(0), "DD_OK");
    // An unknown code gives null and not a placeholder text, so callers have to check before using
    // the name.
    EXPECT_EQ(DxResultName(HRESULT(0x88769999)), nullptr);
}
