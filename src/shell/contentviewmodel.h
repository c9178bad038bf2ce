#pragma once

#include "shell/versionchecker.h"

#include <QObject>
#include <QString>

namespace veltrane {

// The two main tabs: which one is selected, the inline title that goes with it, and the version
// check each time the tabs appear.
class ContentViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(veltrane::VersionChecker* versionChecker READ versionChecker CONSTANT)
    Q_PROPERTY(int selectedTab READ selectedTab WRITE setSelectedTab NOTIFY selectedTabChanged)
    Q_PROPERTY(QString title READ title NOTIFY selectedTabChanged)

public:
    enum Tab { Home = 0, Settings = 1 };
    Q_ENUM(Tab)

    explicit ContentViewModel(VersionChecker& versionChecker, QObject* parent = nullptr);

    [[nodiscard]] VersionChecker* versionChecker() const { return &m_versionChecker; }
    [[nodiscard]] int selectedTab() const { return m_selectedTab; }
    void setSelectedTab(int tab);
    [[nodiscard]] QString title() const;

    Q_INVOKABLE void appeared();

Q_SIGNALS:
    void selectedTabChanged();

private:
    VersionChecker& m_versionChecker;
    int m_selectedTab = Home;
};

} // namespace veltrane
