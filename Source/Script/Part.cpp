/*
 * Runs one part of the show on its own clock. Start shows the loading picture, creates the layers
 * of the first negative time block, starts the music and only then sets the clock to zero. After
 * that, each Run carries out the blocks that are due, renders the layers in list order, removes at
 * most one expired layer and draws the description texts. Layers are owned by the list, while the
 * raw pointers collected during a frame serve only to set start times. The jingle thread reads
 * this object's sample file, so the destructor finishes a thread started here before it calls
 * Stop.
 */
#include "Script/Part.h"

#include "Foundation/Log.h"
#include "Render/Font.h"
#include "Render/RenderDevice.h"
#include "Render/Texture.h"
#include "Foundation/Sound.h"
#include "Script/LayerFactory.h"

#include <algorithm>

namespace {

constexpr f32 DESCRIPTION_SECONDS = 5.0f;
constexpr f32 JINGLE_LEAD = 2.0f;               // the jingle starts this long before PARTEND
constexpr u32 STREAM_SEEKABLE = 0x20000;

} // namespace

// The name device in the initializer of font means the constructor's argument. The member of that
// name is declared later than font and has no value yet at that point.
CPart::CPart(CRenderDevice* device)
    : font(device ? device->GetFont("font1.png") : nullptr),
      device(device)
{
}

CPart::~CPart()
{
    // The thread reads this part's sample file: it ends before anything here goes.
    if (jingle && startedJingle)
        jingle->Finish();
    Stop();
}

// The same clock as GetTime, narrowed to f32 after the subtraction to compare with the block
// times.
f32 CPart::PartTime() const
{
    return f32(::GetTime() - double(partStart));
}

double CPart::GetTime()
{
    // The "::" matters: without it the call would find this method again and recurse without end.
    return ::GetTime() - double(partStart);
}

bool CPart::Start()
{
    if (device)
        device->EvictManagedTextures();
    // Shown before the layers and the music are loaded, so that the picture is on screen while
    // that work goes on.
    ShowLoadingImage();

    for (TimeBlock& block : timeBlocks) {
        block.done = 0;
        // A PARTEND in the block at 60 makes the jingle due after 58.
        for (const LayerOperation& operation : block.operations)
            if (operation.kind == OperationKind::PartEnd)
                threadTime = block.time - JINGLE_LEAD;
    }

    // Opened now, because the jingle's thread later takes the data straight from this file object.
    if (!nextLoadSampleName.empty() && !sampleFile.Open(nextLoadSampleName.c_str()))
        Error("Cannot open [%s]", nextLoadSampleName.c_str());

    // Only the first negative block runs now, and only its CREATEs. It is then
    // done for good: the walk of Run passes over it as if it were gone, and the
    // nested operations its layers saw stay where they were.
    auto first = std::find_if(timeBlocks.begin(), timeBlocks.end(),
                              [](const TimeBlock& block) { return block.time < 0.0f; });
    if (first != timeBlocks.end()) {
        for (const LayerOperation& operation : first->operations)
            if (operation.kind == OperationKind::Create)
                CreateLayer(operation, nullptr);
        if (!first->desc.empty())
            descriptions.push_back({first->desc, DESCRIPTION_SECONDS});
        first->done = 1;
    }

    LoadMusic();
    // Replaces whatever start time the layers took on while they were created, before the part's
    // clock was set.
    for (auto& layer : layers)
        layer->SetStartTime(-1.0f);
    // Set after all loading, so the time spent on it does not count as part time.
    partStart = f32(::GetTime());
    // Comes last: a jingle handed over to this part is told only now that loading is done.
    SignalLoadingDone();
    return true;
}

void CPart::ShowLoadingImage()
{
    if (loadingImageName.empty() || !device)
        return;
    loadingTexture = device->CreateTexture();
    if (loadingTexture)
        loadingTexture->Load(loadingImageName, 0, 0);

    device->SetOrtho(1.0f, 1.0f, 1.0f, -1.0f);
    device->SetLighting(false);
    device->SetAlphaBlendEnable(false);
    device->SetZEnable(false);

    struct Corner { f32 x, y, u, v; };
    // The corners are in triangle strip order, right side first. The v coordinate runs against y,
    // so the top of the picture lies at y = 0.5, and the texture coordinates stay 0.002 inside
    // each edge.
    static constexpr Corner corners[4] = {
        {0.5f, -0.5f, 0.998f, 0.998f},
        {0.5f, 0.5f, 0.998f, 0.002f},
        {-0.5f, -0.5f, 0.002f, 0.998f},
        {-0.5f, 0.5f, 0.002f, 0.002f},
    };
    Vertex quad[4];
    for (int i = 0; i < 4; ++i) {
        quad[i].x = corners[i].x;
        quad[i].y = corners[i].y;
        quad[i].diffuse = 0xFFFFFFFF;
        quad[i].tu = corners[i].u;
        quad[i].tv = corners[i].v;
    }

    device->BeginScene();
    device->SetTexture(0, loadingTexture);
    device->Draw(PRIM_TRIANGLESTRIP, quad, 4);
    device->EndScene();
    // Flip puts the drawn picture on screen; the Clear after it is for the next frame, and the
    // texture is no longer needed.
    device->Flip(0);
    device->Clear(0);
    device->DeleteTexture(loadingTexture);
    loadingTexture = nullptr;
}

