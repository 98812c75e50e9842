#pragma once
// A camera and the node it looks at. The target has a node and a track set of
// its own (found through the camera's name + ".target" or ".cible"); its own
// name stays empty.
#include "Foundation/Types.h"
#include "Scene/SceneNode.h"

class CCameraTarget : public CSceneNode {
public:
                    ~CCameraTarget() override;
};

class CCamera : public CSceneNode {
public:
    explicit        CCamera(CCameraTarget* target);
                    ~CCamera() override;

    f32             fov = 0;             // as loaded (the file's value / 1.56); drawing uses the track
    CCameraTarget*  target;              // not owned
};
