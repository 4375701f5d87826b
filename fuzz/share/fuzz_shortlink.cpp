// libFuzzer entry point for the short-link service's answers: any body gives an answer to every
// question the client asks of it, never a crash, and what reaches the user is safe to show.
#include "ShownTextCheck.h"
#include "share/ShortLinkAnswer.h"

#include <cstdint>

using capturo::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    // No copy: reads past the end of the input show up under AddressSanitizer.
    const QByteArray body =
        QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
    const capturo::ShortLinkAnswer answer = capturo::ShortLinkAnswer::parse(body);

    capturo::fuzz::checkShownText(answer.errorCode());
    capturo::fuzz::checkShownText(answer.errorMessage());
    static_cast<void>(answer.linkId());
    const QString shortUrl = answer.shortUrl();
    check(shortUrl.isEmpty() || shortUrl.startsWith(QLatin1String("https://")),
          "a short link that is not https");

    for (const QString &domain : answer.domains())
        check(!domain.isEmpty(), "an empty domain in the list");
    const QList<capturo::LinkFolder> folders = answer.folders();
    for (qsizetype i = 0; i < folders.size(); ++i) {
        check(folders[i].id > 0, "a folder without an id");
        if (i > 0) {
            check(QString::localeAwareCompare(folders[i - 1].name, folders[i].name) <= 0,
                  "folders out of order");
        }
    }
    return 0;
}
