#pragma once
// A named point of the older model format: it can carry a track set and take
// part in the parent/child links like any node.
#include "Foundation/Types.h"
#include "Scene/SceneNode.h"

class CDummyNode : public CSceneNode {
public:
                    ~CDummyNode() override;

    f32             value = 0;           // from the dummy record; nothing reads it
};
