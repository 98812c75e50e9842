/*
 * Gives each test a scene on a recording device in a folder of its own, and keeps the lines logged
 * meanwhile. Helpers append to the scene's own lists as a loader would: the typed lists own the
 * objects, while nodes holds plain pointers to some of them. The helpers link nothing by name, so
 * a test joins materials, tracks and children itself. The log callback and the error state are
 * global, so TearDown clears both.
 */
#pragma once
// A scene on the effect device in a show folder of its own, with what it logs
// kept, and nodes added by hand the way the loaders add them.
#include "Foundation/File.h"
#include "Foundation/Log.h"
#include "Foundation/PakFile.h"
#include "Scene/MDLScene.h"
#include "Support/EffectDevice.h"
#include "Support/ShowDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

// The log callback is a lambda without captures, so the lines have to live where it can reach them
// without the fixture.
inline std::vector<std::string>& SceneLog()
{
    static std::vector<std::string> lines;
    return lines;
}

class SceneFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        SceneLog().clear();
        SetLogCallback([](const char* text) { SceneLog().push_back(text); });
        device.width = 640;
        device.height = 480;
        scene = std::make_unique<CMDLScene>(&device);
    }
    void TearDown() override
    {
        // The scene goes while the callback is still set, so lines logged by its destructor are
        // kept too.
        scene.reset();
        SetLogCallback(nullptr);
        ClearErrorForTest();
    }

    static bool Logged(const std::string& line)
    {
        return std::find(SceneLog().begin(), SceneLog().end(), line) != SceneLog().end();
    }

    // A quad of 4 vertices and 2 faces, its flags taken from its name.
    CMesh* AddMesh(const std::string& name, const std::string& material = "", const Vector3& pivot = Vector3())
    {
        scene->meshes.push_back(std::make_unique<CMesh>(&device));
        CMesh* mesh = scene->meshes.back().get();
        scene->nodes.push_back(mesh);
        mesh->SetName(name);
        mesh->SetMaterialName(material);
        mesh->pivot = pivot;
        mesh->vertices.resize(4);
        for (Vertex& v : mesh->vertices)
            v.diffuse = 0x7F102030;
        mesh->faces = {Face{0, 1, 2}, Face{0, 2, 3}};
        mesh->faceCount = 2;
        // Reads the name, so it has to follow SetName; AddLight needs no such step because a
        // light's SetName sets its flags.
        mesh->ParseNameFlags();
        return mesh;
    }
    CMaterial* AddMaterial(const std::string& name, const std::vector<std::string>& textures = {})
    {
        scene->materials.push_back(std::make_unique<CMaterial>(&device));
        CMaterial* material = scene->materials.back().get();
        material->SetName(name);
        for (const std::string& texture : textures)
            material->AddTexture(texture);
        return material;
    }
    CLight* AddLight(const std::string& name, const Vector3& pivot = Vector3())
    {
        scene->lights.push_back(std::make_unique<CLight>());
        CLight* light = scene->lights.back().get();
        scene->nodes.push_back(light);
        light->SetName(name);
        light->pivot = pivot;
        return light;
    }
    CCamera* AddCamera(const std::string& name)
    {
        // Made first because the camera's constructor takes it. Only the target is listed in
        // nodes; the camera is found through cameras.
        scene->cameraTargets.push_back(std::make_unique<CCameraTarget>());
        CCameraTarget* target = scene->cameraTargets.back().get();
        scene->nodes.push_back(target);
        scene->cameras.push_back(std::make_unique<CCamera>(target));
        scene->cameras.back()->SetName(name);
        return scene->cameras.back().get();
    }
    // A track set with one position key at frame 0, or none.
    CTrackSet* AddTrackSet(const std::string& name, bool withPosition = true)
    {
        scene->trackSets.push_back(std::make_unique<CTrackSet>());
        CTrackSet* tracks = scene->trackSets.back().get();
        tracks->SetName(name);
        if (withPosition) {
            tracks->SetPositionKeyCount(1);
            tracks->SetPositionKey(0, 0, 1, 2, 3);
        }
        return tracks;
    }
    // The file, written in the folder, moved into a mounted pack "models.pak".
    void MovePack(const std::string& file)
    {
        CPakFile builder;
        // A failed ASSERT only leaves this function; the calling test goes on.
        ASSERT_TRUE(builder.AddFile(file.c_str(), 1, 0));
        ASSERT_TRUE(builder.Write("models.pak"));
        // With the loose file gone, a later read can only come from the pack.
        std::filesystem::remove(file);
        auto pack = std::make_unique<CPakFile>();
        ASSERT_TRUE(pack->Open("models.pak"));
        GetPakList().Append(std::move(pack));
    }
    std::vector<std::string> MeshNames() const
    {
        std::vector<std::string> names;
        for (const auto& mesh : scene->meshes)
            names.push_back(mesh->GetName());
        return names;
    }

    CShowDir dir;
    // Members go in reverse order, so the device outlives the scene that points to it.
    CEffectDevice device;
    std::unique_ptr<CMDLScene> scene;
};
