// The device pictures against their records: which buttons each has, that
// its hit map is exact, and that each button lies next to the rectangle its
// caption is written in.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QPainter>
#include <QRegularExpression>
#include <QSet>
#include <QXmlStreamReader>
#include <algorithm>
#include <cmath>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/picture_area.h"
#include "device/pictures.h"
#include "ui/device_picture.h"

namespace {

using cvk::DevicePicture;

QRectF qrectf(const cvk::Rect& r) { return QRectF(QPointF(r.left, r.top), QPointF(r.right, r.bottom)); }

// What a test knows of a picture, all of it from its record.
struct PictureCase {
    const cvk::PictureInfo* record;
    const char* name;
    QSize size;
    std::vector<int> buttons;  // those the drawing has
    DevicePicture::HitColours colours;
    std::map<int, QRectF> labels;  // caption rectangles by button
    std::vector<const char*> extraElements;
};

std::vector<PictureCase> pictureCases()
{
    std::vector<PictureCase> cases;
    for (const cvk::PictureInfo* record : cvk::shippedPictures()) {
        PictureCase c{record, record->name.data(), {}, {}, {}, {}, {}};
        c.size = record->device ? QSize(cvk::kPictureWidth, cvk::kPictureHeight)
                                : QSize(cvk::kPictureWidth, cvk::kNoModelPictureHeight);
        for (int n = 0; n < static_cast<int>(record->labels.size()); ++n) {
            const cvk::LabelPlace& place = record->labels[static_cast<size_t>(n)];
            if (place.drawn)
                c.buttons.push_back(n);
            if (!place.rect.empty())
                c.labels[n] = qrectf(place.rect);
        }
        for (const cvk::Rgb& rgb : record->hitColours)
            c.colours.push_back(QColor(rgb.red, rgb.green, rgb.blue));
        if (record->padSwitch)
            c.extraElements.push_back("pad-switch");
        cases.push_back(std::move(c));
    }
    return cases;
}

// Names the case in test listings instead of printing its bytes.
void PrintTo(const PictureCase& c, std::ostream* out) { *out << c.name; }

class Pictures : public ::testing::TestWithParam<PictureCase> {};

QString idOf(int button) { return QStringLiteral("button%1").arg(button); }

// How far a caption may lie from its button: the upper of the two keys
// stacked under the nine-button models' pad has its caption under the body.
constexpr double kLabelReach = 45.0;

// The gap between two rectangles; 0 when they touch or overlap.
double distance(const QRectF& a, const QRectF& b)
{
    const double dx = std::max({0.0, b.left() - a.right(), a.left() - b.right()});
    const double dy = std::max({0.0, b.top() - a.bottom(), a.top() - b.bottom()});
    return std::hypot(dx, dy);
}

// The bounding box of the hit-map pixels of one colour.
QRect region(const QImage& map, QRgb colour)
{
    QRect found;
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x)
            if (map.pixel(x, y) == colour)
                found |= QRect(x, y, 1, 1);
    return found;
}

TEST_P(Pictures, LoadsWithExactlyItsButtons)
{
    const PictureCase& c = GetParam();
    const DevicePicture picture(QString::fromLatin1(c.name));
    ASSERT_TRUE(picture.isValid());
    EXPECT_EQ(picture.size(), c.size);
    QStringList expected;
    for (int n : c.buttons)
        expected << idOf(n);
    EXPECT_EQ(picture.buttonIds(), expected);
    for (const char* extra : c.extraElements)
        EXPECT_TRUE(picture.hasElement(QString::fromLatin1(extra))) << extra;
    if (c.extraElements.empty()) {
        EXPECT_FALSE(picture.hasElement(QStringLiteral("pad-switch")));
    }
}

// The file marks each button of the record ("buttonN") and each caption's
// rectangle ("buttonN-label") where the record has them, and nothing else
// of that name: an editor of the drawing sees where the captions go.
TEST_P(Pictures, FileMarksTheRecordsButtonsAndCaptions)
{
    const PictureCase& c = GetParam();
    QFile file(QStringLiteral(":/pictures/%1.svg").arg(QString::fromLatin1(c.name)));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << c.name;
    QXmlStreamReader xml(&file);
    const QRegularExpression buttonId(QStringLiteral("^button(\\d+)(-label)?$"));
    std::vector<int> buttons;
    std::map<int, QRectF> labels;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const QXmlStreamAttributes a = xml.attributes();
        const QRegularExpressionMatch m = buttonId.match(a.value(QStringLiteral("id")));
        if (!m.hasMatch())
            continue;
        const int n = m.captured(1).toInt();
        if (m.captured(2).isEmpty()) {
            buttons.push_back(n);
            continue;
        }
        EXPECT_EQ(xml.name(), QStringLiteral("rect")) << c.name << " " << n;
        const auto number = [&a](const char* name) { return a.value(QLatin1String(name)).toDouble(); };
        labels[n] = QRectF(number("x"), number("y"), number("width"), number("height"));
    }
    ASSERT_FALSE(xml.hasError()) << c.name << ": " << xml.errorString().toStdString();
    std::sort(buttons.begin(), buttons.end());
    EXPECT_EQ(buttons, c.buttons) << c.name;
    EXPECT_EQ(labels, c.labels) << c.name;
}

