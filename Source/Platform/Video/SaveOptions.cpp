// The compressors this FFmpeg offers and the choice among them.
#include "Platform/Video/Vfw.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace {

// Null until SetSaveOptionsChooser is called, and null again if it is passed null; AVISaveOptions
// then falls back to ChooseDefaultSaveOptions.
SaveOptionsChooser g_chooser = nullptr;

std::vector<VideoCompressor> FindCompressors()
{
    // The order here is the order the user sees. The three flags are quality, keyFrames and
    // dataRate, so Motion JPEG takes only a quality and FFV1 only a key-frame interval.
    const VideoCompressor known[] = {
        {comptypeDIB,                   "Full Frames (Uncompressed)", "rawvideo", false, false, false},
        {mmioFOURCC('M', 'J', 'P', 'G'), "Motion JPEG",               "mjpeg",    true,  false, false},
        {mmioFOURCC('F', 'F', 'V', '1'), "FFV1 (lossless)",           "ffv1",     false, true,  false},
        {mmioFOURCC('X', 'V', 'I', 'D'), "MPEG-4 part 2",             "mpeg4",    true,  true,  true},
        {mmioFOURCC('H', '2', '6', '4'), "H.264",                     "libx264",  true,  true,  true},
    };
    std::vector<VideoCompressor> found;
    // Encoders depend on how libavcodec was built, so each is looked up by name. A build without
    // libx264, for example, drops H.264 and keeps the others in order.
    for (const VideoCompressor& compressor : known)
        if (avcodec_find_encoder_by_name(compressor.encoder.c_str()))
            found.push_back(compressor);
    return found;
}

bool IsOffered(FOURCC handler)
{
    for (const VideoCompressor& compressor : GetVideoCompressors())
        if (compressor.fccHandler == handler)
            return true;
    return false;
}

} // namespace

const std::vector<VideoCompressor>& GetVideoCompressors()
{
    // Probed once, on the first call. The returned reference, and the list handed to the chooser,
    // stay valid and unchanged afterwards.
    static const std::vector<VideoCompressor> compressors = FindCompressors();
    return compressors;
}

AVICOMPRESSOPTIONS DefaultCompressOptions()
{
    AVICOMPRESSOPTIONS options = {};
    options.fccType = streamtypeVIDEO;
    options.fccHandler = IsOffered(mmioFOURCC('M', 'J', 'P', 'G')) ? mmioFOURCC('M', 'J', 'P', 'G') : comptypeDIB;
    options.dwQuality = 7500;
    // Without this flag AVISaveOptions would discard these options on a later call and start from
    // the defaults again.
    options.dwFlags = AVICOMPRESSF_VALID;
    return options;
}

void SetSaveOptionsChooser(SaveOptionsChooser chooser)
{
    g_chooser = chooser;
}

BOOL ChooseDefaultSaveOptions(HWND, UINT, const std::vector<VideoCompressor>&, AVICOMPRESSOPTIONS* options)
{
    *options = DefaultCompressOptions();
    return 1;
}

BOOL AVISaveOptions(HWND parent, UINT flags, int streamCount, PAVISTREAM* streams, LPAVICOMPRESSOPTIONS* options)
{
    if (streamCount < 1 || !streams || !options)
        return 0;
    for (int i = 0; i < streamCount; ++i) {
        AVICOMPRESSOPTIONS* chosen = options[i];
        if (!streams[i] || !chosen)
            return 0;
        // The chooser edits this copy, so a cancel leaves the caller's options for this stream
        // untouched. An earlier choice is kept only if it is marked valid and its compressor is
        // still offered.
        AVICOMPRESSOPTIONS offer = chosen->dwFlags & AVICOMPRESSF_VALID && IsOffered(chosen->fccHandler)
                                       ? *chosen
                                       : DefaultCompressOptions();
        const SaveOptionsChooser chooser = g_chooser ? g_chooser : ChooseDefaultSaveOptions;
        // A cancel ends the whole call. With three streams and a cancel on the second, the first
        // already has its new options and the other two keep their old ones.
        if (!chooser(parent, flags, GetVideoCompressors(), &offer))
            return 0;
        // Set after the chooser returns, so these hold whatever it wrote; the valid flag lets the
        // next call prefill from this choice.
        offer.fccType = streamtypeVIDEO;
        offer.dwFlags |= AVICOMPRESSF_VALID;
        *chosen = offer;
    }
    return 1;
}

HRESULT AVISaveOptionsFree(int streamCount, LPAVICOMPRESSOPTIONS* options)
{
    // Nothing is allocated behind lpFormat or lpParms here; clear them as the
    // caller expects after the call.
    for (int i = 0; options && i < streamCount; ++i) {
        if (!options[i])
            continue;
        options[i]->lpFormat = nullptr;
        options[i]->cbFormat = 0;
        options[i]->lpParms = nullptr;
        options[i]->cbParms = 0;
    }
    return AVIERR_OK;
}
