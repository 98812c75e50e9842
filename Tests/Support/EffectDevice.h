#pragma once
// The recording device as the effects meet it: textures that record their
// loads under their picture names, vertex buffers that keep what is written
// into them, and camera and world calls written out with their values. A
// layer is made through the factory and drawn under the fixed-step clock.
#include "Foundation/Log.h"
#include "Foundation/Random.h"
#include "Foundation/TimeBase.h"
#include "Render/Texture.h"
#include "Render/VertexBuffer.h"
#include "Script/LayerFactory.h"
#include "Support/RecordingRenderDevice.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

class CEffectDevice;

// Loads nothing: every picture counts as already cached, and the load is
// recorded as "Load(picture,alpha map)". A render target is recorded as
// "CreateRenderTarget(side,name,format)" (name "null" for a private one) and
// calls itself "[target side]".
class CFakeTexture : public CTexture {
public:
    CFakeTexture(CRenderDevice* device, CRecordingRenderDevice* recorder) : CTexture(device), recorder(recorder) {}

    u8      CreateRenderTarget(u32 side, const char* targetName, u8 format) override
    {
        recorder->Record("CreateRenderTarget(" + std::to_string(side) + "," +
                         (targetName ? "\"" + std::string(targetName) + "\"" : std::string("null")) + "," +
                         std::to_string(format) + ")");
        width = height = side;
        name = "[target " + std::to_string(side) + "]";
        return 1;
    }
    void*   Lock(u32) override { return nullptr; }
    void    Unlock() override {}
    void    LoadTexture(u8**, u32**) override {}
    u8      FindCached(std::string) override
    {
        recorder->Record("Load(" + name + "," + alphaName + ")");
        return 1;
    }
    void    DitherToDevice(u8**, u8) override {}

    const std::string& Picture() const { return name; }

private:
    CRecordingRenderDevice* recorder;
};

// Keeps its vertices in memory; records "VB.Create(static,vertices,indices)",
// "VB.Lock()", "VB.Unlock()" and "VB.Draw(primitive)". With discardOnLock a
// dynamic buffer fills its vertices with garbage at every lock, as a device
// may hand back any memory then.
class CFakeVertexBuffer : public CVertexBuffer {
public:
    CFakeVertexBuffer(CRenderDevice* device, CRecordingRenderDevice* recorder) : CVertexBuffer(device), recorder(recorder) {}

    void    Create(u8 isStatic, u32 vertexCount, u32 indexCount) override
    {
        recorder->Record("VB.Create(" + std::to_string(isStatic) + "," + std::to_string(vertexCount) + "," +
                         std::to_string(indexCount) + ")");
        vertices.assign(vertexCount, Vertex());
        indices.assign(indexCount, 0);
        dynamic = !isStatic;
    }
    Vertex* Lock() override
    {
        recorder->Record("VB.Lock()");
        if (discardOnLock && dynamic)
            std::memset(static_cast<void*>(vertices.data()), 0xA5, vertices.size() * sizeof(Vertex));
        return vertices.empty() ? nullptr : vertices.data();
    }
    void    Unlock() override { recorder->Record("VB.Unlock()"); }
    void    DrawIndexed(PrimitiveType primitive, u32 v, u32 i) override
    {
        recorder->Record("VB.DrawIndexed(" + std::to_string(u32(primitive)) + "," + std::to_string(v) + "," +
                         std::to_string(i) + ")");
    }
    void    Draw(PrimitiveType primitive) override { recorder->Record("VB.Draw(" + std::to_string(u32(primitive)) + ")"); }

    const std::vector<u16>& Indices() const { return indices; }

    std::vector<Vertex> vertices;
    bool    discardOnLock = false;

private:
    CRecordingRenderDevice* recorder;
    bool    dynamic = false;
};

class CEffectDevice : public CRecordingRenderDevice {
public:
    CEffectDevice()
    {
        makeTexture = [this] { return new CFakeTexture(this, this); };
        freeTexture = [](CTexture* texture) { delete texture; };
        makeVertexBuffer = [this] {
            buffers.push_back(new CFakeVertexBuffer(this, this));
            buffers.back()->discardOnLock = discardingLocks;
            return buffers.back();
        };
        freeVertexBuffer = [this](CVertexBuffer* buffer) {
            std::erase(buffers, buffer);
            delete buffer;
        };
    }
    ~CEffectDevice() override
    {
        for (CFakeVertexBuffer* buffer : buffers)
            delete buffer;
    }

