#pragma once
// Arbitrary bytes as a model file, loaded whole by CMDLScene::Load on the
// recording device, post-load steps and uploads included. A damaged model may
// end in Error, never in a fault, a hang or a huge allocation.
#include "Foundation/Log.h"
#include "Platform/Resources/Resources.h"
#include "Scene/MDLScene.h"
#include "Support/MemoryVertexBuffer.h"
#include "Support/RecordingRenderDevice.h"

#include <cstddef>
#include <cstdint>

// file: the name the bytes are found under, its extension choosing the loader.
inline int FuzzModelLoad(const char* file, const std::uint8_t* data, std::size_t size)
{
    const ResourceEntry entries[] = {{"RAW", file, data, data + size}};
    const ResourceTable table{entries, 1};
    SetResourceTableForTest(&table);
    {
        CRecordingRenderDevice device;
        device.width = 640;
        device.height = 480;
        device.makeVertexBuffer = [&device] { return new CMemoryVertexBuffer(&device); };
        device.freeVertexBuffer = [](CVertexBuffer* buffer) { delete buffer; };
        try {
            CMDLScene scene(&device);
            scene.Load(file);
        } catch (const CUserException&) {
        }
    }
    ClearErrorForTest();
    SetResourceTableForTest(nullptr);
    return 0;
}
