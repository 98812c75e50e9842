// Every scene header compiles on its own and together.
#include "Scene/AnimKey.h"
#include "Scene/Camera.h"
#include "Scene/ChunkFile.h"
#include "Scene/DeviceObjects.h"
#include "Scene/DummyNode.h"
#include "Scene/HaloPass.h"
#include "Scene/Light.h"
#include "Scene/MDLReader.h"
#include "Scene/MDLScene.h"
#include "Scene/MDLV4Loader.h"
#include "Scene/Material.h"
#include "Scene/Mesh.h"
#include "Scene/NamedObject.h"
#include "Scene/ParticleEmitter.h"
#include "Scene/ParticleSystem.h"
#include "Scene/SceneNode.h"
#include "Scene/TrackSet.h"

#include <gtest/gtest.h>

// Compiling this is the whole test: nothing runs, and the build stops if MESH_DRAWN_LATE changes
// its value or padding makes ChunkHeader differ from CHUNK_HEADER_SIZE bytes.
static_assert(MESH_DRAWN_LATE == 0x2004101u);
static_assert(sizeof(ChunkHeader) == CHUNK_HEADER_SIZE);
