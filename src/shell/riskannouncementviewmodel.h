#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

namespace veltrane {

// The announcement page of a scanned place. The scanned text is shown as a page only when it is
// an http or https address; anything else gets the error line instead of a browser.
class RiskAnnouncementViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString key READ key CONSTANT)
    Q_PROPERTY(bool showsPage READ showsPage CONSTANT)
    Q_PROPERTY(QUrl pageUrl READ pageUrl CONSTANT)
    Q_PROPERTY(QString errorText READ errorText CONSTANT)

public:
    static inline const QString invalidAddress = QStringLiteral("链接错误，请重试");

    explicit RiskAnnouncementViewModel(const QString& key, QObject* parent = nullptr);

    [[nodiscard]] QString key() const { return m_key; }
    [[nodiscard]] bool showsPage() const { return !m_pageUrl.isEmpty(); }
    [[nodiscard]] QUrl pageUrl() const { return m_pageUrl; }
    [[nodiscard]] QString errorText() const { return invalidAddress; }

private:
    QString m_key;
    QUrl m_pageUrl;
};

} // namespace veltrane
