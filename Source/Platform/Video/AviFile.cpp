// AVI files, their video stream and the compressed stream over libavformat and
// libavcodec. Handles are reference counted as the COM objects they stand for:
// a stream keeps its file alive, a compressed stream its source, and the file
// gets its index and trailer when the last reference goes.
#include "Platform/Video/Vfw.h"

#include <algorithm>
#include <cstring>
#include <memory>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

namespace {

constexpr LONG MAX_FRAME_SIDE = 16384;
constexpr DWORD DEFAULT_QUALITY = 7500;

// avcodec_free_context, av_frame_free and av_packet_free take the address of a pointer and null
// it; here that is the deleter's own parameter.
struct CodecContextFree { void operator()(AVCodecContext* c) const { avcodec_free_context(&c); } };
struct FrameFree        { void operator()(AVFrame* f) const { av_frame_free(&f); } };
struct PacketFree       { void operator()(AVPacket* p) const { av_packet_free(&p); } };
struct ScalerFree       { void operator()(SwsContext* s) const { sws_freeContext(s); } };

int g_libraryUsers = 0;

} // namespace

// The output behind a PAVIFILE. Opening gives one reference, and the plain and the compressed
// stream add one each, so with all three handles out refs is 3 and the trailer waits for the last
// release.
struct IAVIFile {
                    ~IAVIFile();
    HRESULT         WriteHeader();
    HRESULT         WritePacket(AVPacket* packet, AVRational from, AVStream* stream);

    ULONG           refs = 1;
    AVFormatContext* context = nullptr;   // owns the output
    bool            hasStream = false;
    // Guards the trailer, which libavformat allows only after a header was written successfully.
    bool            headerWritten = false;
};

// One type serves two roles. A plain stream, made from a file, has no source and carries the frame
// rate in info; a compressed stream has a source and is the one that accepts a format and frames.
// The calls go format, then frames at rising positions, then release, which drains the encoder.
struct IAVIStream {
                    ~IAVIStream();
    HRESULT         SetFormat(const BITMAPINFOHEADER& format);
    HRESULT         Write(LONG position, const std::uint8_t* frame, LONG* bytesWritten);
    void            Drain();

    ULONG           refs = 1;
    IAVIFile*       file = nullptr;       // one reference held
    IAVIStream*     source = nullptr;     // a compressed stream's source; one reference held
    bool            hasCompressed = false;
    AVISTREAMINFOA  info = {};

    // The compressed stream's state.
    AVICOMPRESSOPTIONS options = {};
    const VideoCompressor* compressor = nullptr;
    bool            formatSet = false;
    BITMAPINFOHEADER format = {};
    AVStream*       stream = nullptr;     // belongs to the file's context
    std::unique_ptr<AVCodecContext, CodecContextFree> codec;   // null for full frames
    std::unique_ptr<SwsContext, ScalerFree> scaler;
    std::unique_ptr<AVFrame, FrameFree> picture;
    std::unique_ptr<AVFrame, FrameFree> rows;      // borrows each written frame's bytes
    std::unique_ptr<AVPacket, PacketFree> packet;
    // Lowest position the next write may use. Gaps are allowed: after position 4, a write at 7
    // passes and one at 4 is refused.
    std::int64_t    nextPosition = 0;

private:
    HRESULT         OpenCodec();
    HRESULT         WriteFullFrame(LONG position, const std::uint8_t* frame, LONG* bytesWritten);
    HRESULT         WriteCompressed(LONG position, const std::uint8_t* frame, LONG* bytesWritten);
    HRESULT         ReceivePackets(LONG* bytesWritten);
};

// The trailer needs the output still open, and pb lives in the context, so the context is freed
// last. A file whose open failed arrives here without a header and gets no trailer.
IAVIFile::~IAVIFile()
{
    if (!context)
        return;
    if (headerWritten)
        av_write_trailer(context);
    avio_closep(&context->pb);
    avformat_free_context(context);
}

