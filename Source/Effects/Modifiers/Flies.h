#pragma once
// "Flies": after the model is drawn, "NBFlies" camera-facing sprites hovering
// around one of its meshes, each on a wobbling orbit of radius "ZoneMax"
// about a fixed random offset from the mesh's animated position. A fly that
// strays "ZoneMax" or more from the mesh slows to a twentieth of its rates.
// Nothing is drawn while the mesh is out of view.
//
// Init names nothing and leaves the clock to the host (it runs from the
// modifier's making). "NBFlies" raised after Init draws the flies Init made.
#include "Foundation/Math.h"
#include "Render/DeviceOwner.h"
#include "Script/Modifier.h"

#include <string>
#include <vector>

class CMesh;

struct FlyRecord {
    Vector3         base;                        // fixed offset from the mesh
    Vector3         rates;                       // orbit rates, radians per second
};

class CFlies : public CModifier {
public:
                    CFlies(CRenderDevice* device, CMDLScene* model);
                    ~CFlies() override;

    void            Init() override;
    void            Release() override;
    const char*     GetTypeName() override { return "Flies"; }
    void            AfterDraw() override;

    const std::vector<FlyRecord>& Flies() const { return flies; }

private:
    std::vector<FlyRecord> flies;                // made by Init
    f32             XScale = 1.0f;               // applied in Init and again per frame
    f32             YScale = 1.0f;
    f32             ZoneMax = 1.0f;              // orbit radius and straying distance
    f32             ZoneMin = 0.0f;
    i32             NBFlies = 1;
    Vertex          quad[4];                     // half-size 1 before Init's scale
    CTextureOwner   texture;
    std::string     ObjetName;
    std::string     AlphaTexture;
    std::string     Texture;
    CMesh*          mesh = nullptr;
};
