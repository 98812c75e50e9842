/*
 * Plays one model on the layer's clock and lets a list of hosted modifiers act around its drawing.
 * Script operations edit that list, finding a modifier by name, and the list order sets the order
 * of the calls in Render. Init loads the scene before a camera can be looked up; Render then hands
 * the parameters, the camera and a frame number to it. The released flag of a list entry is shared
 * by Release, removal and the destructor, so that a modifier is released once.
 */
#include "Effects/Layers/MDLPlayer.h"

#include "Effects/Common/RandomForms.h"
#include "Foundation/Log.h"
#include "Render/RenderDevice.h"
#include "Scene/MDLScene.h"
#include "Script/LayerFactory.h"
#include "Script/Modifier.h"
#include "Script/ModifiersFactory.h"

#include <algorithm>

namespace {

TLayerRegistration<CMDLPlayer> registration("MDLPlayer");

} // namespace

CMDLPlayer::CMDLPlayer(CRenderDevice* device, const LayerOperations* childOperations)
    : CLayer(device, childOperations),
      scene(std::make_unique<CMDLScene>(device))
{
    AddStringParameter("MDLFile", &MDLFile);
    AddStringParameter("CurrentCamera", &CurrentCamera, [this] { OnCurrentCameraChanged(); });
    AddFloatParameter("NearPlane", &NearPlane);
    AddFloatParameter("FarPlane", &FarPlane);
    AddBoolParameter("ShowBBoxes", &ShowBBoxes);
    AddBoolParameter("ShowMesheCount", &ShowMesheCount);
    AddIntParameter("ForceFrame", &ForceFrame);
    AddFloatParameter("CameraStartTime", &CameraStartTime);
    name = DefaultName("MDLPlayer Layer [%X]");
}

CMDLPlayer::~CMDLPlayer()
{
    // RemoveModifier erases the entry, so begin() is read again on each turn. The modifiers go
    // before the scene because their Release may still reach the model.
    while (!modifiers.empty())
        RemoveModifier(modifiers.begin());
    scene.reset();
}

void CMDLPlayer::Init()
{
    CLayer::Init();
    scene->Load(MDLFile.c_str());
    scene->LoadHalos();
    // From here on a changed CurrentCamera is looked up at once; until then OnCurrentCameraChanged
    // does nothing, as there is no loaded model to search.
    loaded = true;
    if (!CurrentCamera.empty())
        camera = scene->FindCamera(CurrentCamera.c_str());
}

void CMDLPlayer::Release()
{
    CLayer::Release();
    for (Hosted& hosted : modifiers) {
        if (!hosted.released) {
            hosted.released = true;
            hosted.modifier->Release();
        }
    }
    // Its textures first, then its buffers and halo pictures: the layer gives
    // back everything it made. The released modifiers stay until the destructor.
    camera = nullptr;
    loaded = false;
    scene.reset();
}

void CMDLPlayer::OnCurrentCameraChanged()
{
    if (loaded)
        camera = scene->FindCamera(CurrentCamera.c_str());
}

std::vector<CModifier*> CMDLPlayer::GetModifiers() const
{
    std::vector<CModifier*> list;
    for (const Hosted& hosted : modifiers)
        list.push_back(hosted.modifier.get());
    return list;
}

void CMDLPlayer::ProcessChildOperations(const LayerOperations* operations)
{
    if (!operations)
        return;
    for (const LayerOperation& operation : *operations) {
        switch (operation.kind) {
        case OperationKind::Create:
            CreateModifier(operation);
            break;
        case OperationKind::Update:
            UpdateModifier(operation);
            break;
        case OperationKind::Delete:
            if (auto found = FindModifier(operation.target); found != modifiers.end())
                RemoveModifier(found);
            break;
        case OperationKind::End:
        case OperationKind::PartEnd:
        case OperationKind::Other:
            break;
        }
    }
}

