#pragma once
// The model layer fixture for modifiers that act on the meshes of the show's
// sample scene: a hosted modifier of a given kind found by its NAME, the
// scene's meshes by name, and the lines the log was given meanwhile.
#include "Foundation/Log.h"
#include "Scene/MDLScene.h"
#include "Scene/Mesh.h"
#include "Support/ModelLayerFixture.h"

#include <cmath>
#include <string>
#include <vector>

inline std::vector<std::string>& LoggedModifierLines()
{
    static std::vector<std::string> lines;
    return lines;
}

class MeshModifierTest : public ModelLayerTest {
protected:
    void SetUp() override
    {
        ModelLayerTest::SetUp();
        LoggedModifierLines().clear();
        SetLogCallback([](const char* text) { LoggedModifierLines().push_back(text); });
    }
    void TearDown() override
    {
        ModelLayerTest::TearDown();
        SetLogCallback(nullptr);
    }

    template <class Kind>
    Kind* Hosted(const std::string& name) const
    {
        for (CModifier* modifier : layer->GetModifiers())
            if (auto* kind = dynamic_cast<Kind*>(modifier); kind && kind->GetName() == name)
                return kind;
        return nullptr;
    }
    CMesh* Mesh(const char* name) const { return Scene()->FindMesh(name); }

    static bool AllFinite(const std::vector<Vertex>& vertices)
    {
        for (const Vertex& v : vertices)
            for (const f32 value : {v.x, v.y, v.z, v.nx, v.ny, v.nz, v.tu, v.tv})
                if (!std::isfinite(value))
                    return false;
        return true;
    }
    static bool Logged(const std::string& part)
    {
        for (const std::string& line : LoggedModifierLines())
            if (line.find(part) != std::string::npos)
                return true;
        return false;
    }
};
