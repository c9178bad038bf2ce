/*
 * Accepts text as a web page only when it parses strictly, names a host and uses http or https.
 */
#include "shell/webaddress.h"

namespace veltrane {

std::optional<QUrl> webAddress(const QString& text)
{
    const QUrl url(text, QUrl::StrictMode);
    // An empty host rejects text such as "mailto:x" or a relative path.
    if (!url.isValid() || url.host().isEmpty())
        return std::nullopt;
    const QString scheme = url.scheme().toLower();
    if (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        return std::nullopt;
    return url;
}

} // namespace veltrane
