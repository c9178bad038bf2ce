/*
 * Loads today's check records for one inspection key and the user's department, and turns a tapped
 * row into a check number plus a navigation flag. Both appeared and reload only call load, and
 * each call sends a fresh request. requestCheckitems drives the busy and error state through the
 * two private setters and fills the records list on success. Each setter emits its signal only
 * when assign reports a change.
 */
#include "inspection/inspectionitemdetailviewmodel.h"

#include "core/assign.h"
#include "inspection/inspectionrequests.h"

namespace veltrane {

InspectionItemDetailViewModel::InspectionItemDetailViewModel(ServiceClient& client, QString key,
                                                             bool navigateToDetail, QString frmno,
                                                             QObject* parent)
    : QObject(parent)
    , m_client(client)
    , m_key(std::move(key))
    , m_frmno(std::move(frmno))
    , m_navigateToDetail(navigateToDetail)
{
}

void InspectionItemDetailViewModel::setNavigateToDetail(bool navigate)
{
    if (assign(m_navigateToDetail, navigate))
        Q_EMIT navigateToDetailChanged();
}

void InspectionItemDetailViewModel::appeared()
{
    load();
}

void InspectionItemDetailViewModel::reload()
{
    load();
}

void InspectionItemDetailViewModel::load()
{
    // Asks the records view for this inspection key within the session user's department path
    // "ou1/ou2".
    QJsonObject parameters = notesParameters(m_client, InspectionRequests::recordsView);
    parameters.insert(QStringLiteral("key"), m_key);
    parameters.insert(QStringLiteral("qzDept"), departmentPath(m_client.session()));
    // Busy goes true now and false when the reply comes; a failure or a reply without entries sets
    // the error, and a success fills the list and clears it.
    requestCheckitems<DetailTodayInspectionDetailData>(
        m_client, InspectionRequests::recordsPath, parameters, this, m_checkitems,
        [this](bool busy) { setBusy(busy); },
        [this](const std::optional<QString>& message) { setErrorMessage(message); });
}

void InspectionItemDetailViewModel::openEntry(int row)
{
    const auto& items = m_checkitems.items();
    // A row outside the list is ignored, with no change to the check number or navigation.
    if (row < 0 || row >= items.size())
        return;
    // An entry without a check number gives empty text, and navigation still happens.
    const QString frmno = items.at(row).frmno.value_or(QString());
    // The check number is set before the flag, so a view that navigates on navigateToDetailChanged
    // already reads the new number.
    if (assign(m_frmno, frmno))
        Q_EMIT frmnoChanged();
    setNavigateToDetail(true);
}

void InspectionItemDetailViewModel::setErrorMessage(const std::optional<QString>& message)
{
    if (assign(m_errorMessage, message))
        Q_EMIT errorMessageChanged();
}

void InspectionItemDetailViewModel::setBusy(bool busy)
{
    if (assign(m_busy, busy))
        Q_EMIT busyChanged();
}

} // namespace veltrane
