#pragma once
// One PART block of the script at run time: its time blocks run against the
// part's own clock, its music, its loading picture, the draw-ordered list of
// the layers it created and the DESC texts on screen. From 2 seconds before
// its PARTEND a thread plays the next-load jingle until the next part has
// finished starting.
#include "Foundation/File.h"
#include "Foundation/TimeBase.h"
#include "Foundation/Types.h"
#include "Script/Layer.h"
#include "Script/LoadingJingle.h"
#include "Script/ScriptRecords.h"

#include <limits>
#include <list>
#include <memory>
#include <string>
#include <vector>

class CRenderDevice;
class CTexture;
class CFont;

// A DESC text on screen.
struct Description {
    std::string     text;
    f32             expiry = 0.0f;       // part time after which it may go
};

class CPart : public CTimedObject {
public:
    explicit        CPart(CRenderDevice* device);
                    ~CPart() override;           // ends its jingle thread, then Stop

                    CPart(const CPart&) = delete;
    CPart&          operator=(const CPart&) = delete;

    bool            Start();                     // always true
    bool            Run();                       // one frame; false once END or PARTEND ran
    bool            Stop();                      // always true; a second call finds nothing left
    double          GetTime();                   // seconds since the part started

    void            LoadMusic();
    void            ShowLoadingImage();
    void            StartLoadingSample();
    void            SignalLoadingDone();
    void            PlayLoadingSample();         // on the jingle's thread

    // The jingle passes from part to part; a part that received one never
    // starts its own.
    std::shared_ptr<CLoadingJingle> GetLoadingJingle() const { return jingle; }
    void            SetLoadingJingle(std::shared_ptr<CLoadingJingle> handed) { jingle = std::move(handed); }

    const std::string&            GetLoadingImageName() const { return loadingImageName; }
    const std::vector<TimeBlock>& GetTimeBlocks() const { return timeBlocks; }
    const std::string&            GetMusicStreamName() const { return musicStreamName; }
    const std::string&            GetModuleMusicName() const { return moduleMusicName; }
    const std::string&            GetNextLoadSampleName() const { return nextLoadSampleName; }
    u8                            GetShowDesc() const { return showDesc; }
    CRenderDevice*                GetDevice() const { return device; }
    u8                            GetEndFlag() const { return endFlag; }
    const std::list<std::unique_ptr<CLayer>>& GetLayers() const { return layers; }
    const std::list<Description>& GetDescriptions() const { return descriptions; }

private:
    friend class CScriptParser;           // fills the names, SHOWDESC and the time blocks

    using LayerList = std::list<std::unique_ptr<CLayer>>;

    f32             PartTime() const;
    bool            RunBlock(TimeBlock& block, std::vector<CLayer*>* newLayers);
    void            CreateLayer(const LayerOperation& operation, std::vector<CLayer*>* newLayers);
    void            UpdateLayer(const LayerOperation& operation);
    void            DeleteLayer(const LayerOperation& operation, std::vector<CLayer*>* newLayers);
    LayerList::iterator FindLayer(const std::string& name);
    void            RemoveLayer(LayerList::iterator layer);
    void            RemoveOneExpiredLayer();
    void            DrawDescriptions();
    std::unique_ptr<CFile> OpenMusicFile(const std::string& name, u32& size);

    std::string             loadingImageName;     // LOADINGIMG
    CTexture*               loadingTexture = nullptr;   // only while it is shown
    std::vector<TimeBlock>  timeBlocks;           // sorted by time once parsed
    std::unique_ptr<CFile>  musicFile;            // the stream reads its memory while it plays
    std::unique_ptr<CFile>  moduleFile;
    std::string             musicStreamName;      // MUSICSTREAM
    std::string             moduleMusicName;      // MODSTREAM
    std::string             nextLoadSampleName;   // NEXTLOAD_SAMPLE
    CFont*                  font = nullptr;       // "font1.png"; not owned
    CFile                   sampleFile;
    LayerList               layers;               // drawing order: front first
    std::list<Description>  descriptions;         // oldest first
    u32                     musicStream = 0;
    u32                     moduleMusic = 0;
    f32                     partStart = 0.0f;     // engine time at the start
    u8                      showDesc = 0;         // SHOWDESC
    std::shared_ptr<CLoadingJingle> jingle;       // started here or handed over
    u8                      startedJingle = 0;    // this part ends the jingle's thread
    // Part time after which the jingle starts: the PARTEND block's time - 2;
    // without PARTEND, never.
    f32                     threadTime = std::numeric_limits<f32>::infinity();
    CRenderDevice*          device = nullptr;     // not owned
    u8                      endFlag = 0;          // END ran: the whole show ends after this part
};