// A sample point lies on its own button or on the background, never on
// another button, whose pixels it would hand over.
TEST_P(Pictures, SamplePointsLieOnTheirButtonOrTheBackground)
{
    const PictureCase& c = GetParam();
    const DevicePicture picture(QString::fromLatin1(c.name));
    const QImage map = picture.hitMap(c.colours);
    for (const cvk::SamplePoint& p : c.record->samples) {
        const QRgb there = map.pixel(p.x, p.y);
        EXPECT_TRUE(there == qRgb(255, 255, 255) || there == c.colours[static_cast<size_t>(p.button)]->rgb())
            << c.name << " sample of button " << p.button << " at " << p.x << "," << p.y;
    }
}

TEST_P(Pictures, HitMapHoldsOnlyWhiteAndTheButtonColours)
{
    const PictureCase& c = GetParam();
    const DevicePicture picture(QString::fromLatin1(c.name));
    const QImage map = picture.hitMap(c.colours);
    ASSERT_EQ(map.size(), c.size);

    std::map<QRgb, int> buttonOf;
    for (int n : c.buttons)
        buttonOf[c.colours[static_cast<size_t>(n)]->rgb()] = n;
    QSet<int> seen;
    for (int y = 0; y < map.height(); ++y)
        for (int x = 0; x < map.width(); ++x) {
            const QRgb pixel = map.pixel(x, y);
            if (pixel == qRgb(255, 255, 255))
                continue;
            const auto it = buttonOf.find(pixel);
            ASSERT_NE(it, buttonOf.end())
                << c.name << " pixel " << x << "," << y << " is " << std::hex << pixel;
            seen.insert(it->second);
        }
    for (int n : c.buttons)
        EXPECT_TRUE(seen.contains(n)) << c.name << " button " << n << " is missing from the hit map";
}

TEST_P(Pictures, ButtonWithoutAColourStaysWhite)
{
    const PictureCase& c = GetParam();
    if (c.buttons.empty())
        GTEST_SKIP() << "no buttons";
    const DevicePicture picture(QString::fromLatin1(c.name));
    DevicePicture::HitColours colours = c.colours;
    const auto dropped = static_cast<size_t>(c.buttons.back());
    const QRgb droppedColour = colours[dropped]->rgb();
    colours[dropped].reset();
    EXPECT_TRUE(region(picture.hitMap(colours), droppedColour).isEmpty());
}

TEST_P(Pictures, EachButtonLiesNextToItsLabel)
{
    const PictureCase& c = GetParam();
    if (c.labels.empty())
        GTEST_SKIP() << "no labels";
    const DevicePicture picture(QString::fromLatin1(c.name));
    const QImage map = picture.hitMap(c.colours);
    for (const auto& [button, label] : c.labels) {
        const QRect hit = region(map, c.colours[static_cast<size_t>(button)]->rgb());
        ASSERT_FALSE(hit.isEmpty()) << c.name << " button " << button;
        EXPECT_LE(distance(QRectF(hit), label), kLabelReach) << c.name << " button " << button;
        // The element's bounds and its hit region are the same place.
        EXPECT_LE(distance(picture.elementBounds(idOf(button)), QRectF(hit)), 0.0) << c.name << " " << button;
    }
}

// Each button drawn alone at device pixel ratio 2 covers the hit map's
// region of that button, away from the edges where rounding may differ.
TEST_P(Pictures, SharpRenderingLinesUpWithTheHitMap)
{
    const PictureCase& c = GetParam();
    const DevicePicture picture(QString::fromLatin1(c.name));
    const QImage map = picture.hitMap(c.colours);
    for (int n : c.buttons) {
        QImage sharp(c.size * 2, QImage::Format_ARGB32);
        sharp.setDevicePixelRatio(2);
        sharp.fill(Qt::transparent);
        {
            QPainter painter(&sharp);
            ASSERT_TRUE(picture.renderElement(painter, idOf(n), QRectF(QPointF(0, 0), QSizeF(c.size))));
        }
        const QRgb colour = c.colours[static_cast<size_t>(n)]->rgb();
        auto inside = [&](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int px = x + dx, py = y + dy;
                    if (px < 0 || py < 0 || px >= map.width() || py >= map.height() ||
                        map.pixel(px, py) != colour)
                        return false;
                }
            return true;
        };
        auto outside = [&](int x, int y) {
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    const int px = x + dx, py = y + dy;
                    if (px >= 0 && py >= 0 && px < map.width() && py < map.height() &&
                        map.pixel(px, py) == colour)
                        return false;
                }
            return true;
        };
        int wrong = 0;
        for (int y = 0; y < map.height(); ++y)
            for (int x = 0; x < map.width(); ++x) {
                const int alpha = qAlpha(sharp.pixel(2 * x + 1, 2 * y + 1));
                if ((inside(x, y) && alpha < 128) || (outside(x, y) && alpha > 0))
                    ++wrong;
            }
        EXPECT_EQ(wrong, 0) << c.name << " button " << n;
    }
}

