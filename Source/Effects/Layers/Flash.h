#pragma once
// "Flash": a white quad over the whole screen, added to the frame with the
// brightness of the envelope.
#include "Foundation/Math.h"
#include "Render/DeviceOwner.h"
#include "Script/Layer.h"

class CFlash : public CEnvelopeLayer {
public:
                    CFlash(CRenderDevice* device, const LayerOperations* childOperations);
                    ~CFlash() override;

    void            Init() override;
    void            Release() override;

private:
    void            PhaseRender() override;
    void            BeginRender();
    void            EndRender();

    Vertex          quad[4];
    CTextureOwner   texture;
};
