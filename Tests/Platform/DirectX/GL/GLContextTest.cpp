// What the OpenGL context reports of itself: anisotropic filtering only where
// the renderer does it in hardware.
#include "Platform/DirectX/GL/GLContext.h"
#include "Platform/DirectX/GL/GLFixture.h"

#include <string>
#include <vector>

TEST(GLContextTest, SoftwareRasterizersAreToldApartByTheirRendererName)
{
    // The names overlap on purpose: a hardware renderer also mentions LLVM, and Mesa occurs on
    // both sides, so neither word decides. A software name nested inside another counts as
    // software, and an empty name does not.
    const struct {
        const char* renderer;
        bool        software;
    } cases[] = {
        {"llvmpipe (LLVM 15.0.6, 256 bits)", true},
        {"softpipe", true},
        {"Software Rasterizer", true},
        {"Mesa X11 swrast", true},
        {"zink (llvmpipe (LLVM 15.0.6, 256 bits))", true},
        {"AMD Radeon RX 580 Series (polaris10, LLVM 15.0.6, DRM 3.49, 6.1.0-18-amd64)", false},
        {"Mesa Intel(R) UHD Graphics 620 (KBL GT2)", false},
        {"NVIDIA GeForce GTX 1080/PCIe/SSE2", false},
        {"", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsSoftwareRasterizer(c.renderer), c.software) << c.renderer;
}

TEST_F(GLTest, AnisotropyIsOfferedOnlyByAHardwareRasterizer)
{
    const GLCaps& caps = CGLContext::Get()->Caps();
    std::vector<D3DDEVICEDESC7> devices;
    // A lambda without captures converts to the plain callback pointer, so the list has to travel
    // through the context.
    direct3D->EnumDevices([](LPSTR, LPSTR, D3DDEVICEDESC7* desc, LPVOID context) -> HRESULT {
        static_cast<std::vector<D3DDEVICEDESC7>*>(context)->push_back(*desc);
        return D3DENUMRET_OK;
    }, &devices);
    // With no devices the loop below would check nothing and the test would pass.
    ASSERT_FALSE(devices.empty());
    for (const D3DDEVICEDESC7& desc : devices) {
        const bool offered = desc.dwMaxAnisotropy > 1;
        // This holds in one direction only: a hardware renderer may still offer no anisotropy. In
        // both cases the maximum and the two capability bits have to agree.
        if (IsSoftwareRasterizer(caps.renderer))
            EXPECT_FALSE(offered) << caps.renderer;
        EXPECT_EQ(offered, (desc.dpcTriCaps.dwRasterCaps & D3DPRASTERCAPS_ANISOTROPY) != 0);
        EXPECT_EQ(offered, (desc.dpcTriCaps.dwTextureFilterCaps & D3DPTFILTERCAPS_MINFANISOTROPIC) != 0);
    }
}
