#pragma once
// "WaterText": a picture seen through rippling water, an environment map
// added over it that follows the waves, and every "UpdateInterval" seconds the
// next relief of "TextMapList" pressed into the water, where it spreads and
// dies away. No envelope: it draws at full strength while its window is open,
// and it restores no transforms.
#include "Effects/Layers/TextMap.h"
#include "Effects/Layers/WaterSurface.h"
#include "Render/DeviceOwner.h"
#include "Script/Layer.h"

#include <memory>
#include <string>
#include <vector>

class CWaterText : public CLayer {
public:
                    CWaterText(CRenderDevice* device, const LayerOperations* childOperations);
                    ~CWaterText() override;

    void            Init() override;
    void            Release() override;
    void            Render() override;

    static constexpr f32 DEFAULT_UPDATE_INTERVAL = 10.0f;   // the scripts always give one

private:
    void            SetWaterCamera();
    void            SetStages();
    void            ResetStages();
    void            ImprintWhenDue();

    std::string     TextureFile;                 // the picture under the water, stage 0
    std::string     EnvMapFile;                  // added over it, stage 1
    std::string     TextMapList;                 // reliefs, comma- or tab-separated
    CTextureOwner   pictureTexture;
    CTextureOwner   environmentTexture;
    CWaterSurface   surface;
    std::vector<std::unique_ptr<CTextMap>> textMaps;   // in list order; made by Init
    u32             nextMap = 0;
    f32             UpdateInterval = DEFAULT_UPDATE_INTERVAL;   // seconds between two imprints
    f32             lastImprint = 0.0f;          // local time
};