HRESULT IAVIFile::WriteHeader()
{
    AVDictionary* muxerOptions = nullptr;
    // The frames arrive bottom-up and are stored so, with a positive height.
    av_dict_set(&muxerOptions, "flipped_raw_rgb", "1", 0);
    const int result = avformat_write_header(context, &muxerOptions);
    // avformat_write_header leaves the options it did not consume in the dictionary, so it is
    // freed on success and failure alike.
    av_dict_free(&muxerOptions);
    if (result < 0)
        return AVIERR_FILEWRITE;
    headerWritten = true;
    return AVIERR_OK;
}

// Sends one packet to the muxer, its times converted from the given unit to the stream's, which
// libavformat may change while writing the header. The packet comes back empty, on failure too, so
// a caller can refill it but must read its size beforehand.
HRESULT IAVIFile::WritePacket(AVPacket* packet, AVRational from, AVStream* stream)
{
    av_packet_rescale_ts(packet, from, stream->time_base);
    packet->stream_index = stream->index;
    const int result = av_write_frame(context, packet);
    av_packet_unref(packet);
    // Output is buffered, so a failed disk write may show in pb->error rather than in the result
    // of the call.
    return result < 0 || context->pb->error < 0 ? AVIERR_FILEWRITE : AVIERR_OK;
}

IAVIStream::~IAVIStream()
{
    // Cleared before the release below, which may delete the source.
    if (source)
        source->hasCompressed = false;
    if (source)
        AVIStreamRelease(source);
    if (file)
        AVIFileRelease(file);
}

namespace {

// Handler 0 means uncompressed frames. The result points into the list from GetVideoCompressors
// and is kept in the compressed stream, so that list has to outlive the stream.
const VideoCompressor* FindCompressor(FOURCC handler)
{
    if (handler == 0)
        handler = comptypeDIB;
    for (const VideoCompressor& compressor : GetVideoCompressors())
        if (compressor.fccHandler == handler)
            return &compressor;
    return nullptr;
}

// Incoming rows are packed: 5 pixels take 15 bytes, with no padding to 16.
size_t RowBytes(const BITMAPINFOHEADER& format) { return size_t(format.biWidth) * 3; }
size_t ImageBytes(const BITMAPINFOHEADER& format) { return RowBytes(format) * size_t(format.biHeight); }

// Accepts uncompressed 24-bit bottom-up frames; a negative height, which marks top-down rows, is
// refused. The side limit also keeps later int casts in range: 16384 * 3 * 16384 is 805306368
// bytes.
bool IsSupportedFormat(const BITMAPINFOHEADER& format)
{
    return format.biSize >= sizeof(BITMAPINFOHEADER) && format.biWidth > 0 && format.biHeight > 0 &&
           format.biWidth <= MAX_FRAME_SIDE && format.biHeight <= MAX_FRAME_SIDE && format.biPlanes == 1 &&
           format.biBitCount == 24 && format.biCompression == BI_RGB &&
           (format.biSizeImage == 0 || format.biSizeImage == ImageBytes(format));
}

// Gives the wanted format if the encoder lists it or has no list, otherwise the listed format that
// loses least from BGR24.
AVPixelFormat PictureFormat(const VideoCompressor& compressor, const AVCodec* codec)
{
    AVPixelFormat wanted = AV_PIX_FMT_YUV420P;
    if (compressor.encoder == "mjpeg")
        wanted = AV_PIX_FMT_YUVJ420P;
    else if (compressor.encoder == "ffv1")
        wanted = AV_PIX_FMT_BGR0;             // lossless: stays RGB
    if (!codec->pix_fmts)
        return wanted;
    for (const AVPixelFormat* format = codec->pix_fmts; *format != AV_PIX_FMT_NONE; ++format)
        if (*format == wanted)
            return wanted;
    return avcodec_find_best_pix_fmt_of_list(codec->pix_fmts, AV_PIX_FMT_BGR24, 0, nullptr);
}

// Quality 0..10000 as a quantiser of 31 (worst) down to 2.
int QuantiserFor(DWORD quality) { return 2 + int((10000 - quality) * 29 / 10000); }

} // namespace

