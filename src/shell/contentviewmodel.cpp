/*
 * Tracks which main tab is selected, derives the title from it, and starts the version check when
 * the tabs appear.
 */
#include "shell/contentviewmodel.h"

#include "shell/versionchecker.h"

namespace veltrane {

ContentViewModel::ContentViewModel(VersionChecker& versionChecker, QObject* parent)
    : QObject(parent)
    , m_versionChecker(versionChecker)
{
}

void ContentViewModel::setSelectedTab(int tab)
{
    // Re-selecting the current tab emits nothing. title shares this signal, so it refreshes with
    // every real change.
    if (m_selectedTab == tab)
        return;
    m_selectedTab = tab;
    Q_EMIT selectedTabChanged();
}

QString ContentViewModel::title() const
{
    switch (m_selectedTab) {
    case Home:
        return QStringLiteral("Dalmere集团欢迎您");
    case Settings:
        return QStringLiteral("个人设定");
    // Any tab number other than Home or Settings has an empty title.
    default:
        return QString();
    }
}

void ContentViewModel::appeared()
{
    m_versionChecker.checkIfNeeded();
}

} // namespace veltrane
