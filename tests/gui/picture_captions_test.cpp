// The captions the window writes beside the device, as it draws them, for
// every picture idle and with each button hovered, at 100 % and 200 %: each
// stays inside the area and off the device's body, keys and cable (the
// pad's caption alone lies on its pad), and reads clearly on what lies
// behind it.

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QPainter>
#include <QSvgRenderer>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/picture_area.h"
#include "config/config_model.h"
#include "device/models.h"
#include "device/pictures.h"
#include "made_up_model.h"
#include "ui/device_picture.h"
#include "window_rig.h"

namespace {

// Every caption is cut to its rectangle, and a snippet may be any text, so
// the longest function text of any button fills its rectangle; this one
// does, with the tallest and the deepest glyphs a snippet can hold.
const std::u16string kLongText =
    u"\u00C5pgjy Qq| \u00C5pgjy Qq| \u00C5pgjy Qq| \u00C5pgjy Qq| \u00C5pgjy Qq| \u00C5pgjy Qq|";

// The area beyond its edges, so that a caption reaching out of it shows.
constexpr int kMargin = 40;
// A caption pixel at least this opaque counts as written.
constexpr int kInk = 96;
// A picture pixel this far from white in any channel counts as drawn; the
// outermost rings of the soft shadows stay below it.
constexpr int kDrawn = 24;
// The least contrast of a caption with what lies behind it (WCAG's for
// normal text).
constexpr double kLeastContrast = 4.5;

void giveEveryCaptionItsLongestText(WindowRig& rig)
{
    rig.dlg->change([](cvk::CMainController& c) {
        cvk::ConfigModel& m = cvk::ControllerProbe::config(c);
        m.block[cvk::kPosPadFlags] = cvk::kPadClickBit | cvk::kPadBrowseBit | cvk::kPadEdgeScrollBit;
        const int buttons = cvk::pictureLayout(c.device().modelCode, c.device().receiverPresent()).buttons;
        for (int n = 1; n <= buttons; ++n)
            m.block[static_cast<size_t>(n)] = cvk::kFnTextSnippet;
        m.snippetText.fill(0);
        std::copy(kLongText.begin(), kLongText.end(), m.snippetText.begin());
    });
}

QImage captionsAlone(PictureView& view, qreal ratio)
{
    QImage image(QSize(cvk::kPictureAreaWidth + 2 * kMargin, PictureView::kHeight + 2 * kMargin) * ratio,
                 QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.translate(kMargin, kMargin);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::TextAntialiasing);
    view.drawLabels(painter);
    return image;
}

QImage wholeArea(PictureView& view, qreal ratio)
{
    QImage image(QSize(cvk::kPictureAreaWidth, PictureView::kHeight) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    QPainter painter(&image);
    view.paintArea(painter);
    return image;
}

QRectF pictureTarget()
{
    return QRectF(0, PictureView::kHeight - cvk::kPictureOffset, cvk::kPictureWidth, cvk::kPictureHeight);
}

// The device as the picture draws it, without the pale keyboard edge behind
// it, which captions may lie on.
QImage deviceAlone(const cvk::PictureInfo& record, qreal ratio)
{
    QFile file(QStringLiteral(":/pictures/%1.svg").arg(QString::fromUtf8(record.name.data())));
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << record.name;
    QByteArray svg = file.readAll();
    svg.replace("<g id=\"keyboard-edge\">", "<g id=\"keyboard-edge\" style=\"display:none\">");
    QSvgRenderer renderer(svg);
    QImage image(QSize(cvk::kPictureAreaWidth, PictureView::kHeight) * ratio, QImage::Format_RGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    renderer.render(&painter, pictureTarget());
    return image;
}

QImage buttonAlone(const cvk::PictureInfo& record, int button, qreal ratio)
{
    QImage image(QSize(cvk::kPictureAreaWidth, PictureView::kHeight) * ratio, QImage::Format_ARGB32);
    image.setDevicePixelRatio(ratio);
    image.fill(Qt::transparent);
    QPainter painter(&image);
    cvk::DevicePicture(QString::fromUtf8(record.name.data()))
        .renderElement(painter, QStringLiteral("button%1").arg(button), pictureTarget());
    return image;
}

bool drawn(QRgb pixel) { return std::min({qRed(pixel), qGreen(pixel), qBlue(pixel)}) < 255 - kDrawn; }

QRect devicePixels(const cvk::Rect& r, qreal ratio)
{
    return QRect(QPoint(qRound(r.left * ratio), qRound(r.top * ratio)),
                 QPoint(qRound(r.right * ratio) - 1, qRound(r.bottom * ratio) - 1));
}

double luminance(double r, double g, double b)
{
    const auto linear = [](double c) {
        c /= 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(r) + 0.7152 * linear(g) + 0.0722 * linear(b);
}

// The contrast of a caption's full-ink pixels with the pixels between its
// letters, in the area as the window draws it; none when nothing is written.
std::optional<double> contrastOf(const QImage& captions, const QImage& area, const QRect& place, qreal ratio)
{
    const int margin = qRound(kMargin * ratio);
    QRect written;
    for (int y = place.top(); y <= place.bottom(); ++y)
        for (int x = place.left(); x <= place.right(); ++x)
            if (qAlpha(captions.pixel(x + margin, y + margin)) > 0)
                written |= QRect(x, y, 1, 1);
    double ink[3] = {}, ground[3] = {};
    int inks = 0, grounds = 0;
    for (int y = written.top(); y <= written.bottom(); ++y)
        for (int x = written.left(); x <= written.right(); ++x) {
            const int alpha = qAlpha(captions.pixel(x + margin, y + margin));
            const QRgb there = area.pixel(x, y);
            double* sum = alpha == 255 ? ink : alpha == 0 ? ground : nullptr;
            if (!sum)
                continue;
            sum[0] += qRed(there);
            sum[1] += qGreen(there);
            sum[2] += qBlue(there);
            (alpha == 255 ? inks : grounds) += 1;
        }
    if (inks == 0 || grounds == 0)
        return std::nullopt;
    const double a = luminance(ink[0] / inks, ink[1] / inks, ink[2] / inks);
    const double b = luminance(ground[0] / grounds, ground[1] / grounds, ground[2] / grounds);
    return (std::max(a, b) + 0.05) / (std::min(a, b) + 0.05);
}

// Checks the captions of what the window shows now: `state` names it.
void expectCaptionsFit(WindowRig& rig, const std::string& state, qreal ratio)
{
    PictureView& view = rig.view();
    const cvk::DeviceState& device = rig.core().device();
    const cvk::PictureInfo& record = cvk::modelPicture(device);
    const std::vector<cvk::PictureLabel> labels =
        cvk::pictureLabels(device, PictureView::kHeight, cvk::kItemNone, rig.core().window().fadeLevel);
    ASSERT_FALSE(labels.empty()) << state;
    const QImage captions = captionsAlone(view, ratio);
    const QImage body = deviceAlone(record, ratio);
    const QImage area = wholeArea(view, ratio);
    const int margin = qRound(kMargin * ratio);
    const QRect inside(0, 0, body.width(), body.height());

    int outside = 0;
    for (int y = 0; y < captions.height(); ++y)
        for (int x = 0; x < captions.width(); ++x)
            if (qAlpha(captions.pixel(x, y)) >= kInk && !inside.contains(x - margin, y - margin))
                ++outside;
    EXPECT_EQ(outside, 0) << state << ": caption pixels outside the area";

    for (const cvk::PictureLabel& label : labels) {
        const QRect place = devicePixels(label.rect, ratio).intersected(inside);
        const bool onButton = record.labels[static_cast<size_t>(label.button)].onButton;
        const QImage own = onButton ? buttonAlone(record, label.button, ratio) : QImage();
        int over = 0;
        QPoint first;
        for (int y = place.top(); y <= place.bottom(); ++y)
            for (int x = place.left(); x <= place.right(); ++x) {
                if (qAlpha(captions.pixel(x + margin, y + margin)) < kInk || !drawn(body.pixel(x, y)))
                    continue;
                if (onButton && qAlpha(own.pixel(x, y)) > 0)
                    continue;
                if (over++ == 0)
                    first = QPoint(x, y);
            }
        EXPECT_EQ(over, 0) << state << ": the caption of button " << label.button
                           << " lies on the device, first at " << first.x() / ratio << ","
                           << first.y() / ratio;
        if (const std::optional<double> contrast = contrastOf(captions, area, place, ratio)) {
            EXPECT_GE(*contrast, kLeastContrast) << state << ": the caption of button " << label.button;
        }
    }
}

struct CaptionCase {
    const char* name;
    std::vector<std::string> setups;
    bool madeUp = false;
};

void PrintTo(const CaptionCase& c, std::ostream* os) { *os << c.name; }

class Captions : public ::testing::TestWithParam<CaptionCase> {};

TEST_P(Captions, StayInTheAreaOffTheDeviceAndReadable)
{
    std::optional<cvk::test::MadeUpModel> madeUp;
    if (GetParam().madeUp)
        madeUp.emplace();
    WindowRig rig(GetParam().setups);
    ASSERT_TRUE(cvk::shownPicture(rig.core().device()).device) << "no device picture";
    giveEveryCaptionItsLongestText(rig);
    const int buttons =
        cvk::pictureLayout(rig.core().device().modelCode, rig.core().device().receiverPresent()).buttons;
    for (const qreal ratio : {1.0, 2.0})
        for (int hovered = cvk::kItemNone; hovered <= buttons; ++hovered) {
            if (hovered >= 0 && !cvk::buttonOnPicture(rig.core().device(), hovered))
                continue;
            rig.view().hoverItem(hovered);
            expectCaptionsFit(
                rig, "at " + std::to_string(qRound(ratio * 100)) + " % hovering " + std::to_string(hovered),
                ratio);
        }
}

INSTANTIATE_TEST_SUITE_P(EveryPicture, Captions,
                         ::testing::Values(CaptionCase{"arvel", {"arvel"}}, CaptionCase{"essom", {"essom"}},
                                           CaptionCase{"dorrin", {"dorrin"}},
                                           CaptionCase{"dorrin_receiver", {"dorrin-receiver"}},
                                           CaptionCase{"cindel", {"cindel"}}, CaptionCase{"brill", {"brill"}},
                                           CaptionCase{"arvel2", {"arvel2"}},
                                           CaptionCase{"arvel2_and_receiver", {"receiver", "arvel2"}},
                                           CaptionCase{"essom_and_receiver", {"receiver", "essom"}},
                                           CaptionCase{"made_up", {"septa"}, true}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
