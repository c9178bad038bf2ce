#pragma once

#include "core/screenstate.h"
#include "inspection/judgeditemlistmodel.h"
#include "records/records.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QUuid>

#include <optional>

namespace veltrane {

class ServiceClient;

// A photograph opened full size. The id is new for every opening, so that opening the same
// photograph twice counts as two openings.
struct IdentifiableURL
{
    QUuid id;
    QUrl url;
};

// The outcome of one check, read-only: the photographs of the check and every item with its
// judgement and, for an unqualified one, the defect text.
// Only the first load shows its progress (isLoading starts true).
class DetailedInspectionListViewModel : public veltrane::ScreenState
{
    Q_OBJECT
    Q_PROPERTY(QString key READ key CONSTANT)
    Q_PROPERTY(veltrane::JudgedItemListModel* checkitems READ checkitems CONSTANT)
    // The photographs of the last reply that form valid URLs, in order.
    Q_PROPERTY(QList<QUrl> photoUrls READ photoUrls NOTIFY photoUrlsChanged)
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool hasSelectedImage READ hasSelectedImage NOTIFY selectedImageUrlChanged)
    Q_PROPERTY(QUrl selectedImageUrl READ selectedImageUrl NOTIFY selectedImageUrlChanged)
    Q_PROPERTY(QString selectedImageId READ selectedImageId NOTIFY selectedImageUrlChanged)
    // Any load is under way, the first or a later one.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    static inline const QString photoSeparator = QStringLiteral("----");

    DetailedInspectionListViewModel(ServiceClient& client, QString key, QObject* parent = nullptr);

    [[nodiscard]] QString key() const { return m_key; }
    [[nodiscard]] JudgedItemListModel* checkitems() { return &m_checkitems; }
    [[nodiscard]] const DetailitemTodayData& onInspectionData() const { return m_onInspectionData; }
    [[nodiscard]] QList<QUrl> photoUrls() const { return m_photoUrls; }
    [[nodiscard]] bool hasError() const { return m_errorMessage.has_value(); }
    [[nodiscard]] QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    [[nodiscard]] bool hasSelectedImage() const { return m_selectedImageUrl.has_value(); }
    [[nodiscard]] QUrl selectedImageUrl() const;
    [[nodiscard]] QString selectedImageId() const;
    [[nodiscard]] bool busy() const { return m_busy; }

    // The photographs an `image` text names: split at "----", empty pieces dropped, and only
    // pieces that form a valid absolute URL kept, in order.
    [[nodiscard]] static QList<QUrl> photoUrlsOf(const OptionalText& image);

    // Each time the screen comes into view.
    Q_INVOKABLE void appeared();
    // The error screen's "重新加载".
    Q_INVOKABLE void reload();
    // A loaded thumbnail was tapped.
    Q_INVOKABLE void openPhoto(int index);
    // The full-size sheet closed, by "关闭" or otherwise.
    Q_INVOKABLE void closePhoto();

Q_SIGNALS:
    void photoUrlsChanged();
    void errorMessageChanged();
    void selectedImageUrlChanged();
    void busyChanged();

private:
    void load();
    void setErrorMessage(const std::optional<QString>& message);
    void finishLoading();

    ServiceClient& m_client;
    const QString m_key;
    DetailitemTodayData m_onInspectionData;
    JudgedItemListModel m_checkitems;
    QList<QUrl> m_photoUrls;
    std::optional<QString> m_errorMessage;
    std::optional<IdentifiableURL> m_selectedImageUrl;
    bool m_busy = false;
};

} // namespace veltrane