// Prepares the encoder, the picture it reads, the scaler that fills this picture, and the stream's
// parameters. SetFormat must have stored format and created stream first. After a failure some
// members may be set, but formatSet stays false, which keeps AVIStreamWrite and Drain from using
// the codec.
HRESULT IAVIStream::OpenCodec()
{
    const AVCodec* encoder = avcodec_find_encoder_by_name(compressor->encoder.c_str());
    if (!encoder)
        return AVIERR_NOCOMPRESSOR;
    codec.reset(avcodec_alloc_context3(encoder));
    picture.reset(av_frame_alloc());
    if (!codec || !picture)
        return AVIERR_MEMORY;
    AVCodecContext* c = codec.get();
    c->width = format.biWidth;
    c->height = format.biHeight;
    // One time unit is one frame, so positions serve directly as timestamps: rate 30000 with scale
    // 1001 gives 1001/30000 second. AVIFileCreateStreamA has already refused zero and values
    // beyond int.
    c->time_base = AVRational{int(info.dwScale), int(info.dwRate)};
    c->framerate = AVRational{int(info.dwRate), int(info.dwScale)};
    c->pix_fmt = PictureFormat(*compressor, encoder);
    c->thread_count = 0;
    c->max_b_frames = 0;                      // AVI keeps frames in display order
    if (c->pix_fmt == AV_PIX_FMT_YUVJ420P)
        c->color_range = AVCOL_RANGE_JPEG;
    if (compressor->keyFrames && options.dwFlags & AVICOMPRESSF_KEYFRAMES && options.dwKeyFrameEvery > 0)
        c->gop_size = int(std::min<DWORD>(options.dwKeyFrameEvery, 100000));
    // The default marker is matched before the clamp, which would otherwise take it for a plain
    // quality number. The clamp keeps the unsigned 10000 - quality below from wrapping.
    const DWORD quality = options.dwQuality == ICQUALITY_DEFAULT ? DEFAULT_QUALITY
                                                                 : std::min(options.dwQuality, ICQUALITY_HIGH);
    // A requested data rate wins over quality; if neither applies, the encoder's own defaults
    // stand. The product is 64-bit, as a DWORD times 8 can exceed 32 bits.
    if (compressor->dataRate && options.dwFlags & AVICOMPRESSF_DATARATE && options.dwBytesPerSecond > 0) {
        c->bit_rate = std::int64_t(options.dwBytesPerSecond) * 8;
    } else if (compressor->quality && compressor->encoder == "libx264") {
        // The crf scale runs the other way, with 0 the best: quality 7500 gives 2500 * 51 / 10000
        // = 12.75.
        av_opt_set_double(c->priv_data, "crf", (10000 - quality) * 51.0 / 10000, 0);
    } else if (compressor->quality) {
        c->flags |= AV_CODEC_FLAG_QSCALE;
        // Quality 7500 gives quantiser 2 + 7 = 9, since 2500 * 29 / 10000 truncates to 7.
        // FF_QP2LAMBDA converts it to the unit libavcodec expects.
        c->global_quality = QuantiserFor(quality) * FF_QP2LAMBDA;
    }
    if (file->context->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c, encoder, nullptr) < 0)
        return AVIERR_BADFORMAT;

    // av_frame_get_buffer sizes its allocation from these three fields, so they come first.
    picture->format = c->pix_fmt;
    picture->width = c->width;
    picture->height = c->height;
    if (av_frame_get_buffer(picture.get(), 0) < 0)
        return AVIERR_MEMORY;
    // The colour conversion runs in slices on every core, as the compressor does.
    scaler.reset(sws_alloc_context());
    rows.reset(av_frame_alloc());
    if (!scaler || !rows)
        return AVIERR_MEMORY;
    // The options must be in place before sws_init_context, which builds the conversion from them.
    // Source and target sizes match, so just the pixel format changes.
    SwsContext* s = scaler.get();
    av_opt_set_int(s, "srcw", c->width, 0);
    av_opt_set_int(s, "srch", c->height, 0);
    av_opt_set_int(s, "src_format", AV_PIX_FMT_BGR24, 0);
    av_opt_set_int(s, "dstw", c->width, 0);
    av_opt_set_int(s, "dsth", c->height, 0);
    av_opt_set_int(s, "dst_format", c->pix_fmt, 0);
    av_opt_set_int(s, "sws_flags", SWS_BICUBIC, 0);
    av_opt_set_int(s, "threads", 0, 0);
    if (sws_init_context(s, nullptr, nullptr) < 0)
        return AVIERR_BADFORMAT;
    // No buffer is allocated for rows; WriteCompressed points it at the caller's frame.
    rows->format = AV_PIX_FMT_BGR24;
    rows->width = c->width;
    rows->height = c->height;
    // Copied after the encoder is open, when any header data it produces exists. The tag is set
    // afterwards because this copy would overwrite it.
    if (avcodec_parameters_from_context(stream->codecpar, c) < 0)
        return AVIERR_MEMORY;
    stream->codecpar->codec_tag = compressor->fccHandler;
    return AVIERR_OK;
}