TEST_P(Pictures, RendersSomethingAtEitherRatio)
{
    const PictureCase& c = GetParam();
    const DevicePicture picture(QString::fromLatin1(c.name));
    for (qreal ratio : {1.0, 2.0}) {
        QImage image((QSizeF(c.size) * ratio).toSize(), QImage::Format_ARGB32);
        image.setDevicePixelRatio(ratio);
        image.fill(Qt::transparent);
        {
            QPainter painter(&image);
            picture.render(painter, QRectF(QPointF(0, 0), QSizeF(c.size)));
        }
        // The middle of the pad is painted and dark enough for its yellow
        // caption; the outline of the no-device picture stays light.
        const QPoint middle = (QPointF(c.size.width() * 0.43, c.size.height() * 0.35) * ratio).toPoint();
        const QColor there = image.pixelColor(middle);
        EXPECT_EQ(there.alpha(), 255) << c.name << " at " << ratio;
        if (c.buttons.empty())
            EXPECT_GT(there.lightness(), 180) << c.name << " at " << ratio;
        else
            EXPECT_LT(there.lightness(), 110) << c.name << " at " << ratio;
    }
}

std::string caseName(const ::testing::TestParamInfo<PictureCase>& info)
{
    std::string name = info.param.name;
    std::replace(name.begin(), name.end(), '-', '_');
    return name;
}

INSTANTIATE_TEST_SUITE_P(Each, Pictures, ::testing::ValuesIn(pictureCases()), caseName);

TEST(PadSwitch, IsLeftOutOfTheWholePictureButDrawsAlone)
{
    const DevicePicture picture(QStringLiteral("brill"));
    const QRectF where = picture.elementBounds(QStringLiteral("pad-switch"));
    ASSERT_FALSE(where.isEmpty());
    EXPECT_LE(distance(where, QRectF(508, 27, 50, 33)), 2.0);
    auto draw = [&](bool overlay) {
        QImage image(picture.size(), QImage::Format_ARGB32);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        picture.render(painter, QRectF(QPointF(0, 0), QSizeF(picture.size())));
        if (overlay)
            picture.renderElement(painter, QStringLiteral("pad-switch"),
                                  QRectF(QPointF(0, 0), QSizeF(picture.size())));
        painter.end();
        return image.copy(where.toAlignedRect());
    };
    // The switch shows its other position only with the overlay.
    EXPECT_NE(draw(false), draw(true));
}

TEST(PictureFiles, UnknownNameIsInvalid)
{
    const DevicePicture picture(QStringLiteral("no-such-model"));
    EXPECT_FALSE(picture.isValid());
    EXPECT_TRUE(picture.buttonIds().isEmpty());
    EXPECT_TRUE(picture.elementBounds(QStringLiteral("button0")).isEmpty());
}

#ifdef CVK_PICTURE_PREVIEW_DIR
// Not a check: writes each picture, its hit map, a 2x rendering and a sheet
// with the label rectangles into the build tree, to be looked at.
TEST(PicturePreviews, Write)
{
    const QDir dir(QStringLiteral(CVK_PICTURE_PREVIEW_DIR));
    ASSERT_TRUE(dir.mkpath(QStringLiteral(".")));
    for (const PictureCase& c : pictureCases()) {
        const QString name = QString::fromLatin1(c.name);
        const DevicePicture picture(name);
        for (qreal ratio : {1.0, 2.0}) {
            QImage image((QSizeF(c.size) * ratio).toSize(), QImage::Format_ARGB32);
            image.setDevicePixelRatio(ratio);
            image.fill(Qt::white);
            QPainter painter(&image);
            picture.render(painter, QRectF(QPointF(0, 0), QSizeF(c.size)));
            painter.end();
            image.save(
                dir.filePath(ratio > 1 ? name + QStringLiteral("@2x.png") : name + QStringLiteral(".png")));
        }
        picture.hitMap(c.colours).save(dir.filePath(name + QStringLiteral("-hitmap.png")));
        // The sheet: 40 px margin above and below for the captions outside the picture.
        QImage sheet(c.size + QSize(0, 80), QImage::Format_ARGB32);
        sheet.fill(Qt::white);
        QPainter painter(&sheet);
        painter.translate(0, 40);
        picture.render(painter, QRectF(QPointF(0, 0), QSizeF(c.size)));
        if (!c.labels.empty()) {
            painter.setPen(QPen(QColor(150, 150, 150), 1));
            for (const auto& [button, label] : c.labels) {
                painter.drawRect(label);
                painter.drawText(label.adjusted(3, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter,
                                 QStringLiteral("Button %1").arg(button));
            }
        }
        painter.end();
        sheet.save(dir.filePath(name + QStringLiteral("-labels.png")));
    }
}
#endif

}  // namespace
