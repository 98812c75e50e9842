#include "Scene/SceneNode.h"

#include "Scene/TrackSet.h"

#include <utility>

CSceneNode::~CSceneNode() = default;

Vector3 CSceneNode::GetPosition(f32 frame) const
{
    // An empty position track has nothing to evaluate: the origin, as without a track set.
    if (!trackSet || trackSet->GetPositionKeyCount() == 0)
        return Vector3();
    const AnimKey key = trackSet->GetPosition(frame);
    return Vector3(key.v[0], key.v[1], key.v[2]);
}

void CSceneNode::AddChild(CSceneNode* child)
{
    children.push_back(child);
    child->parent = this;
}

void CSceneNode::AddChildName(std::string childName)
{
    childNames.push_back(std::move(childName));
}

CSceneNode* CSceneNode::GetChild(u32 i) const
{
    return children[i];
}

u32 CSceneNode::GetChildCount() const
{
    return u32(children.size());
}
