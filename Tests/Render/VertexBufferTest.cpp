/*
 * Drives CD3D7VertexBuffer on a recording Direct3D 7 backend and checks what reaches the device
 * rather than what is drawn. Each test creates the fixture's buffer, then locks or draws and reads
 * back the recorded arguments, capability flags or object counts. ClearCalls comes just before the
 * step under test, so that entry 0 or a count of calls speaks of that step alone. InjectResult
 * makes a device call fail, to show what the caller then gets.
 */
#include "Platform/DirectX/Recording/RecordingVertexBuffer.h"
#include "Render/D3D7VertexBuffer.h"
#include "Support/D3DTestDevice.h"

#include <gtest/gtest.h>

namespace {

class VertexBufferTest : public ::testing::Test {
protected:
    explicit VertexBufferTest(const char* deviceName = "Direct3D T&L HAL") : test({32, deviceName}) {}

    CRecordingVertexBuffer* Recorded(CD3D7VertexBuffer& buffer) { return AsRecording(buffer.GetBuffer()); }

    // Members are built in declaration order and destroyed in reverse: the buffer takes the
    // device's address, so the device must stand above it.
    CD3DTestDevice test;
    CD3D7VertexBuffer buffer{&test.Device()};
};

TEST_F(VertexBufferTest, StaticBuffersAreFilledOnceThenOptimised)
{
    buffer.Create(1, 3, 3);
    CRecordingVertexBuffer* made = Recorded(buffer);
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->Desc().dwCaps, D3DVBCAPS_WRITEONLY);
    EXPECT_EQ(made->Desc().dwFVF, 0x252u);
    EXPECT_EQ(made->Desc().dwNumVertices, 3u);
    test.Backend().ClearCalls();
    Vertex* vertices = buffer.Lock();
    ASSERT_NE(vertices, nullptr);
    vertices[2].diffuse = 0xFF00FF00;
    buffer.Unlock();
    EXPECT_EQ(test.Backend().CallsOf("IDirect3DVertexBuffer7::Lock")[0].args[0], DDLOCK_WAIT);
    EXPECT_TRUE(made->IsOptimized());
    EXPECT_EQ(buffer.Lock(), nullptr);   // an optimised buffer refuses: the caller gets nothing to write through
}

TEST_F(VertexBufferTest, DynamicBuffersDiscardAtEveryLock)
{
    buffer.Create(0, 2, 0);
    EXPECT_EQ(Recorded(buffer)->Desc().dwCaps, 0u);
    Vertex* first = buffer.Lock();
    ASSERT_NE(first, nullptr);
    first[0] = Vertex();
    buffer.Unlock();
    test.Backend().ClearCalls();
    Vertex* second = buffer.Lock();
    ASSERT_NE(second, nullptr);
    // Two locks are made and the log is cleared between them, so entry 0 is the second lock.
    EXPECT_EQ(test.Backend().CallsOf("IDirect3DVertexBuffer7::Lock")[0].args[0], 0x3021u);
    // The first lock wrote a whole Vertex here, yet this one reads a fill pattern: contents do not
    // outlive a relock, so a caller must write every vertex again.
    EXPECT_EQ(second[0].diffuse, 0xCDCDCDCDu);
    buffer.Unlock();
    EXPECT_FALSE(Recorded(buffer)->IsOptimized());
}

TEST_F(VertexBufferTest, AFailedLockGivesNull)
{
    buffer.Create(0, 2, 0);
    test.Backend().InjectResult("IDirect3DVertexBuffer7::Lock", DDERR_SURFACELOST);
    EXPECT_EQ(buffer.Lock(), nullptr);
}

TEST_F(VertexBufferTest, AnEmptyIndexListDrawsNoIndices)
{
    buffer.Create(0, 4, 0);
    EXPECT_EQ(buffer.GetIndexCount(), 0u);
    EXPECT_EQ(buffer.GetIndexData(), nullptr);
    test.Backend().ClearCalls();
    buffer.Draw(PRIM_TRIANGLESTRIP);
    const auto draws = test.Backend().CallsOf("DrawIndexedPrimitiveVB");
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].args[0], u64(D3DPT_TRIANGLESTRIP));
    // Arguments 3 and 5 of DrawIndexedPrimitiveVB are the vertex count and the index count: the
    // draw still goes out, with 4 vertices and 0 indices.
    EXPECT_EQ(draws[0].args[3], 4u);
    EXPECT_EQ(draws[0].args[5], 0u);
}

