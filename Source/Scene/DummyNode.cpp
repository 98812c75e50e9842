/*
 * Holds the dummy node's destructor; its other behaviour comes from CSceneNode.
 */
#include "Scene/DummyNode.h"

CDummyNode::~CDummyNode() = default;