std::unique_ptr<CFile> CPart::OpenMusicFile(const std::string& name, u32& size)
{
    auto file = std::make_unique<CFile>();
    if (!file->Open(name.c_str()))
        Error("Cannot open [%s]", name.c_str());
    // Seeking to the end yields the size; the second Seek goes back to the start.
    size = file->Seek(0, 2);
    file->Seek(0, 0);
    return file;
}

void CPart::LoadMusic()
{
    const CSound* audio = device ? device->sound : nullptr;
    if (!musicStreamName.empty()) {
        u32 size = 0;
        // The file is opened even without a sound device, so a missing music file raises Error
        // there too.
        musicFile = OpenMusicFile(musicStreamName, size);
        if (audio) {
            // The leading 1 tells BASS to play from memory, so the file object has to stay alive
            // until the stream is freed in Stop.
            musicStream = audio->BASS_StreamCreateFile(1, musicFile->GetData(), 0, size, STREAM_SEEKABLE);
            if (!musicStream)
                Error("Unknown SoundSystem error.");
            audio->BASS_StreamPlay(musicStream, 1, 0);
        }
    }
    if (!moduleMusicName.empty()) {
        u32 size = 0;
        moduleFile = OpenMusicFile(moduleMusicName, size);
        if (audio) {
            moduleMusic = audio->BASS_MusicLoad(1, moduleFile->GetData(), 0, size, 0);
            if (!moduleMusic)
                Error("Unknown SoundSystem error.");
            audio->BASS_MusicPlay(moduleMusic);
        }
    }
}

bool CPart::Run()
{
    // Read once, so that all blocks of this frame are tested against the same time and their new
    // layers share one start time.
    const f32 t = PartTime();
    // A jingle that is already set, whether started here or handed over, keeps a second one from
    // starting.
    if (!jingle && threadTime < t && !nextLoadSampleName.empty())
        StartLoadingSample();

    std::vector<CLayer*> newLayers;
    for (TimeBlock& block : timeBlocks) {
        if (block.time <= t && !block.done) {
            // END and PARTEND leave at once: later blocks do not run and nothing is drawn in this
            // frame. Negative blocks that Start passed over are still not done and run here in the
            // first frame.
            if (!RunBlock(block, &newLayers))
                return false;
        } else if (block.done && block.time > t) {
            break;
        }
    }

    // Start times are in engine time, so the start of the part is added back to the part time.
    for (CLayer* layer : newLayers)
        layer->SetStartTime(t + partStart);
    for (auto& layer : layers)
        layer->RenderIfActive();
    RemoveOneExpiredLayer();
    DrawDescriptions();
    return true;
}

bool CPart::RunBlock(TimeBlock& block, std::vector<CLayer*>* newLayers)
{
    // The expiry is in part time: a text that appears at 12 may go after 17.
    if (!block.desc.empty())
        descriptions.push_back({block.desc, PartTime() + DESCRIPTION_SECONDS});
    // Marked before the operations run, so a block that is left early through END or PARTEND does
    // not run again.
    block.done = 1;
    for (const LayerOperation& operation : block.operations) {
        switch (operation.kind) {
        case OperationKind::Create:
            CreateLayer(operation, newLayers);
            break;
        case OperationKind::Update:
            UpdateLayer(operation);
            break;
        case OperationKind::Delete:
            DeleteLayer(operation, newLayers);
            break;
        case OperationKind::End:
            endFlag = 1;
            return false;
        case OperationKind::PartEnd:
            return false;
        case OperationKind::Other:
            break;
        }
    }
    return true;
}