// The stream must exist before OpenCodec, which fills its parameters, and those must be complete
// before the header is written from them. Uncompressed output skips OpenCodec, and the null codec
// that remains is what makes Write choose full frames.
HRESULT IAVIStream::SetFormat(const BITMAPINFOHEADER& wanted)
{
    format = wanted;
    format.biSizeImage = DWORD(ImageBytes(format));
    stream = avformat_new_stream(file->context, nullptr);
    packet.reset(av_packet_alloc());
    if (!stream || !packet)
        return AVIERR_MEMORY;
    stream->time_base = AVRational{int(info.dwScale), int(info.dwRate)};
    stream->avg_frame_rate = AVRational{int(info.dwRate), int(info.dwScale)};
    if (compressor->fccHandler == comptypeDIB) {
        AVCodecParameters* p = stream->codecpar;
        p->codec_type = AVMEDIA_TYPE_VIDEO;
        p->codec_id = AV_CODEC_ID_RAWVIDEO;
        p->codec_tag = 0;                     // BI_RGB
        p->format = AV_PIX_FMT_BGR24;
        p->width = format.biWidth;
        p->height = format.biHeight;
        p->bits_per_coded_sample = 24;
    } else if (const HRESULT result = OpenCodec(); FAILED(result)) {
        return result;
    }
    formatSet = true;
    return file->WriteHeader();
}

HRESULT IAVIStream::Write(LONG position, const std::uint8_t* frame, LONG* bytesWritten)
{
    const HRESULT result = codec ? WriteCompressed(position, frame, bytesWritten)
                                 : WriteFullFrame(position, frame, bytesWritten);
    // Advances whatever the result, so a position whose write failed is not accepted again. The
    // sum is 64-bit so that the largest LONG does not overflow.
    nextPosition = std::int64_t(position) + 1;
    return result;
}

HRESULT IAVIStream::WriteFullFrame(LONG position, const std::uint8_t* frame, LONG* bytesWritten)
{
    // Stored rows are padded to four bytes, as every reader of the format expects.
    const size_t rowBytes = RowBytes(format);
    // Rounds up to a multiple of four: 15 becomes 16, while 12 stays 12 and takes the single copy
    // below.
    const size_t storedRow = (rowBytes + 3) & ~size_t(3);
    if (av_new_packet(packet.get(), int(storedRow * size_t(format.biHeight))) < 0)
        return AVIERR_MEMORY;
    if (storedRow == rowBytes) {
        std::memcpy(packet->data, frame, ImageBytes(format));
    } else {
        // Zeroes the padding bytes, which the row copies leave untouched and av_new_packet does
        // not initialise.
        std::memset(packet->data, 0, size_t(packet->size));
        for (LONG row = 0; row < format.biHeight; ++row)
            std::memcpy(packet->data + size_t(row) * storedRow, frame + size_t(row) * rowBytes, rowBytes);
    }
    packet->pts = packet->dts = position;
    packet->duration = 1;
    packet->flags |= AV_PKT_FLAG_KEY;
    // Read here because WritePacket empties the packet. The count includes row padding.
    if (bytesWritten)
        *bytesWritten = packet->size;
    return file->WritePacket(packet.get(), stream->time_base, stream);
}

