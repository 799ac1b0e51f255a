// Which camera formats are listed, in what order, how they read and which one is preselected.

#include "photo/camera_formats.h"

#include <QCameraFormat>
#include <QtTest>

using namespace Qt::Literals::StringLiterals;
using tamsel::CameraFormatInfo;

namespace {

// "1920x1080 5-30 Jpeg" or "1280x720 30 YUYV": size, rate or min-max rate, pixel format without "Format_".
std::vector<CameraFormatInfo> parse_formats(const QString& text)
{
    std::vector<CameraFormatInfo> out;
    // Splitting on ';' with SkipEmptyParts makes a null or empty text yield no formats, which the
    // "nothing reported" row relies on. Each item is trimmed, so the spaces after ';' do not leak
    // into the size part.
    for (const QString& item : text.split(u';', Qt::SkipEmptyParts)) {
        const QStringList parts = item.trimmed().split(u' ');
        const QStringList size = parts[0].split(u'x');
        // A single rate such as "30" gives one element, so rates[0] and rates.last() are both 30.
        // A range such as "5-30" gives a minimum of 5 and a maximum of 30.
        const QStringList rates = parts[1].split(u'-');
        // Fields go in the order width, height, minimum rate, maximum rate, pixel format name;
        // "Jpeg" becomes "Format_Jpeg".
        out.push_back(
            {size[0].toInt(), size[1].toInt(), rates[0].toDouble(), rates.last().toDouble(), u"Format_"_s + parts[2]});
    }
    return out;
}

}  // namespace

class TestCameraFormats final : public QObject {
    Q_OBJECT
private slots:
    // The labels column is the expected listing after duplicates are dropped and the list is
    // sorted. The preferred column is an index into that listing, or -1 when the listing is empty.
    void listing_and_preference_data()
    {
        QTest::addColumn<QString>("reported");
        QTest::addColumn<QStringList>("labels");
        QTest::addColumn<int>("preferred");

        QTest::newRow("repeat listed once")
            << u"1280x720 30 YUYV; 1280x720 30 YUYV"_s << QStringList{u"1280 × 720 · 30 fps · YUYV"_s} << 0;
        // With equal size and rate, the listing keeps YUYV first as reported, yet the Jpeg entry
        // at index 1 is the one preferred.
        QTest::newRow("jpeg wins a tie, device order kept")
            << u"1920x1080 30 YUYV; 1920x1080 30 Jpeg"_s
            << QStringList{u"1920 × 1080 · 30 fps · YUYV"_s, u"1920 × 1080 · 30 fps · MJPEG"_s} << 1;
        QTest::newRow("exact full HD beats the frame rate")
            << u"1280x720 30 Jpeg; 1920x1080 5 YUYV"_s
            << QStringList{u"1920 × 1080 · 5 fps · YUYV"_s, u"1280 × 720 · 30 fps · MJPEG"_s} << 0;
        // Larger pixel counts are listed first, but the pick is the count nearest full HD.
        // 1280×720 is 921,600 pixels, which is 1,152,000 short of 2,073,600; 2560×1440 is
        // 3,686,400, which is 1,612,800 over.
        QTest::newRow("nearest pixel count, not the largest")
            << u"1280x720 30 Jpeg; 2560x1440 30 Jpeg"_s
            << QStringList{u"2560 × 1440 · 30 fps · MJPEG"_s, u"1280 × 720 · 30 fps · MJPEG"_s} << 1;
        // 1600×1200 is 1,920,000 pixels, 153,600 from full HD; 1920×1200 is 2,304,000, which is
        // 230,400 away.
        QTest::newRow("1600x1200 nearer than 1920x1200")
            << u"1920x1200 30 Jpeg; 1600x1200 30 Jpeg"_s
            << QStringList{u"1920 × 1200 · 30 fps · MJPEG"_s, u"1600 × 1200 · 30 fps · MJPEG"_s} << 1;
        QTest::newRow("60 listed first, 30 preferred")
            << u"1280x720 30 Jpeg; 1280x720 60 Jpeg"_s
            << QStringList{u"1280 × 720 · 60 fps · MJPEG"_s, u"1280 × 720 · 30 fps · MJPEG"_s} << 1;
        // Both rates are 5 from 30, so the entry that comes first in the listing, 35 fps, is
        // chosen.
        QTest::newRow("35 and 25 tie, first listed wins")
            << u"1280x720 25 Jpeg; 1280x720 35 Jpeg"_s
            << QStringList{u"1280 × 720 · 35 fps · MJPEG"_s, u"1280 × 720 · 25 fps · MJPEG"_s} << 0;
        // A rate range is labelled with an en dash, and the pixel format names other than Jpeg
        // appear as given.
        QTest::newRow("rate range and other encodings")
            << u"640x480 5-30 NV12; 640x480 7.5 YUYV"_s
            << QStringList{u"640 × 480 · 5–30 fps · NV12"_s, u"640 × 480 · 7.5 fps · YUYV"_s} << 0;
        QTest::newRow("same pixel count keeps device order")
            << u"1200x800 30 Jpeg; 800x1200 30 Jpeg"_s
            << QStringList{u"1200 × 800 · 30 fps · MJPEG"_s, u"800 × 1200 · 30 fps · MJPEG"_s} << 0;
        QTest::newRow("nothing reported") << QString() << QStringList{} << -1;
    }

