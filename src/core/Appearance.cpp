#include "core/Appearance.h"

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPalette>
#include <QPixmap>
#include <QStyle>
#include <QStyleHints>
#include <QSvgRenderer>
#include <QWidget>

// The icons live in a static library; naming the resource's initialiser keeps the linker from
// dropping it and registers it before the first use.
static void initIconResources()
{
    Q_INIT_RESOURCE(resources);
}

#include <cmath>

namespace capturo {

namespace {

bool ownFusionStyle = false;

void addRenderedSizes(QIcon &icon, const QString &resource, std::initializer_list<int> sizes)
{
    QSvgRenderer renderer(resource);
    for (const int size : sizes) {
        QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
        image.fill(Qt::transparent);
        QPainter painter(&image);
        renderer.render(&painter);
        painter.end();
        icon.addPixmap(QPixmap::fromImage(image), QIcon::Normal, QIcon::Off);
    }
}

bool paletteIsLight()
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() >= 128;
}

QString colourSchemeName()
{
#if QT_VERSION >= QT_VERSION_CHECK(6, 5, 0)
    switch (QGuiApplication::styleHints()->colorScheme()) {
    case Qt::ColorScheme::Light:
        return QStringLiteral("light");
    case Qt::ColorScheme::Dark:
        return QStringLiteral("dark");
    default:
        return QStringLiteral("unknown");
    }
#else
    // Before Qt 6.5 there is no colour-scheme hint; the palette is the best evidence we have.
    if (!QCoreApplication::instance())
        return QStringLiteral("unknown");
    return paletteIsLight() ? QStringLiteral("light") : QStringLiteral("dark");
#endif
}

} // namespace

QIcon applicationIcon()
{
    static const bool resourcesReady = (initIconResources(), true);
    Q_UNUSED(resourcesReady);
    QIcon icon;
    addRenderedSizes(icon, QStringLiteral(":/icons/capturo-small.svg"), {16, 20, 22, 24, 32});
    addRenderedSizes(icon, QStringLiteral(":/icons/capturo.svg"), {40, 48, 64, 96, 128, 256, 512});
    return icon;
}

QColor statusColor(int kind)
{
    const bool light = paletteIsLight();
    switch (kind) {
    case StatusSuccess:
        return light ? QColor(21, 128, 61) : QColor(87, 227, 137);
    case StatusWarning:
        return light ? QColor(180, 83, 9) : QColor(248, 195, 92);
    case StatusError:
        return light ? QColor(185, 28, 28) : QColor(255, 123, 123);
    default:
        return {};
    }
}

void setStatusStyle(QWidget *label, int kind)
{
    label->setStyleSheet(QStringLiteral("color: %1;").arg(statusColor(kind).name()));
}

double contrastRatio(const QColor &a, const QColor &b)
{
    const auto luminance = [](const QColor &colour) {
        const auto channel = [](double value) {
            return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
               0.0722 * channel(colour.blueF());
    };
    const double first = luminance(a);
    const double second = luminance(b);
    return (std::max(first, second) + 0.05) / (std::min(first, second) + 0.05);
}

QColor secondaryTextColor(const QPalette &palette)
{
    const QColor background = palette.color(QPalette::Window);
    const QColor text = palette.color(QPalette::WindowText);
    // The style's placeholder colour is often half-transparent text: too faint on a light
    // window. Walk from it toward the text colour until it is readable.
    QColor placeholder = palette.color(QPalette::PlaceholderText);
    const double alpha = placeholder.alphaF();
    placeholder =
        QColor::fromRgbF(float(placeholder.redF() * alpha + background.redF() * (1 - alpha)),
                         float(placeholder.greenF() * alpha + background.greenF() * (1 - alpha)),
                         float(placeholder.blueF() * alpha + background.blueF() * (1 - alpha)));
    for (int step = 0; step <= 20; ++step) {
        const double t = step / 20.0;
        const QColor candidate = QColor::fromRgbF(
            float(placeholder.redF() + (text.redF() - placeholder.redF()) * t),
            float(placeholder.greenF() + (text.greenF() - placeholder.greenF()) * t),
            float(placeholder.blueF() + (text.blueF() - placeholder.blueF()) * t));
        if (contrastRatio(candidate, background) >= 4.5)
            return candidate;
    }
    return text;
}

void setSecondaryTextStyle(QWidget *label)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, secondaryTextColor(palette));
    label->setPalette(palette);
}

void clearStatusStyle(QWidget *label)
{
    label->setStyleSheet(QString());
}

void setOwnFusionStyleInstalled(bool installed)
{
    ownFusionStyle = installed;
}

QString appearanceDescription()
{
    QString style;
    if (ownFusionStyle)
        style = QStringLiteral("Fusion with Capturo's palette");
    else if (qobject_cast<QApplication *>(QCoreApplication::instance()) && QApplication::style())
        style = QApplication::style()->name();
    else
        style = QStringLiteral("none");

    QString theme = QString::fromLocal8Bit(qgetenv("QT_QPA_PLATFORMTHEME"));
    if (theme.isEmpty())
        theme = QStringLiteral("automatic");

    return QStringLiteral("style %1, platform theme %2, colour scheme %3")
        .arg(style, theme, colourSchemeName());
}

} // namespace capturo
