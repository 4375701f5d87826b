#include "share/S3ErrorDocument.h"

#include <QXmlStreamReader>

namespace capturo {

S3ErrorDocument S3ErrorDocument::parse(const QByteArray &body)
{
    S3ErrorDocument document;
    // An element of these names counts wherever it sits, and a parse error only ends the
    // reading: a body cut short after the code still names it.
    QXmlStreamReader xml(body);
    while (!xml.atEnd()) {
        xml.readNext();
        if (!xml.isStartElement())
            continue;
        if (xml.name() == QLatin1String("Code"))
            document.code = xml.readElementText();
        else if (xml.name() == QLatin1String("Message"))
            document.message = xml.readElementText();
    }
    return document;
}

} // namespace capturo
