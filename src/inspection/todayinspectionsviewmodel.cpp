/*
 * Drives a screen listing today's inspections: load posts the department's list request and turns
 * its outcome into the busy, error and empty properties. Choosing a row or scanning a code is
 * checked here and handed to the virtual entryChosen or keyScanned, which a derived screen
 * overrides. A scanned code counts only when inspectionKey finds a text key in it, and only then
 * is the scanner closed.
 */
#include "inspection/todayinspectionsviewmodel.h"

#include "core/assign.h"
#include "inspection/inspectionrequests.h"

#include <QDebug>
#include <QJsonArray>
#include <QJsonDocument>

namespace veltrane {

TodayInspectionsViewModel::TodayInspectionsViewModel(ServiceClient& client, QObject* parent)
    : QObject(parent)
    , m_client(client)
{
}

void TodayInspectionsViewModel::setScannerPresented(bool presented)
{
    if (assign(m_isScannerPresented, presented))
        Q_EMIT isScannerPresentedChanged();
}

void TodayInspectionsViewModel::appeared()
{
    // Loads every time, even while a load is under way; only reload checks busy first.
    load();
}

void TodayInspectionsViewModel::reload()
{
    if (!m_busy)
        load();
}

void TodayInspectionsViewModel::load()
{
    // The request body starts from the notes parameters of the today list view and gains the
    // session's department path under qzDept.
    QJsonObject parameters = notesParameters(m_client, InspectionRequests::todayListView);
    parameters.insert(QStringLiteral("qzDept"), departmentPath(m_client.session()));
    // Busy changes come back through the first callback and the outcome through the second, which
    // sets both the error text and the empty state.
    requestCheckitems<TodayInspectionData>(
        m_client, InspectionRequests::todayListPath, parameters, this, m_checkitems,
        [this](bool busy) { setBusy(busy); },
        [this](const std::optional<QString>& message) {
            setErrorMessage(message);
            // No message is a load that brought its entries, none at all perhaps.
            setEmpty(!message && m_checkitems.rowCount() == 0);
        });
}

void TodayInspectionsViewModel::openEntry(int row)
{
    const auto& items = m_checkitems.items();
    // Rows come from QML and may be stale or -1; any index outside the current list is ignored.
    if (row < 0 || row >= items.size())
        return;
    entryChosen(items.at(row));
}

void TodayInspectionsViewModel::openScanner()
{
    setScannerPresented(true);
}

void TodayInspectionsViewModel::didFindCode(const QString& code)
{
    const auto key = inspectionKey(code);
    if (!key)
        return;
    // Closed before keyScanned runs, as derived screens expect; a code without a key leaves the
    // scanner open.
    setScannerPresented(false);
    keyScanned(*key);
}

std::optional<QString> TodayInspectionsViewModel::inspectionKey(const QString& code)
{
    // Wrapped in an array so that a bare JSON string or number parses (and is then passed
    // over) instead of counting as no JSON at all.
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson("[" + code.toUtf8() + "]", &error);
    // A code such as 1,2 becomes [1,2], parses, and holds two values, so it is refused and logged
    // as more than one value.
    if (error.error != QJsonParseError::NoError || document.array().size() != 1) {
        qDebug().noquote() << "Error parsing JSON: "
                                  + (error.error != QJsonParseError::NoError
                                         ? error.errorString()
                                         : QStringLiteral("more than one value"));
        return std::nullopt;
    }
    const QJsonValue value = document.array().first();
    const QJsonValue key = value.toObject().value(QStringLiteral("key"));
    // For a non-object, toObject gives an empty object, so key is undefined and refused;
    // {"key":"A1"} gives A1, while {"key":5} gives nothing and logs nothing.
    if (!value.isObject() || !key.isString())
        return std::nullopt;
    return key.toString();
}

void TodayInspectionsViewModel::entryChosen(const Checkitem&) {}

void TodayInspectionsViewModel::keyScanned(const QString&) {}

void TodayInspectionsViewModel::setErrorMessage(const std::optional<QString>& message)
{
    if (assign(m_errorMessage, message))
        Q_EMIT errorMessageChanged();
}

void TodayInspectionsViewModel::setBusy(bool busy)
{
    if (assign(m_busy, busy))
        Q_EMIT busyChanged();
}

void TodayInspectionsViewModel::setEmpty(bool empty)
{
    if (assign(m_isEmpty, empty))
        Q_EMIT isEmptyChanged();
}

} // namespace veltrane
