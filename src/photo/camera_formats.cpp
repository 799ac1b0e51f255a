/*
 * Turns the formats a camera reports into the list the capture window offers. format_info copies a
 * QCameraFormat into plain fields with a named pixel format. distinct_sorted_formats drops repeats
 * and orders the rest largest first, and preferred_format_index picks the one to preselect.
 * format_label and format_description give the texts for the picker and the parameter line.
 */
#include "photo/camera_formats.h"

#include <QCameraFormat>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>

using namespace Qt::Literals::StringLiterals;

namespace tamsel {

namespace {

// QVideoFrameFormat::PixelFormat is no gadget, so its identifiers come from this table, in declaration order.
constexpr const char* PIXEL_FORMAT_NAMES[] = {
    "Format_Invalid",
    "Format_ARGB8888",
    "Format_ARGB8888_Premultiplied",
    "Format_XRGB8888",
    "Format_BGRA8888",
    "Format_BGRA8888_Premultiplied",
    "Format_BGRX8888",
    "Format_ABGR8888",
    "Format_XBGR8888",
    "Format_RGBA8888",
    "Format_RGBX8888",
    "Format_AYUV",
    "Format_AYUV_Premultiplied",
    "Format_YUV420P",
    "Format_YUV422P",
    "Format_YV12",
    "Format_UYVY",
    "Format_YUYV",
    "Format_NV12",
    "Format_NV21",
    "Format_IMC1",
    "Format_IMC2",
    "Format_IMC3",
    "Format_IMC4",
    "Format_Y8",
    "Format_Y16",
    "Format_P010",
    "Format_P016",
    "Format_SamplerExternalOES",
    "Format_Jpeg",
    "Format_SamplerRect",
    "Format_YUV420P10",
};
// An enum that gains or loses entries fails to build instead of naming formats wrongly.
static_assert(std::size(PIXEL_FORMAT_NAMES) == QVideoFrameFormat::NPixelFormats);

constexpr qint64 FULL_HD_PIXELS = 1920 * 1080;

// Compared field by field in declaration order: an exact 1920×1080 wins first, then the pixel
// count closest to full HD, then the top rate closest to 30 fps, and finally JPEG.
struct Rank {
    bool full_hd;
    qint64 pixel_distance;  // smaller is better
    double rate_distance;   // smaller is better
    bool jpeg;

    bool better_than(const Rank& other) const
    {
        if (full_hd != other.full_hd) return full_hd;
        if (pixel_distance != other.pixel_distance) return pixel_distance < other.pixel_distance;
        if (rate_distance != other.rate_distance) return rate_distance < other.rate_distance;
        return jpeg && !other.jpeg;
    }
};

Rank rank_of(const CameraFormatInfo& f)
{
    const qint64 pixels = qint64(f.width) * f.height;
    // For example, 1280×720 with a top rate of 60 fps is not full HD, has a pixel distance of
    // 2073600 − 921600 = 1152000 and a rate distance of 30.
    return {f.width == 1920 && f.height == 1080, std::llabs(pixels - FULL_HD_PIXELS), std::fabs(f.max_rate - 30.0),
            f.pixel_format == u"Format_Jpeg"_s};
}

}  // namespace

FormatKey format_key(const CameraFormatInfo& format)
{
    return {format.width, format.height, format.min_rate, format.max_rate, format.pixel_format};
}

QString pixel_format_name(QVideoFrameFormat::PixelFormat format)
{
    const int i = int(format);
    // Values outside the table read as Format_Invalid instead of indexing past it.
    if (i < 0 || i >= int(std::size(PIXEL_FORMAT_NAMES))) return u"Format_Invalid"_s;
    return QString::fromLatin1(PIXEL_FORMAT_NAMES[i]);
}

CameraFormatInfo format_info(const QCameraFormat& format)
{
    return {format.resolution().width(), format.resolution().height(), double(format.minFrameRate()),
            double(format.maxFrameRate()), pixel_format_name(format.pixelFormat())};
}

int preferred_format_index(const std::vector<CameraFormatInfo>& formats)
{
    if (formats.empty()) return -1;
    int best = 0;
    Rank best_rank = rank_of(formats[0]);
    // Only a strictly better rank replaces the best, so on a tie the earliest format wins.
    for (int i = 1; i < int(formats.size()); ++i) {
        const Rank r = rank_of(formats[size_t(i)]);
        if (r.better_than(best_rank)) {
            best = i;
            best_rank = r;
        }
    }
    return best;
}

std::vector<CameraFormatInfo> distinct_sorted_formats(const std::vector<CameraFormatInfo>& reported)
{
    std::vector<CameraFormatInfo> out;
    std::vector<FormatKey> keys;
    for (const CameraFormatInfo& f : reported) {
        const FormatKey key = format_key(f);
        // A repeated key overwrites the kept entry with the later report but keeps the first one's
        // position.
        const auto at = std::find(keys.begin(), keys.end(), key);
        if (at == keys.end()) {
            keys.push_back(key);
            out.push_back(f);
        } else {
            out[size_t(at - keys.begin())] = f;
        }
    }
    // Sorted by pixel count, then by top rate, both descending. stable_sort keeps the reported
    // order for ties, such as two 1920×1080 encodings at 30 fps.
    std::stable_sort(out.begin(), out.end(), [](const CameraFormatInfo& a, const CameraFormatInfo& b) {
        const qint64 pa = qint64(a.width) * a.height;
        const qint64 pb = qint64(b.width) * b.height;
        if (pa != pb) return pa > pb;
        return a.max_rate > b.max_rate;
    });
    return out;
}

QString frame_rate_text(double rate)
{
    char buf[64];
    // Shortest general form with up to 6 significant digits: 30.0 gives "30" and 29.97 gives
    // "29.97".
    const auto res = std::to_chars(buf, buf + sizeof buf, rate, std::chars_format::general, 6);
    return QString::fromLatin1(buf, res.ptr - buf);
}

QString format_label(const CameraFormatInfo& format)
{
    const QString rates = format.min_rate == format.max_rate
                              ? frame_rate_text(format.max_rate)
                              : frame_rate_text(format.min_rate) + u"–"_s + frame_rate_text(format.max_rate);
    QString encoding = format.pixel_format;
    // Format_Jpeg shows as MJPEG; other names lose the 7-character "Format_" prefix, so
    // Format_YUYV shows as YUYV.
    if (encoding == u"Format_Jpeg"_s)
        encoding = u"MJPEG"_s;
    else if (encoding.startsWith(u"Format_"_s))
        encoding = encoding.mid(7);
    return QString::number(format.width) + u" × "_s + QString::number(format.height) + u" · "_s + rates + u" fps · "_s +
           encoding;
}

QString format_description(const std::optional<CameraFormatInfo>& format)
{
    if (!format) return u"使用设备默认拍摄尺寸 · 高质量 JPEG。"_s;
    return u"拍摄："_s + QString::number(format->width) + u" × "_s + QString::number(format->height) +
           u" JPEG · 极高质量 · 预览保持比例。规格来自相机驱动。"_s;
}

}  // namespace tamsel
