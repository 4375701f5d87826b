#include "core/Sentence.h"

namespace capturo {

namespace {

bool endsSentence(const QString &text)
{
    static const QString closers = QStringLiteral(".!?…");
    return !text.isEmpty() && closers.contains(text.back());
}

} // namespace

QString asSentence(const QString &text)
{
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty() || endsSentence(trimmed))
        return trimmed;
    return trimmed + u'.';
}

QString withoutFinalStop(const QString &text)
{
    QString trimmed = text.trimmed();
    // An ellipsis stays: it is part of what was said, not punctuation added around it.
    while (trimmed.endsWith(u'.') && !trimmed.endsWith(QStringLiteral("...")))
        trimmed.chop(1);
    return trimmed;
}

} // namespace capturo
