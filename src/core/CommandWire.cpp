#include "core/CommandWire.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>

#include <algorithm>

namespace capturo {

namespace {

constexpr int maximumDelayMs = 60000;

const QString kindKey = QStringLiteral("kind");
const QString modeKey = QStringLiteral("mode");
const QString delayKey = QStringLiteral("delayMs");
const QString actionKey = QStringLiteral("action");
const QString pathKey = QStringLiteral("path");
const QString tokenKey = QStringLiteral("activationToken");

bool carriesPath(Command::Kind kind)
{
    return kind == Command::Edit || kind == Command::Import;
}

// A delay far beyond the int range or with a fraction still means "as long as allowed" or
// "that many whole milliseconds", so the number is clamped before it is narrowed.
int readDelay(const QJsonValue &value)
{
    if (!value.isDouble())
        return 0;
    return int(std::clamp(value.toDouble(), 0.0, double(maximumDelayMs)));
}

} // namespace

QByteArray encodeCommand(const Command &command)
{
    QJsonObject object;
    object.insert(kindKey, commandKindName(command.kind));
    if (command.kind == Command::Capture) {
        object.insert(modeKey, captureModeName(command.mode));
        object.insert(delayKey, command.delayMs);
        if (command.action != OutputAction::Default)
            object.insert(actionKey, outputActionName(command.action));
    }
    if (carriesPath(command.kind) && !command.path.isEmpty())
        object.insert(pathKey, command.path);
    if (!command.activationToken.isEmpty())
        object.insert(tokenKey, command.activationToken);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

std::optional<Command> decodeCommand(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();

    const std::optional<Command::Kind> kind = commandKindFromName(object.value(kindKey).toString());
    if (!kind)
        return std::nullopt;

    Command command;
    command.kind = *kind;
    if (command.kind == Command::Capture) {
        const std::optional<CaptureMode> mode =
            captureModeFromName(object.value(modeKey).toString());
        if (!mode)
            return std::nullopt;
        command.mode = *mode;
        command.delayMs = readDelay(object.value(delayKey));
        if (object.contains(actionKey)) {
            const std::optional<OutputAction> action =
                outputActionFromName(object.value(actionKey).toString());
            if (!action)
                return std::nullopt;
            command.action = *action;
        }
    }
    if (carriesPath(command.kind))
        command.path = object.value(pathKey).toString();
    command.activationToken = object.value(tokenKey).toString();
    return command;
}

std::optional<HandedOverArguments> decodeHandedOverArguments(const QByteArray &bytes)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const QJsonObject object = document.object();
    const QJsonValue arguments = object.value(QLatin1String("arguments"));
    const QJsonValue directory = object.value(QLatin1String("workingDirectory"));
    if (!arguments.isArray() || arguments.toArray().isEmpty() || !directory.isString() ||
        !QDir::isAbsolutePath(directory.toString()))
        return std::nullopt;
    HandedOverArguments handedOver;
    for (const QJsonValue &argument : arguments.toArray()) {
        if (!argument.isString())
            return std::nullopt;
        handedOver.arguments.append(argument.toString());
    }
    handedOver.workingDirectory = directory.toString();
    handedOver.activationToken = object.value(tokenKey).toString();
    return handedOver;
}

} // namespace capturo
