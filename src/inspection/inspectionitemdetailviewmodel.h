#pragma once

#include "inspection/checkrecordlistmodel.h"

#include <QObject>
#include <QString>

#include <optional>

namespace veltrane {

class ServiceClient;

// The check records made today for one inspection of the user's department; an entry opens
// the outcome of that check by its check number.
class InspectionItemDetailViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString key READ key CONSTANT)
    Q_PROPERTY(veltrane::CheckRecordListModel* checkitems READ checkitems CONSTANT)
    // Present (even as empty text) means the screen shows only this text.
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(QString frmno READ frmno NOTIFY frmnoChanged)
    Q_PROPERTY(bool navigateToDetail READ navigateToDetail WRITE setNavigateToDetail NOTIFY
                   navigateToDetailChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    InspectionItemDetailViewModel(ServiceClient& client, QString key, bool navigateToDetail = false,
                                  QString frmno = {}, QObject* parent = nullptr);

    [[nodiscard]] QString key() const { return m_key; }
    [[nodiscard]] CheckRecordListModel* checkitems() { return &m_checkitems; }
    [[nodiscard]] bool hasError() const { return m_errorMessage.has_value(); }
    [[nodiscard]] QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    [[nodiscard]] QString frmno() const { return m_frmno; }
    [[nodiscard]] bool navigateToDetail() const { return m_navigateToDetail; }
    void setNavigateToDetail(bool navigate);
    [[nodiscard]] bool busy() const { return m_busy; }

    // Each time the screen comes into view, whether or not an error is shown.
    Q_INVOKABLE void appeared();
    // The error screen's "重新加载".
    Q_INVOKABLE void reload();
    Q_INVOKABLE void openEntry(int row);

Q_SIGNALS:
    void errorMessageChanged();
    void frmnoChanged();
    void navigateToDetailChanged();
    void busyChanged();

private:
    void load();
    void setErrorMessage(const std::optional<QString>& message);
    void setBusy(bool busy);

    ServiceClient& m_client;
    const QString m_key;
    CheckRecordListModel m_checkitems;
    std::optional<QString> m_errorMessage;
    QString m_frmno;
    bool m_navigateToDetail = false;
    bool m_busy = false;
};

} // namespace veltrane
