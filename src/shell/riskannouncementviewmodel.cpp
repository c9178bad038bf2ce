/*
 * Keeps the scanned text and, when it reads as an http or https address, the page to show.
 */
#include "shell/riskannouncementviewmodel.h"

#include "shell/webaddress.h"

namespace veltrane {

RiskAnnouncementViewModel::RiskAnnouncementViewModel(const QString& key, QObject* parent)
    : QObject(parent)
    , m_key(key)
    , m_pageUrl(webAddress(key).value_or(QUrl()))
{
}

} // namespace veltrane
