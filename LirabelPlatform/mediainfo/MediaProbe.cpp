/*
 * Opens a media file with libavformat and copies its duration, tags, attached pictures and
 * chapters into plain Qt values, so that nothing returned points into FFmpeg's memory. probe()
 * goes through the container first, then the streams, then the chapters, with tagsOf() and
 * seconds() converting dictionaries and time stamps. Failing to open the file or to read its
 * stream info returns a result with opened false.
 */
#include "LirabelPlatform/mediainfo/MediaProbe.h"

#include <QFile>

#include <cmath>
#include <limits>
#include <memory>
#include <mutex>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/log.h>
}

namespace MediaProbe {
namespace {

// FFmpeg logs every oddity of a damaged file to stderr; a reader that only
// wants tags treats those files as having none, so keep it quiet.
void silenceLibraryLog()
{
    static std::once_flag once;
    std::call_once(once, [] { av_log_set_level(AV_LOG_FATAL); });
}

struct FormatContextCloser {
    // avformat_close_input() wants the pointer's address so it can null it; here that is only the
    // parameter's copy.
    void operator()(AVFormatContext *context) const { avformat_close_input(&context); }
};

QList<MediaTag> tagsOf(const AVDictionary *dictionary)
{
    QList<MediaTag> tags;
    const AVDictionaryEntry *entry = nullptr;
    // Handing the previous entry back makes the search go on after it until null comes back, so a
    // key stored twice is listed twice.
    while ((entry = av_dict_get(dictionary, "", entry, AV_DICT_IGNORE_SUFFIX)))
        tags.append({ QString::fromUtf8(entry->key), QString::fromUtf8(entry->value) });
    return tags;
}

double seconds(int64_t value, AVRational timeBase)
{
    // NaN stands for an unknown time. Otherwise 1500 in a time base of 1/1000 gives 1.5 seconds.
    if (value == AV_NOPTS_VALUE || timeBase.den == 0)
        return std::numeric_limits<double>::quiet_NaN();
    return double(value) * av_q2d(timeBase);
}

} // namespace

MediaProbeResult probe(const QString &path, bool includePictures)
{
    silenceLibraryLog();
    MediaProbeResult result;
    try {
        const QByteArray encoded = QFile::encodeName(path);
        AVFormatContext *raw = nullptr;
        if (avformat_open_input(&raw, encoded.constData(), nullptr, nullptr) < 0)
            return result;
        // Ownership is taken only now, because a failed open frees the context itself.
        std::unique_ptr<AVFormatContext, FormatContextCloser> context(raw);
        // Without the stream info an MP3 lacking a Xing header has no duration.
        if (avformat_find_stream_info(context.get(), nullptr) < 0)
            return result;
        result.opened = true;

        if (context->duration != AV_NOPTS_VALUE) {
            const double duration = double(context->duration) / AV_TIME_BASE;
            if (std::isfinite(duration))
                result.duration = duration;
        }
        result.tags = tagsOf(context->metadata);
        for (unsigned i = 0; i < context->nb_streams; ++i) {
            const AVStream *stream = context->streams[i];
            if (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) {
                // The bytes are copied, since the picture's packet goes away with the context.
                if (includePictures)
                    result.pictures.append(
                        QByteArray(reinterpret_cast<const char *>(stream->attached_pic.data),
                            stream->attached_pic.size));
            } else if (stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO) {
                result.tags += tagsOf(stream->metadata);
            }
        }
        for (unsigned i = 0; i < context->nb_chapters; ++i) {
            const AVChapter *chapter = context->chapters[i];
            MediaChapter item;
            item.tags = tagsOf(chapter->metadata);
            item.start = seconds(chapter->start, chapter->time_base);
            const double end = seconds(chapter->end, chapter->time_base);
            // NaN carries through the subtraction: an unknown end spoils only the duration, an
            // unknown start spoils both.
            item.duration = end - item.start;
            result.chapters.append(item);
        }
    } catch (...) {
        return MediaProbeResult {};
    }
    return result;
}

} // namespace MediaProbe
