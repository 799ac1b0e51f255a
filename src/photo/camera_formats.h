#pragma once

// Choosing and labelling the formats a camera reports. Pure functions over a plain record, so that the
// ranking can be checked without any camera.

#include <QString>
#include <QVideoFrameFormat>

#include <optional>
#include <tuple>
#include <vector>

class QCameraFormat;

namespace tamsel {

// One format as the camera driver reports it. `pixel_format` is the enumerator's identifier ("Format_Jpeg").
struct CameraFormatInfo {
    int width = 0;
    int height = 0;
    double min_rate = 0;
    double max_rate = 0;
    QString pixel_format;
};

// Two formats are the same format exactly when their keys are equal.
using FormatKey = std::tuple<int, int, double, double, QString>;
FormatKey format_key(const CameraFormatInfo& format);

// The identifier of a pixel-format enumerator ("Format_YUYV"); "Format_Invalid" for values Qt does not declare.
QString pixel_format_name(QVideoFrameFormat::PixelFormat format);

CameraFormatInfo format_info(const QCameraFormat& format);

// -1 for an empty list, else the index of the best-ranked format (the first one among equals): exactly
// 1920 × 1080, then the pixel count nearest 1920 × 1080, then the maximum rate nearest 30, then JPEG.
int preferred_format_index(const std::vector<CameraFormatInfo>& formats);

// Repeats dropped (a repeat replaces the earlier one but keeps its place), then a stable sort by pixel count and
// maximum rate, largest first.
std::vector<CameraFormatInfo> distinct_sorted_formats(const std::vector<CameraFormatInfo>& reported);

// A rate in the general numeric form with six significant digits ("30", "29.97", "1e+06").
QString frame_rate_text(double rate);

// "1920 × 1080 · 5–30 fps · MJPEG"
QString format_label(const CameraFormatInfo& format);

// The caption under the format choice for the chosen format, or for the device's default.
QString format_description(const std::optional<CameraFormatInfo>& format);

}  // namespace tamsel