// Converts the frame into picture and hands it to the encoder, then writes out whatever packets
// are ready. These may belong to earlier frames, or there may be none yet.
HRESULT IAVIStream::WriteCompressed(LONG position, const std::uint8_t* frame, LONG* bytesWritten)
{
    // The encoder may still hold a reference to the previous picture; this gives picture a buffer
    // of its own if so, since overwriting a shared one would corrupt a frame still being encoded.
    if (av_frame_make_writable(picture.get()) < 0)
        return AVIERR_MEMORY;
    // Read the bottom-up rows from the last one up, so the picture is top-down.
    const int rowBytes = int(RowBytes(format));
    // With 240 rows of 960 bytes, reading starts at byte 239 * 960 = 229440, and the negative line
    // size steps back one row at a time to byte 0.
    rows->data[0] = const_cast<std::uint8_t*>(frame) + size_t(format.biHeight - 1) * size_t(rowBytes);
    rows->linesize[0] = -rowBytes;
    if (sws_scale_frame(scaler.get(), picture.get(), rows.get()) < 0)
        return AVIERR_COMPRESSOR;
    picture->pts = position;
    picture->quality = codec->global_quality;   // a fixed quantiser is read from each picture
    if (avcodec_send_frame(codec.get(), picture.get()) < 0)
        return AVIERR_COMPRESSOR;
    return ReceivePackets(bytesWritten);
}

// Takes packets until the encoder wants another frame (EAGAIN) or has finished (EOF); neither is
// an error. A failed file write is remembered while the loop goes on emptying the encoder, but an
// encoder error returns at once and leaves bytesWritten unset.
HRESULT IAVIStream::ReceivePackets(LONG* bytesWritten)
{
    LONG bytes = 0;
    HRESULT result = AVIERR_OK;
    for (;;) {
        const int received = avcodec_receive_packet(codec.get(), packet.get());
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            break;
        if (received < 0)
            return AVIERR_COMPRESSOR;
        // Added before WritePacket, which resets the size.
        bytes += packet->size;
        if (const HRESULT written = file->WritePacket(packet.get(), codec->time_base, stream); FAILED(written))
            result = written;
    }
    if (bytesWritten)
        *bytesWritten = bytes;
    return result;
}

// A null frame tells the encoder that no more input follows, so it gives up the packets it held
// back. It must run while the file reference is held. Errors are dropped, as a release returns
// just a count.
void IAVIStream::Drain()
{
    if (!codec || !formatSet)
        return;
    if (avcodec_send_frame(codec.get(), nullptr) >= 0)
        ReceivePackets(nullptr);
}

DWORD VideoForWindowsVersion()
{
    return 0x010A0000;
}

void AVIFileInit()
{
    // Just the first user sets the log level; later nested calls only raise the count.
    if (g_libraryUsers++ == 0)
        av_log_set_level(AV_LOG_ERROR);
}

void AVIFileExit()
{
    // Surplus calls are ignored, so the count stays at zero or above.
    if (g_libraryUsers > 0)
        --g_libraryUsers;
}

HRESULT AVIFileOpenA(PAVIFILE* file, const char* name, UINT mode, CLSID*)
{
    if (!file)
        return AVIERR_BADPARAM;
    *file = nullptr;
    // Both flags are required: files are created for writing, and opening one to read is
    // unsupported.
    if ((mode & (OF_WRITE | OF_CREATE)) != (OF_WRITE | OF_CREATE))
        return AVIERR_UNSUPPORTED;
    if (!name || !*name)
        return AVIERR_FILEOPEN;
    // Until the release at the end, unique_ptr owns the file, so an early return runs the
    // destructor and frees the context.
    auto made = std::make_unique<IAVIFile>();
    if (avformat_alloc_output_context2(&made->context, nullptr, "avi", nullptr) < 0)
        return AVIERR_MEMORY;
    // The name is a file name, never a protocol ("pipe:", "tcp://") for libavformat to follow.
    const std::string path = std::string("file:") + name;
    if (avio_open(&made->context->pb, path.c_str(), AVIO_FLAG_WRITE) < 0)
        return AVIERR_FILEOPEN;
    *file = made.release();
    return AVIERR_OK;
}

