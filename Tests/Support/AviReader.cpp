/*
 * Fills an AviContents in two independent passes over one file. ReadAvi first lets
 * ReadHeaderChunks pick fields out of the raw bytes, then opens the file with FFmpeg, so the strh
 * and strf values may be present even when opened stays false. Each packet is copied in file order
 * and then sent to the decoder, and Receive turns whatever frames come out into BGR through ToBgr.
 */
#include "Support/AviReader.h"

#include <cstring>
#include <fstream>
#include <iterator>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace {

// Yields zero when the value would run past the end, so a truncated file gives zero fields instead
// of a failure. The bytes are taken in the host's order, and memcpy lets the offset be unaligned.
template <typename T>
T At(const std::string& bytes, size_t offset)
{
    T value{};
    if (offset + sizeof(T) <= bytes.size())
        std::memcpy(&value, bytes.data() + offset, sizeof(T));
    return value;
}

void ReadHeaderChunks(const std::string& path, AviContents& out)
{
    std::ifstream file(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const size_t strh = bytes.find("strh");
    if (strh == std::string::npos)
        return;
    // Skips the four-character id and the 32-bit chunk size. With "strh" found at 100, h is 108
    // and dwRate is read at 132.
    const size_t h = strh + 8;
    out.strh.fccType = At<u32>(bytes, h);
    out.strh.fccHandler = At<u32>(bytes, h + 4);
    out.strh.dwScale = At<u32>(bytes, h + 20);
    out.strh.dwRate = At<u32>(bytes, h + 24);
    out.strh.dwLength = At<u32>(bytes, h + 32);
    out.strh.dwQuality = At<u32>(bytes, h + 40);
    for (int i = 0; i < 4; ++i)
        out.strh.rcFrame[i] = At<i16>(bytes, h + 48 + 2 * i);
    // Searching from h onwards finds the format chunk that follows this stream header, not an
    // earlier match.
    const size_t strf = bytes.find("strf", h);
    if (strf == std::string::npos)
        return;
    const size_t f = strf + 8;
    out.strf.biSize = At<u32>(bytes, f);
    out.strf.biWidth = At<i32>(bytes, f + 4);
    out.strf.biHeight = At<i32>(bytes, f + 8);
    out.strf.biBitCount = At<u16>(bytes, f + 14);
    out.strf.biCompression = At<u32>(bytes, f + 16);
    out.strf.biSizeImage = At<u32>(bytes, f + 20);
}

std::vector<u8> ToBgr(const AVFrame* frame)
{
    const int width = frame->width, height = frame->height;
    std::vector<u8> out(size_t(width) * height * 3);
    // Source and target sizes are equal, so only the pixel format changes. Rows are packed without
    // padding: a width of 5 gives a stride of 15 bytes.
    SwsContext* scaler = sws_getContext(width, height, AVPixelFormat(frame->format), width, height,
                                        AV_PIX_FMT_BGR24, SWS_POINT, nullptr, nullptr, nullptr);
    u8* rows[1] = {out.data()};
    const int strides[1] = {width * 3};
    sws_scale(scaler, frame->data, frame->linesize, 0, height, rows, strides);
    sws_freeContext(scaler);
    return out;
}

void Receive(AVCodecContext* decoder, AVFrame* frame, AviContents& out)
{
    // One packet may yield no frame or several. A negative result covers both "needs more input"
    // and "fully drained", and either ends the loop.
    while (avcodec_receive_frame(decoder, frame) >= 0) {
        out.frames.push_back(ToBgr(frame));
        av_frame_unref(frame);
    }
}

} // namespace

AviContents ReadAvi(const std::string& path)
{
    AviContents out;
    ReadHeaderChunks(path, out);
    av_log_set_level(AV_LOG_ERROR);
    AVFormatContext* input = nullptr;
    if (avformat_open_input(&input, path.c_str(), nullptr, nullptr) < 0)
        return out;
    // A failed open leaves nothing to close, but from here on each exit has to close input.
    if (avformat_find_stream_info(input, nullptr) < 0 || input->nb_streams != 1) {
        avformat_close_input(&input);
        return out;
    }
    out.opened = true;
    out.format = input->iformat->name;
    const AVStream* stream = input->streams[0];
    const AVCodecParameters* p = stream->codecpar;
    out.codecTag = p->codec_tag;
    out.width = p->width;
    out.height = p->height;
    out.rateNum = stream->avg_frame_rate.num;
    out.rateDen = stream->avg_frame_rate.den;
    const AVCodec* codec = avcodec_find_decoder(p->codec_id);
    AVCodecContext* decoder = avcodec_alloc_context3(codec);
    avcodec_parameters_to_context(decoder, p);
    avcodec_open2(decoder, codec, nullptr);
    out.codec = codec ? codec->name : "";
    AVPacket* packet = av_packet_alloc();
    AVFrame* frame = av_frame_alloc();
    while (av_read_frame(input, packet) >= 0) {
        out.packets.emplace_back(packet->data, packet->data + packet->size);
        out.keyFrames.push_back(packet->flags & AV_PKT_FLAG_KEY);
        // Empty packets are still listed in packets and keyFrames but kept from the decoder, for
        // which a packet without data means end of stream. There can therefore be fewer frames
        // than packets.
        if (packet->size > 0 && avcodec_send_packet(decoder, packet) >= 0)
            Receive(decoder, frame, out);
        av_packet_unref(packet);
    }
    // The null packet starts draining, so frames the decoder held back for reordering or delay are
    // collected too.
    avcodec_send_packet(decoder, nullptr);
    Receive(decoder, frame, out);
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&decoder);
    avformat_close_input(&input);
    return out;
}