void CMDLPlayer::CreateModifier(const LayerOperation& operation)
{
    // In a Create the target tells the factory what to make; in an Update or Delete it is the name
    // to find. The modifier gets a bare pointer to the scene, which the layer still owns.
    std::unique_ptr<CModifier> made(
        CModifiersFactory::CreateModifier(operation.target, device, scene.get(), &operation.nested));
    CModifier* modifier = made.get();
    // The front of the list is the bottom: its BeforeDraw runs first and its AfterDraw last.
    if (operation.insertBottom)
        modifiers.push_front({std::move(made)});
    else
        modifiers.push_back({std::move(made)});
    if (!operation.name.empty())
        modifier->SetName(operation.name);
    // Parameters go in before Init, so that Init already works with the script's values.
    for (const ScriptParam& param : operation.params)
        modifier->SetParameter(param.name, param.value);
    modifier->Init();
    // No later SetStartTime of the layer would reach it before a RESTART.
    if (clockStarted)
        modifier->SetStartTime(-1.0f);
}

void CMDLPlayer::UpdateModifier(const LayerOperation& operation)
{
    const auto found = FindModifier(operation.target);
    if (found == modifiers.end())
        Error("Could not find any MDLModifier named [%s].", operation.target.c_str());
    CModifier* modifier = found->modifier.get();
    for (const ScriptParam& param : operation.params)
        modifier->SetParameter(param.name, param.value);
    if (operation.restart)
        modifier->SetStartTime(-1.0f);
    // splice relinks the node in place, so the modifier is neither copied nor rebuilt.
    if (operation.move == MoveTarget::Top)
        modifiers.splice(modifiers.end(), modifiers, found);
    else if (operation.move == MoveTarget::Bottom)
        modifiers.splice(modifiers.begin(), modifiers, found);
}

CMDLPlayer::ModifierList::iterator CMDLPlayer::FindModifier(const std::string& target)
{
    // With duplicate names the first in list order is found.
    return std::find_if(modifiers.begin(), modifiers.end(),
                        [&](const Hosted& hosted) { return hosted.modifier->GetName() == target; });
}

void CMDLPlayer::RemoveModifier(ModifierList::iterator hosted)
{
    if (!hosted->released) {
        hosted->released = true;
        hosted->modifier->Release();
    }
    modifiers.erase(hosted);
}

void CMDLPlayer::RemoveOneExpiredModifier()
{
    const auto expired = std::find_if(modifiers.begin(), modifiers.end(), [](const Hosted& hosted) {
        return !hosted.modifier->IsAlive() && hosted.modifier->GetAutoDelete();
    });
    if (expired != modifiers.end())
        RemoveModifier(expired);
}

void CMDLPlayer::SetStartTime(f32 t)
{
    CLayer::SetStartTime(t);
    clockStarted = true;
    for (Hosted& hosted : modifiers)
        hosted.modifier->SetStartTime(t);
}

f32 CMDLPlayer::FrameToShow() const
{
    // Only -1 follows the clock, so a ForceFrame of 0 holds frame 0. With CameraStartTime 2 and a
    // local time of 1.5 the result is 3.5 * 30 = 105.
    if (ForceFrame != -1)
        return f32(ForceFrame);
    return (CameraStartTime + localTime) * FRAMES_PER_SECOND;
}

void CMDLPlayer::Render()
{
    scene->ShowBBoxes = ShowBBoxes;
    scene->ShowMesheCount = ShowMesheCount;
    device->SetNearPlane(NearPlane);
    device->SetFarPlane(FarPlane);
    device->ApplyCamera();
    device->SetZEnable(true);
    if (camera)
        scene->SetCamera(camera);

    const CWindowClock frameClock;
    for (Hosted& hosted : modifiers)
        hosted.modifier->BeforeDrawIfActive();
    scene->Render(FrameToShow());
    bool secondPass = false;
    // Reverse order nests the pairs: for modifiers A and B the calls are A before, B before,
    // model, B after, A after. Once one has asked for a second pass the others are no longer
    // asked.
    for (auto it = modifiers.rbegin(); it != modifiers.rend(); ++it) {
        it->modifier->AfterDrawIfActive();
        secondPass = secondPass || it->modifier->NeedsSecondPass();
    }
    if (secondPass)
        for (Hosted& hosted : modifiers)
            hosted.modifier->AfterDrawSecondPass();
    // Left until the loops are over, as erasing inside them would invalidate the iterator in use.
    RemoveOneExpiredModifier();
}