HRESULT AVIFileCreateStreamA(PAVIFILE file, PAVISTREAM* stream, AVISTREAMINFOA* info)
{
    if (!stream)
        return AVIERR_BADPARAM;
    *stream = nullptr;
    if (!file)
        return AVIERR_BADHANDLE;
    if (!info || info->dwRate == 0 || info->dwScale == 0 || info->dwRate > 0x7FFFFFFF || info->dwScale > 0x7FFFFFFF)
        return AVIERR_BADPARAM;
    // hasStream stays set for the life of the file, so releasing the stream does not make room for
    // another.
    if (info->fccType != streamtypeVIDEO || file->hasStream)
        return AVIERR_UNSUPPORTED;             // one video stream per file
    auto made = std::make_unique<IAVIStream>();
    made->info = *info;
    made->file = file;
    ++file->refs;
    file->hasStream = true;
    *stream = made.release();
    return AVIERR_OK;
}

ULONG AVIFileRelease(PAVIFILE file)
{
    if (!file)
        return 0;
    const ULONG left = --file->refs;
    if (left == 0)
        delete file;
    return left;
}

HRESULT AVIMakeCompressedStream(PAVISTREAM* compressed, PAVISTREAM source, AVICOMPRESSOPTIONS* options, CLSID*)
{
    if (!compressed)
        return AVIERR_BADPARAM;
    *compressed = nullptr;
    // A compressed stream cannot itself be the source of another.
    if (!source || source->source)
        return AVIERR_BADHANDLE;
    if (!options)
        return AVIERR_BADPARAM;
    const VideoCompressor* compressor = FindCompressor(options->fccHandler);
    if (!compressor)
        return AVIERR_NOCOMPRESSOR;
    if (source->hasCompressed)
        return AVIERR_UNSUPPORTED;
    auto made = std::make_unique<IAVIStream>();
    made->info = source->info;
    made->options = *options;
    made->compressor = compressor;
    made->file = source->file;
    // The compressed stream holds its own references to file and source, so the caller may release
    // those handles in any order.
    ++source->file->refs;
    made->source = source;
    ++source->refs;
    source->hasCompressed = true;
    *compressed = made.release();
    return AVIERR_OK;
}

HRESULT AVIStreamSetFormat(PAVISTREAM stream, LONG position, LPVOID format, LONG formatSize)
{
    if (!stream)
        return AVIERR_BADHANDLE;
    if (!stream->source || position != 0 || stream->formatSet)
        return AVIERR_UNSUPPORTED;             // frames go through a compressed stream; no format changes
    if (!format || formatSize < LONG(sizeof(BITMAPINFOHEADER)))
        return AVIERR_BADFORMAT;
    // Copied out because the caller's pointer need not be aligned for the struct. Bytes beyond the
    // header are ignored.
    BITMAPINFOHEADER header;
    std::memcpy(&header, format, sizeof header);
    if (!IsSupportedFormat(header))
        return AVIERR_BADFORMAT;
    return stream->SetFormat(header);
}

HRESULT AVIStreamWrite(PAVISTREAM stream, LONG start, LONG samples, LPVOID buffer, LONG bufferSize, DWORD,
                       LONG* samplesWritten, LONG* bytesWritten)
{
    // Both counts are cleared before any check, so a refused call reports zero.
    if (samplesWritten)
        *samplesWritten = 0;
    if (bytesWritten)
        *bytesWritten = 0;
    if (!stream)
        return AVIERR_BADHANDLE;
    if (!stream->source)
        return AVIERR_UNSUPPORTED;
    if (!stream->formatSet)
        return AVIERR_BADFORMAT;
    // One frame per call, at or after nextPosition.
    if (!buffer || samples != 1 || start < 0 || start < stream->nextPosition)
        return AVIERR_BADPARAM;
    // The size must match exactly, because the copy and the scaler read the whole image without
    // checking the buffer's length again.
    if (bufferSize < 0 || size_t(bufferSize) != ImageBytes(stream->format))
        return AVIERR_BADSIZE;
    const HRESULT result = stream->Write(start, static_cast<const std::uint8_t*>(buffer), bytesWritten);
    if (!FAILED(result) && samplesWritten)
        *samplesWritten = 1;
    return result;
}

ULONG AVIStreamRelease(PAVISTREAM stream)
{
    if (!stream)
        return 0;
    const ULONG left = --stream->refs;
    if (left == 0) {
        // Draining comes before the delete, whose destructor drops the file reference and may
        // write the trailer; the last packets must be in the file by then. For a plain stream it
        // does nothing.
        stream->Drain();
        delete stream;
    }
    return left;
}
