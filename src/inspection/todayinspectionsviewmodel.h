#pragma once

#include "inspection/checkitemlistmodel.h"
#include "records/records.h"

#include <QObject>
#include <QString>

#include <optional>

namespace veltrane {

class ServiceClient;

// What both lists of today's inspections share: loading the department's entries, the error
// that replaces the list, the scanner and the reading of a scanned code. A screen derives
// from it and says what choosing an entry and scanning a key lead to.
class TodayInspectionsViewModel : public QObject
{
    Q_OBJECT
    Q_PROPERTY(veltrane::CheckitemListModel* checkitems READ checkitems CONSTANT)
    // Present (even as empty text) means the screen shows only this text.
    Q_PROPERTY(bool hasError READ hasError NOTIFY errorMessageChanged)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged)
    Q_PROPERTY(bool isScannerPresented READ isScannerPresented WRITE setScannerPresented NOTIFY
                   isScannerPresentedChanged)
    // A load is under way.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // The last load succeeded and brought no entries: the screen says so instead of nothing.
    Q_PROPERTY(bool isEmpty READ isEmpty NOTIFY isEmptyChanged)
    Q_PROPERTY(QString emptyMessage READ emptyMessage CONSTANT)

public:
    static inline const QString noInspectionsToday = QStringLiteral("今日暂无检查任务");

    explicit TodayInspectionsViewModel(ServiceClient& client, QObject* parent = nullptr);

    [[nodiscard]] CheckitemListModel* checkitems() { return &m_checkitems; }
    [[nodiscard]] bool hasError() const { return m_errorMessage.has_value(); }
    [[nodiscard]] QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    [[nodiscard]] bool isScannerPresented() const { return m_isScannerPresented; }
    void setScannerPresented(bool presented);
    [[nodiscard]] bool busy() const { return m_busy; }
    [[nodiscard]] bool isEmpty() const { return m_isEmpty; }
    [[nodiscard]] QString emptyMessage() const { return noInspectionsToday; }

    // Each time the screen comes into view.
    Q_INVOKABLE virtual void appeared();
    // The error screen's "重新加载", or the list pulled down. While a load is under way its
    // outcome is awaited instead of asking twice.
    Q_INVOKABLE void reload();
    Q_INVOKABLE void openEntry(int row);
    Q_INVOKABLE void openScanner();
    Q_INVOKABLE void didFindCode(const QString& code);

    // The key an inspection's QR code carries: a JSON object with a text member "key".
    // Anything else gives nothing; text that is no JSON at all leaves one line in the log.
    [[nodiscard]] static std::optional<QString> inspectionKey(const QString& code);

Q_SIGNALS:
    void errorMessageChanged();
    void isScannerPresentedChanged();
    void busyChanged();
    void isEmptyChanged();

protected:
    // An entry of the list was chosen.
    virtual void entryChosen(const Checkitem& entry);
    // A code carrying `key` was scanned; the scanner is already closed.
    virtual void keyScanned(const QString& key);

    void load();
    void setErrorMessage(const std::optional<QString>& message);

private:
    void setBusy(bool busy);
    void setEmpty(bool empty);

    ServiceClient& m_client;
    CheckitemListModel m_checkitems;
    std::optional<QString> m_errorMessage;
    bool m_isScannerPresented = false;
    bool m_busy = false;
    bool m_isEmpty = false;
};

} // namespace veltrane
