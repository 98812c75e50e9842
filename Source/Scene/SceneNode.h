#pragma once
// A node of a scene: its animation, its world matrix and its place in the
// hierarchy. Meshes, cameras, camera targets, lights and dummies are nodes.
#include "Foundation/Math.h"
#include "Foundation/Types.h"
#include "Scene/NamedObject.h"

#include <string>
#include <vector>

class CTrackSet;

class CSceneNode : public CNamedObject {
public:
                    ~CSceneNode() override;

    // The position track at frame; (0, 0, 0) without a track set or position keys.
    virtual Vector3 GetPosition(f32 frame) const;

    void            AddChild(CSceneNode* child);      // and makes this node its parent
    void            AddChildName(std::string name);   // linked by the scene after loading
    CSceneNode*     GetChild(u32 i) const;            // i below the count
    u32             GetChildCount() const;

    CTrackSet*      trackSet = nullptr;               // bound by the scene; owned by the scene
    Matrix4         world = Matrix4::Identity();
    CSceneNode*     parent = nullptr;
    std::vector<std::string> childNames;              // older format only; cleared once linked
    std::vector<CSceneNode*> children;                // in the order added; not owned
    Vector3         pivot;                            // the rest position from the file
};
