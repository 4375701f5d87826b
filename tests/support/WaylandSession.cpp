#include "support/WaylandSession.h"

#include "support/DesktopDriver.h"
#include "support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocalSocket>
#include <QPainter>
#include <QRegularExpression>
#include <QTest>

namespace capturo::test {

namespace {

void failTest(const QString &message)
{
    if (!QTest::currentTestFailed())
        QTest::qFail(qPrintable(message), __FILE__, __LINE__);
}

QJsonValue swayJson(const QStringList &arguments)
{
    QByteArray output;
    if (!swaymsg(QStringList{QStringLiteral("--raw")} + arguments, &output))
        return {};
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(output, &error);
    if (error.error != QJsonParseError::NoError) {
        failTest(QStringLiteral("swaymsg %1 answered no JSON: %2")
                     .arg(arguments.join(QLatin1Char(' ')), error.errorString()));
        return {};
    }
    return document.isArray() ? QJsonValue(document.array()) : QJsonValue(document.object());
}

QRect rectOf(const QJsonValue &value)
{
    const QJsonObject r = value.toObject();
    return QRect(r.value(QStringLiteral("x")).toInt(), r.value(QStringLiteral("y")).toInt(),
                 r.value(QStringLiteral("width")).toInt(),
                 r.value(QStringLiteral("height")).toInt());
}

void collectWindows(const QJsonObject &node, QList<WaylandWindow> &windows)
{
    // Windows are the nodes with a client behind them; containers, workspaces and outputs have
    // no pid.
    if (node.contains(QStringLiteral("pid"))) {
        const QJsonObject properties = node.value(QStringLiteral("window_properties")).toObject();
        windows.append(WaylandWindow{
            node.value(QStringLiteral("app_id")).toString(),
            node.value(QStringLiteral("name")).toString(),
            properties.value(QStringLiteral("class")).toString(),
            rectOf(node.value(QStringLiteral("rect"))),
            node.value(QStringLiteral("visible")).toBool(),
            node.value(QStringLiteral("focused")).toBool(),
            node.value(QStringLiteral("fullscreen_mode")).toInt() != 0,
        });
    }
    for (const char *children : {"nodes", "floating_nodes"}) {
        for (const QJsonValue &child : node.value(QLatin1String(children)).toArray())
            collectWindows(child.toObject(), windows);
    }
}

bool matches(const WaylandWindow &window, const QRegularExpression &pattern)
{
    return (!window.appId.isEmpty() && pattern.match(window.appId).hasMatch()) ||
           (!window.x11Class.isEmpty() && pattern.match(window.x11Class).hasMatch()) ||
           pattern.match(window.title).hasMatch();
}

// One command to the session's virtual pointer (support/seat/seat_pointer.cpp), answered once
// sway has handled it.
bool pointerCommand(const QByteArray &command)
{
    const QString path = qEnvironmentVariable("CAPTURO_TEST_SEAT_POINTER");
    if (path.isEmpty()) {
        failTest(QStringLiteral("The session has no pointer to move (CAPTURO_TEST_SEAT_POINTER "
                                "is not set: is capturo_seat_pointer built?)"));
        return false;
    }
    QLocalSocket socket;
    socket.connectToServer(path);
    QByteArray answer;
    if (socket.waitForConnected(5000)) {
        socket.write(command + '\n');
        while (!answer.contains('\n') && socket.waitForReadyRead(5000))
            answer += socket.readAll();
    }
    if (answer.trimmed() != "ok") {
        failTest(QStringLiteral("The seat's pointer did not do \"%1\": %2")
                     .arg(QString::fromLatin1(command),
                          answer.isEmpty() ? socket.errorString()
                                           : QString::fromLocal8Bit(answer.trimmed())));
        return false;
    }
    return true;
}

bool pointerAt(QPointF point)
{
    QRect layout;
    if (qEnvironmentVariableIsSet("SWAYSOCK")) {
        for (const WaylandOutput &output : waylandOutputs())
            layout |= output.geometry;
    } else {
        // Another desktop's session names its outputs as "WxH@scale", side by side.
        int x = 0;
        for (const QString &spec : qEnvironmentVariable("CAPTURO_TEST_OUTPUTS")
                                       .split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const QStringList parts = spec.split(QLatin1Char('@'));
            const QStringList size = parts.first().split(QLatin1Char('x'));
            const double scale = parts.size() > 1 ? parts.at(1).toDouble() : 1.0;
            if (size.size() != 2 || scale <= 0)
                continue;
            const QSize logical(qRound(size.at(0).toInt() / scale),
                                qRound(size.at(1).toInt() / scale));
            layout |= QRect(QPoint(x, 0), logical);
            x += logical.width();
        }
    }
    if (layout.isEmpty()) {
        failTest(QStringLiteral("the desktop lists no active output"));
        return false;
    }
    const QPoint at = (point - QPointF(layout.topLeft())).toPoint();
    return pointerCommand(QStringLiteral("motion %1 %2 %3 %4")
                              .arg(at.x())
                              .arg(at.y())
                              .arg(layout.width())
                              .arg(layout.height())
                              .toLatin1());
}

constexpr int leftButton = 0x110; // BTN_LEFT
constexpr int rightButton = 0x111;

bool button(int code, bool pressed)
{
    return pointerCommand(QStringLiteral("button %1 %2").arg(code).arg(pressed ? 1 : 0).toLatin1());
}

const QColor palettes[4][4] = {
    {QColor(0xff, 0x00, 0x00), QColor(0x00, 0xff, 0x00), QColor(0x00, 0x00, 0xff),
     QColor(0xff, 0xff, 0x00)},
    {QColor(0x00, 0xff, 0xff), QColor(0xff, 0x00, 0xff), QColor(0xff, 0xff, 0xff),
     QColor(0xff, 0x80, 0x00)},
    {QColor(0x80, 0x00, 0x00), QColor(0x00, 0x80, 0x00), QColor(0x00, 0x00, 0x80),
     QColor(0x80, 0x80, 0x00)},
    {QColor(0x00, 0x80, 0x80), QColor(0x80, 0x00, 0x80), QColor(0xc0, 0xc0, 0xc0),
     QColor(0x80, 0x40, 0x00)},
};

QImage pattern(int output, QSize size)
{
    QImage image(size, QImage::Format_RGB32);
    const int w = size.width() / 2;
    const int h = size.height() / 2;
    QPainter painter(&image);
    painter.fillRect(0, 0, w, h, quadrantColour(output, 0));
    painter.fillRect(w, 0, size.width() - w, h, quadrantColour(output, 1));
    painter.fillRect(0, h, w, size.height() - h, quadrantColour(output, 2));
    painter.fillRect(w, h, size.width() - w, size.height() - h, quadrantColour(output, 3));
    return image;
}

bool showsPattern(const QImage &shown, int output)
{
    if (shown.isNull())
        return false;
    const int w = shown.width();
    const int h = shown.height();
    const QPoint centres[4] = {
        {w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
    for (int quadrant = 0; quadrant < 4; ++quadrant) {
        if (shown.pixelColor(centres[quadrant]).rgb() != quadrantColour(output, quadrant).rgb())
            return false;
    }
    return true;
}

} // namespace

bool swaymsg(const QStringList &arguments, QByteArray *output)
{
    QByteArray out;
    QByteArray errors;
    const int code = runProgram(QStringLiteral("swaymsg"), arguments, &out, &errors);
    // swaymsg exits with 0 even when sway refused a command; the answer says so.
    if (code != 0 || out.contains("\"success\": false")) {
        failTest(QStringLiteral("`swaymsg %1` failed (%2): %3 %4")
                     .arg(arguments.join(QLatin1Char(' ')))
                     .arg(code)
                     .arg(QString::fromLocal8Bit(out.trimmed()),
                          QString::fromLocal8Bit(errors.trimmed())));
        return false;
    }
    if (output)
        *output = out;
    return true;
}

QList<WaylandOutput> waylandOutputs()
{
    QList<WaylandOutput> outputs;
    const QJsonArray list =
        swayJson({QStringLiteral("-t"), QStringLiteral("get_outputs")}).toArray();
    for (const QJsonValue &value : list) {
        const QJsonObject o = value.toObject();
        if (!o.value(QStringLiteral("active")).toBool())
            continue;
        const QJsonObject mode = o.value(QStringLiteral("current_mode")).toObject();
        outputs.append(WaylandOutput{
            o.value(QStringLiteral("name")).toString(),
            rectOf(o.value(QStringLiteral("rect"))),
            o.value(QStringLiteral("scale")).toDouble(1),
            QSize(mode.value(QStringLiteral("width")).toInt(),
                  mode.value(QStringLiteral("height")).toInt()),
        });
    }
    return outputs;
}

QList<WaylandWindow> waylandWindows()
{
    QList<WaylandWindow> windows;
    collectWindows(swayJson({QStringLiteral("-t"), QStringLiteral("get_tree")}).toObject(),
                   windows);
    return windows;
}

bool waitForWaylandWindow(const QString &pattern, int timeoutMs)
{
    const QRegularExpression expression(pattern);
    return QTest::qWaitFor(
        [&] {
            const QList<WaylandWindow> windows = waylandWindows();
            return std::any_of(windows.cbegin(), windows.cend(), [&](const WaylandWindow &w) {
                return w.visible && matches(w, expression);
            });
        },
        timeoutMs);
}

bool waitForWaylandWindowOnEveryOutput(const QString &pattern, int timeoutMs)
{
    const QRegularExpression expression(pattern);
    return QTest::qWaitFor(
        [&] {
            const QList<WaylandWindow> windows = waylandWindows();
            const QList<WaylandOutput> outputs = waylandOutputs();
            const auto matching =
                std::count_if(windows.cbegin(), windows.cend(), [&](const WaylandWindow &w) {
                    return w.visible && matches(w, expression);
                });
            return matching == outputs.size() &&
                   std::all_of(outputs.cbegin(), outputs.cend(), [&](const WaylandOutput &o) {
                       return std::any_of(
                           windows.cbegin(), windows.cend(), [&](const WaylandWindow &w) {
                               return w.visible && matches(w, expression) && w.rect == o.geometry;
                           });
                   });
        },
        timeoutMs);
}

bool waitForWaylandWindowGone(const QString &pattern, int timeoutMs)
{
    const QRegularExpression expression(pattern);
    return QTest::qWaitFor(
        [&] {
            const QList<WaylandWindow> windows = waylandWindows();
            return std::none_of(windows.cbegin(), windows.cend(),
                                [&](const WaylandWindow &w) { return matches(w, expression); });
        },
        timeoutMs);
}

bool waylandDrag(QPointF from, QPointF to)
{
    return pointerAt(from) && button(leftButton, true) && pointerAt((from + to) / 2) &&
           pointerAt(to) && button(leftButton, false);
}

bool waylandKey(int code)
{
    return pointerCommand(QStringLiteral("key %1 1").arg(code).toLatin1()) &&
           pointerCommand(QStringLiteral("key %1 0").arg(code).toLatin1());
}

bool waylandMove(QPointF to)
{
    return pointerAt(to);
}

bool waylandClick(QPointF at)
{
    return pointerAt(at) && button(leftButton, true) && button(leftButton, false);
}

bool waylandDoubleClick(QPointF at)
{
    return waylandClick(at) && button(leftButton, true) && button(leftButton, false);
}

bool waylandRightClick(QPointF at)
{
    return pointerAt(at) && button(rightButton, true) && button(rightButton, false);
}

QColor quadrantColour(int output, int quadrant)
{
    return palettes[output % 4][quadrant % 4];
}

QImage grimOutput(const QString &name)
{
    QByteArray png;
    QByteArray errors;
    const QStringList arguments{QStringLiteral("-o"), name, QStringLiteral("-")};
    const int code = runProgram(QStringLiteral("grim"), arguments, &png, &errors);
    if (code != 0) {
        failTest(QStringLiteral("`grim %1` failed (%2): %3")
                     .arg(arguments.join(QLatin1Char(' ')))
                     .arg(code)
                     .arg(QString::fromLocal8Bit(errors.trimmed())));
        return {};
    }
    return QImage::fromData(png, "PNG");
}

bool showQuadrantPatterns()
{
    const QList<WaylandOutput> outputs = waylandOutputs();
    if (outputs.isEmpty()) {
        failTest(QStringLiteral("sway lists no active output"));
        return false;
    }
    for (int i = 0; i < outputs.size(); ++i) {
        // swaybg runs as sway's user: the file must be readable by everyone.
        const QString file =
            QDir(testRoot()).filePath(QStringLiteral("pattern-%1.png").arg(outputs.at(i).name));
        if (!pattern(i, outputs.at(i).pixelSize).save(file, "PNG") ||
            !QFile::setPermissions(file, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup |
                                             QFile::ReadOther)) {
            failTest(QStringLiteral("Could not write %1").arg(file));
            return false;
        }
        if (!swaymsg({QStringLiteral("output"), outputs.at(i).name, QStringLiteral("bg"), file,
                      QStringLiteral("stretch")}))
            return false;
    }
    for (int i = 0; i < outputs.size(); ++i) {
        if (!QTest::qWaitFor([&] { return showsPattern(grimOutput(outputs.at(i).name), i); },
                             10000)) {
            failTest(
                QStringLiteral("%1 did not show its pattern within 10 s").arg(outputs.at(i).name));
            return false;
        }
    }
    return true;
}

bool waitForPatternsCovered(int timeoutMs)
{
    const QList<WaylandOutput> outputs = waylandOutputs();
    for (int i = 0; i < outputs.size(); ++i) {
        const bool covered = QTest::qWaitFor(
            [&] {
                const QImage shown = grimOutput(outputs.at(i).name);
                if (shown.isNull())
                    return false;
                const int w = shown.width();
                const int h = shown.height();
                const QPoint middles[4] = {
                    {w / 4, h / 4}, {3 * w / 4, h / 4}, {w / 4, 3 * h / 4}, {3 * w / 4, 3 * h / 4}};
                for (int quadrant = 0; quadrant < 4; ++quadrant) {
                    if (shown.pixelColor(middles[quadrant]).rgb() ==
                        quadrantColour(i, quadrant).rgb())
                        return false;
                }
                return true;
            },
            timeoutMs);
        if (!covered) {
            failTest(QStringLiteral("%1 still showed its pattern after %2 ms")
                         .arg(outputs.at(i).name)
                         .arg(timeoutMs));
            return false;
        }
    }
    return true;
}

QColor patternColourAt(const QList<WaylandOutput> &outputs, QPointF point)
{
    for (int i = 0; i < outputs.size(); ++i) {
        const QRectF geometry = outputs.at(i).geometry;
        if (!geometry.contains(point))
            continue;
        const bool right = point.x() >= geometry.center().x();
        const bool bottom = point.y() >= geometry.center().y();
        return quadrantColour(i, (bottom ? 2 : 0) + (right ? 1 : 0));
    }
    return {};
}

QList<QPointF> patternProbePoints(const QList<WaylandOutput> &outputs, double margin)
{
    QList<QPointF> points;
    for (const WaylandOutput &output : outputs) {
        const QRectF g = output.geometry;
        const double halfWidth = g.width() / 2;
        const double halfHeight = g.height() / 2;
        for (int quadrant = 0; quadrant < 4; ++quadrant) {
            const QRectF q(g.x() + (quadrant % 2) * halfWidth, g.y() + (quadrant / 2) * halfHeight,
                           halfWidth, halfHeight);
            const QRectF inner = q.adjusted(margin, margin, -margin, -margin);
            points << q.center() << inner.topLeft() << inner.topRight() << inner.bottomLeft()
                   << inner.bottomRight();
        }
    }
    return points;
}

} // namespace capturo::test