void CPart::CreateLayer(const LayerOperation& operation, std::vector<CLayer*>* newLayers)
{
    std::unique_ptr<CLayer> made(CLayerFactory::CreateLayer(operation.target, device, &operation.nested));
    // Taken before the move below, which leaves the unique_ptr empty.
    CLayer* layer = made.get();
    // The list is in drawing order, so the front is drawn first and lies beneath the others.
    if (operation.insertBottom)
        layers.push_front(std::move(made));
    else
        layers.push_back(std::move(made));
    if (!operation.name.empty())
        layer->SetName(operation.name);
    // The parameters are set before Init, so Init already finds the script's values, and the
    // nested operations follow on the initialized layer.
    for (const ScriptParam& param : operation.params)
        layer->SetParameter(param.name, param.value);
    if (newLayers)
        newLayers->push_back(layer);
    layer->Init();
    layer->ProcessChildOperations(&operation.nested);
}

// When names repeat, the first layer in drawing order is found; end() means there is none.
CPart::LayerList::iterator CPart::FindLayer(const std::string& name)
{
    return std::find_if(layers.begin(), layers.end(),
                        [&](const std::unique_ptr<CLayer>& layer) { return layer->GetName() == name; });
}

void CPart::UpdateLayer(const LayerOperation& operation)
{
    auto found = FindLayer(operation.target);
    if (found == layers.end())
        Error("Could not find any layer named [%s].", operation.target.c_str());
    CLayer* layer = found->get();
    for (const ScriptParam& param : operation.params)
        layer->SetParameter(param.name, param.value);
    if (operation.restart)
        layer->SetStartTime(-1.0f);
    layer->ProcessChildOperations(&operation.nested);
    // splice relinks the node within the same list, so the layer keeps its address and pointers
    // collected in this frame stay valid.
    if (operation.move == MoveTarget::Top)
        layers.splice(layers.end(), layers, found);
    else if (operation.move == MoveTarget::Bottom)
        layers.splice(layers.begin(), layers, found);
}

void CPart::DeleteLayer(const LayerOperation& operation, std::vector<CLayer*>* newLayers)
{
    auto found = FindLayer(operation.target);
    // Deleting a layer that is not there is ignored, whereas UpdateLayer raises Error for it.
    if (found == layers.end())
        return;
    // A layer can be created and deleted in the same frame. Its pointer has to leave the list
    // first, or Run would set the start time of a destroyed layer.
    if (newLayers)
        std::erase(*newLayers, found->get());
    RemoveLayer(found);
}

void CPart::RemoveLayer(LayerList::iterator layer)
{
    (*layer)->Release();
    layers.erase(layer);
}

void CPart::RemoveOneExpiredLayer()
{
    auto expired = std::find_if(layers.begin(), layers.end(), [](const std::unique_ptr<CLayer>& layer) {
        return !layer->IsAlive() && layer->GetAutoDelete();
    });
    if (expired != layers.end())
        RemoveLayer(expired);
}

void CPart::DrawDescriptions()
{
    if (!showDesc)
        return;
    if (font && device) {
        const DisplayMode* mode = device->GetSelectedMode();
        const i32 screenHeight = i32(mode ? mode->height : device->height);
        const i32 lineHeight = i32(font->GetHeight()) + 4;
        i32 line = 1;
        // Lines stack upwards from the bottom, the oldest lowest: with a screen height of 480 and
        // a font height of 16 they are drawn at 460, 440 and so on.
        for (const Description& description : descriptions)
            font->Printf(0, 10, screenHeight - lineHeight * line++, "%s", description.text.c_str());
    }
    if (!descriptions.empty() && PartTime() > descriptions.back().expiry)
        descriptions.pop_back();
}

bool CPart::Stop()
{
    while (!layers.empty())
        RemoveLayer(layers.begin());

    const CSound* audio = device ? device->sound : nullptr;
    // The file pointer tells whether the music was loaded and not yet freed, which makes a second
    // call harmless. The stream is freed before the memory it plays from.
    if (musicFile && !musicStreamName.empty()) {
        if (audio) {
            audio->BASS_ChannelStop(musicStream);
            audio->BASS_StreamFree(musicStream);
        }
        musicStream = 0;
        musicFile.reset();
    }
    if (moduleFile && !moduleMusicName.empty()) {
        if (audio) {
            audio->BASS_ChannelStop(moduleMusic);
            audio->BASS_MusicFree(moduleMusic);
        }
        moduleMusic = 0;
        moduleFile.reset();
    }
    return true;
}

void CPart::StartLoadingSample()
{
    if (nextLoadSampleName.empty())
        return;
    // The member is set before the thread starts, because PlayLoadingSample reaches the jingle
    // through it.
    jingle = std::make_shared<CLoadingJingle>();
    startedJingle = 1;
    jingle->Start([this] { PlayLoadingSample(); });
}

void CPart::SignalLoadingDone()
{
    if (jingle)
        jingle->Signal();
}

void CPart::PlayLoadingSample()
{
    // On the jingle's thread.
    jingle->Play(device ? device->sound : nullptr, sampleFile.GetData(), sampleFile.GetSize());
}
