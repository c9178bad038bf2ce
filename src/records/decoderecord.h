#pragma once

#include "records/records.h"
#include "service/serviceclient.h"

#include <QJsonObject>
#include <QString>

#include <functional>

namespace veltrane {

namespace RecordMessages {
// Every reply that does not fit its record fails with this message and code -1.
inline const QString dataError = QStringLiteral("数据错误!!!");
inline constexpr qint64 dataErrorCode = -1;
// What the list screens show for a decoded reply without its list.
inline const QString noItems = QStringLiteral("没有检查项数据");
} // namespace RecordMessages

template <typename Record>
using RecordCallback = std::function<void(const Record&)>;

// Turns the object of a successful reply into `Record`. Exactly one of the two callbacks runs,
// before this returns: `success` with the record, or `failure` with (-1, "数据错误!!!").
// Rules for every record: a member is read by its exact name; JSON null counts as missing; a
// text never accepts a number nor the reverse; a required member that is missing fails the
// record; unknown members are ignored. A `checkitems` list is lenient: missing, null, not an
// array, or one element that fails makes the list absent while the rest still decodes.
// Available for every record of records.h except SHDCheckItem, which is only sent.
template <typename Record>
void decodeRecord(const QJsonObject& json, const FailureCallback& failure,
                  const RecordCallback<Record>& success);

enum class AbsentMembers { Omit, AsNull };

// The record as a JSON object under the same member names; integers as numbers, lists as
// arrays. Available for every record of records.h.
template <typename Record>
[[nodiscard]] QJsonObject encodeRecord(const Record& record,
                                       AbsentMembers absent = AbsentMembers::Omit);

} // namespace veltrane
