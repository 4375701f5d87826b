#pragma once

#include <QByteArray>
#include <QString>

namespace capturo {

// The body an S3-compatible store sends with a failed request:
// <Error><Code>…</Code><Message>…</Message>…</Error>. Proxies and load balancers in front of a
// store answer with HTML or nothing at all, so reading never fails; what is missing is empty.
struct S3ErrorDocument
{
    // The texts as the server wrote them; they go through ServerAnswer::shownText before anyone
    // sees them.
    QString code;
    QString message;

    [[nodiscard]] static S3ErrorDocument parse(const QByteArray &body);
};

} // namespace capturo