TEST_F(VertexBufferTest, DrawsUseTheIndexListAndAreCutToTheBuffersSizes)
{
    buffer.Create(1, 4, 6);
    ASSERT_EQ(buffer.GetIndexCount(), 6u);
    u16* indices = buffer.GetIndexData();
    // The indices become 0, 1, 2, 3, 0, 1, each below the 4 vertices.
    for (u16 i = 0; i < 6; ++i)
        indices[i] = u16(i % 4);
    buffer.UnlockIndexData();
    test.Backend().ClearCalls();
    buffer.Draw(PRIM_TRIANGLELIST);
    buffer.DrawIndexed(PRIM_LINELIST, 3, 2);
    // Both counts are too large: 100 vertices become 4 and 100 indices become 6, while the call
    // above, 3 and 2, passes unchanged.
    buffer.DrawIndexed(PRIM_POINTLIST, 100, 100);
    const auto draws = test.Backend().CallsOf("DrawIndexedPrimitiveVB");
    ASSERT_EQ(draws.size(), 3u);
    EXPECT_EQ(draws[0].args[4], DxArg(indices));
    EXPECT_EQ(draws[0].args[5], 6u);
    EXPECT_EQ(draws[0].args[6], D3DDP_WAIT);
    EXPECT_EQ(draws[1].args[0], u64(D3DPT_LINELIST));
    EXPECT_EQ(draws[1].args[3], 3u);
    EXPECT_EQ(draws[1].args[5], 2u);
    EXPECT_EQ(draws[2].args[3], 4u);
    EXPECT_EQ(draws[2].args[5], 6u);
}

TEST_F(VertexBufferTest, SixteenBitIndicesLimitTheVertexCount)
{
    EXPECT_EQ(ErrorText([&] { buffer.Create(1, 65535, 0); }), "");
    test.Backend().ClearCalls();
    // 65537 vertices would need index 65536, one more than a u16 holds. The refusal comes before
    // the device is asked, hence no CreateVertexBuffer call below.
    EXPECT_EQ(ErrorText([&] { buffer.Create(1, 65537, 0); }), "Direct3D : Unable create VertexBuffer.");
    EXPECT_EQ(test.Backend().CountOf("CreateVertexBuffer"), 0u);
}

TEST_F(VertexBufferTest, ADeviceRefusalIsFatalAndASecondCreateFreesTheFirst)
{
    buffer.Create(0, 8, 0);
    const u32 live = test.Backend().LiveObjectCount();
    buffer.Create(0, 8, 0);
    // An equal count means the second Create released the first buffer; a leak would leave more
    // live objects.
    EXPECT_EQ(test.Backend().LiveObjectCount(), live);
    test.Backend().InjectResult("CreateVertexBuffer", DDERR_OUTOFMEMORY);
    EXPECT_EQ(ErrorText([&] { buffer.Create(0, 8, 0); }), "Direct3D : Unable create VertexBuffer.");
    // After the failed Create there is no buffer to lock, not even the earlier one.
    EXPECT_EQ(buffer.Lock(), nullptr);
}

class VertexBufferHalTest : public VertexBufferTest {
protected:
    VertexBufferHalTest() : VertexBufferTest("Direct3D HAL") {}
};

TEST_F(VertexBufferHalTest, WithoutHardwareTransformBuffersLiveInSystemMemory)
{
    buffer.Create(1, 3, 0);
    // The same static Create on the fixture's default device gives D3DVBCAPS_WRITEONLY alone.
    EXPECT_EQ(Recorded(buffer)->Desc().dwCaps, D3DVBCAPS_WRITEONLY | D3DVBCAPS_SYSTEMMEMORY);
}

} // namespace
