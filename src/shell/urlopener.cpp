/*
 * Hands an address to the desktop's default handler and only logs when the platform refuses it.
 */
#include "shell/urlopener.h"

#include <QDesktopServices>

namespace veltrane {

void DesktopUrlOpener::open(const QUrl& url)
{
    // The caller is not told about a refusal; the warning line is the only trace.
    if (!QDesktopServices::openUrl(url))
        qWarning("Could not open %s outside the client", qPrintable(url.toDisplayString()));
}

} // namespace veltrane