    // The picture's name for a fake texture, "-" for none.
    void    SetTexture(u32 stage, CTexture* texture) override
    {
        const auto* fake = dynamic_cast<CFakeTexture*>(texture);
        Record("SetTexture(" + std::to_string(stage) + "," + (fake ? fake->Picture() : std::string("-")) + ")");
    }
    void    SetRenderTarget(CTexture* target, u32) override
    {
        const auto* fake = dynamic_cast<CFakeTexture*>(target);
        Record("SetRenderTarget(" + (fake ? fake->Picture() : std::string("-")) + ")");
    }
    void    SetCameraPosition(const Vector4& p) override
    {
        CRecordingRenderDevice::SetCameraPosition(p);
        Record(Text("SetCameraPosition", {p.x, p.y, p.z}));
    }
    void    SetCameraTarget(const Vector4& p) override
    {
        CRecordingRenderDevice::SetCameraTarget(p);
        Record(Text("SetCameraTarget", {p.x, p.y, p.z}));
    }
    void    SetFov(f32 v) override { CRecordingRenderDevice::SetFov(v); Record(Text("SetFov", {v})); }
    void    SetNearPlane(f32 v) override { CRecordingRenderDevice::SetNearPlane(v); Record(Text("SetNearPlane", {v})); }
    void    SetFarPlane(f32 v) override { CRecordingRenderDevice::SetFarPlane(v); Record(Text("SetFarPlane", {v})); }
    void    SetRoll(f32 v) override { CRecordingRenderDevice::SetRoll(v); Record(Text("SetRoll", {v})); }
    void    ApplyCamera() override
    {
        Record("ApplyCamera()");
        CRecordingRenderDevice::ApplyCamera();
    }
    void    SetWorld(const Matrix4& m) override
    {
        CRecordingRenderDevice::SetWorld(m);
        worlds.push_back(m);
    }

    CFakeVertexBuffer* Buffer() const { return buffers.empty() ? nullptr : buffers.back(); }

    // The calls from the first one starting with prefix on, or none.
    std::vector<std::string> CallsFrom(const std::string& prefix) const
    {
        for (size_t i = 0; i < calls.size(); ++i)
            if (calls[i].compare(0, prefix.size(), prefix) == 0)
                return {calls.begin() + i, calls.end()};
        return {};
    }

    std::vector<Matrix4> worlds;            // every SetWorld, in order
    bool    discardingLocks = false;        // for the buffers made from now on

private:
    static std::string Text(const char* name, std::initializer_list<f32> values)
    {
        std::ostringstream out;
        out << name << "(";
        const char* separator = "";
        for (f32 v : values) {
            out << separator << v;
            separator = ",";
        }
        out << ")";
        return out.str();
    }

    std::vector<CFakeVertexBuffer*> buffers;
};

// A layer of a registered kind on an effect device, drawn frame by frame at
// a fixed rate; the generator is seeded so flicker and names repeat.
class EffectLayerTest : public ::testing::Test {
protected:
    static constexpr f32 FPS = 8.0f;        // frame times exact in binary

    void SetUp() override
    {
        SetFixedStep(1, FPS);
        SetFrame(0);
        SRand(1);
    }
    void TearDown() override
    {
        if (layer) {
            layer->Release();
            layer.reset();
        }
        SetFixedStep(0, 0.0f);
        SetFrame(0);
    }

    CLayer* Make(const std::string& type, const std::vector<std::pair<std::string, std::string>>& params = {})
    {
        layer.reset(CLayerFactory::CreateLayer(type, &device, nullptr));
        for (const auto& [name, value] : params)
            layer->SetParameter(name, value);
        return layer.get();
    }
    // Init at frame 0, as the part runtime does on the layer's first frame.
    CLayer* Start(const std::string& type, const std::vector<std::pair<std::string, std::string>>& params = {})
    {
        Make(type, params);
        SetFrame(0);
        layer->Init();
        return layer.get();
    }
    // The calls of one frame at local time frame / FPS.
    const std::vector<std::string>& DrawFrame(i32 frame)
    {
        device.ClearCalls();
        device.worlds.clear();
        SetFrame(frame);
        layer->RenderIfActive();
        return device.calls;
    }
    // The vertices of the frame's last Draw.
    std::vector<Vertex> LastDraw() const
    {
        return device.drawnVertices.empty() ? std::vector<Vertex>() : device.drawnVertices.back();
    }
    static u32 AlphaOf(const Vertex& v) { return v.diffuse >> 24; }

    CEffectDevice           device;
    std::unique_ptr<CLayer> layer;
};