    void listing_and_preference()
    {
        QFETCH(QString, reported);
        QFETCH(QStringList, labels);
        QFETCH(int, preferred);
        // Labels and the preferred index both come from the deduplicated, sorted list, not from
        // the reported order.
        const auto formats = tamsel::distinct_sorted_formats(parse_formats(reported));
        QStringList got;
        for (const auto& f : formats) got << tamsel::format_label(f);
        QCOMPARE(got, labels);
        QCOMPARE(tamsel::preferred_format_index(formats), preferred);
    }

    void rate_text_data()
    {
        QTest::addColumn<double>("rate");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 30.0 << u"30"_s;
        QTest::newRow("ntsc") << 29.97 << u"29.97"_s;
        QTest::newRow("half") << 7.5 << u"7.5"_s;
        // The expected texts all fit six significant digits, with exponent form for a million and
        // for very small values.
        QTest::newRow("six digits") << 59.94005994 << u"59.9401"_s;
        // A float widened to double is not exactly 15.000001, yet it rounds to "15" at six
        // significant digits.
        QTest::newRow("single precision") << double(15.000001f) << u"15"_s;
        QTest::newRow("million") << 1000000.0 << u"1e+06"_s;
        QTest::newRow("tiny") << 0.00005 << u"5e-05"_s;
    }

    void rate_text()
    {
        QFETCH(double, rate);
        QFETCH(QString, text);
        QCOMPARE(tamsel::frame_rate_text(rate), text);
    }

    void description_and_names()
    {
        QCOMPARE(tamsel::format_description(std::nullopt), u"使用设备默认拍摄尺寸 · 高质量 JPEG。"_s);
        QCOMPARE(tamsel::format_description(CameraFormatInfo{1280, 720, 30, 30, u"Format_Jpeg"_s}),
                 u"拍摄：1280 × 720 JPEG · 极高质量 · 预览保持比例。规格来自相机驱动。"_s);
        QCOMPARE(tamsel::pixel_format_name(QVideoFrameFormat::Format_Jpeg), u"Format_Jpeg"_s);
        QCOMPARE(tamsel::pixel_format_name(QVideoFrameFormat::Format_YUYV), u"Format_YUYV"_s);
        QCOMPARE(tamsel::pixel_format_name(QVideoFrameFormat::Format_YUV420P10), u"Format_YUV420P10"_s);
        // A default-constructed QCameraFormat has no pixel format, and format_info reports it as
        // "Format_Invalid".
        const auto info = tamsel::format_info(QCameraFormat());
        QCOMPARE(info.pixel_format, u"Format_Invalid"_s);
    }
};

// QTEST_GUILESS_MAIN runs the slots under QCoreApplication, which is enough because no widget is
// created here.
QTEST_GUILESS_MAIN(TestCameraFormats)
#include "test_camera_formats.moc"
