#pragma once
// "Flash": a white quad over the whole screen, added to the frame with the
// brightness of the envelope.
#include "Foundation/Math.h"
#include "Script/Layer.h"

class CTexture;

class CFlash : public CEnvelopeLayer {
public:
                    CFlash(CRenderDevice* device, const LayerOperations* childOperations);
                    ~CFlash() override;

    void            Init() override;
    void            Release() override;
    void            RenderRising() override;
    void            RenderFalling() override;
    void            RenderStable() override;

private:
    void            PhaseRender();
    void            BeginRender();
    void            EndRender();

    Vertex          quad[4];
    CTexture*       texture = nullptr;           // the device's
};
