/*
 * Converts the app's record structs to and from QJsonObject using one table per record type. Each
 * Fields specialization pairs the wire names with member pointers. decodeObject and encodeObject
 * unpack that tuple with std::apply and call the readMember or writeMember overload that matches
 * each member's C++ type. A list member recurses into the element type's own table. The public
 * decodeRecord and encodeRecord templates are defined here and instantiated only for the record
 * types listed at the end.
 */
#include "records/decoderecord.h"

#include "core/jsonnumber.h"

#include <QJsonArray>
#include <QJsonValue>

#include <tuple>
#include <type_traits>

namespace veltrane {

namespace {

// One member of a record: its wire name and where it lives. The member's C++ type says how it
// is read: QString (required text), OptionalText, OptionalInteger, or an optional list of
// element records (lenient).
template <typename Record, typename Member>
struct Field
{
    // Matched exactly against JSON keys, because QJsonObject lookup is case-sensitive. For
    // example, "dbvw" and "dbVw" are different keys, and each table uses the one its payload
    // carries.
    QLatin1StringView name;
    Member Record::*member;
};

// Converts the string literal to a QLatin1StringView once, so every table entry stays constexpr.
template <typename Record, typename Member>
constexpr Field<Record, Member> field(const char* name, Member Record::*member)
{
    return {QLatin1StringView(name), member};
}

// Declared only. Decoding or encoding a type that has no specialization below fails to compile.
template <typename Record>
struct Fields;

template <>
struct Fields<Checkitem>
{
    // The order of the tuple is the order in which members are read and written. Decoding stops at
    // the first member that fails.
    static constexpr auto all =
        std::make_tuple(field("id", &Checkitem::id), field("key", &Checkitem::key),
                        field("project", &Checkitem::project), field("qzdept", &Checkitem::qzdept));
};

template <>
struct Fields<DetailCheckitem>
{
    static constexpr auto all =
        std::make_tuple(field("checkdate", &DetailCheckitem::checkdate),
                        field("checkname", &DetailCheckitem::checkname),
                        field("checkpeople", &DetailCheckitem::checkpeople),
                        field("frmno", &DetailCheckitem::frmno), field("id", &DetailCheckitem::id));
};

template <>
struct Fields<DetailitemCheckitem>
{
    static constexpr auto all = std::make_tuple(
        field("distription", &DetailitemCheckitem::distription),
        field("id", &DetailitemCheckitem::id), field("isapprove", &DetailitemCheckitem::isapprove),
        field("projectitem", &DetailitemCheckitem::projectitem),
        field("yhlevel", &DetailitemCheckitem::yhlevel),
        field("yhtype", &DetailitemCheckitem::yhtype),
        field("yhtypes", &DetailitemCheckitem::yhtypes));
};

template <>
struct Fields<OnCheckitem>
{
    static constexpr auto all = std::make_tuple(
        field("id", &OnCheckitem::id), field("projectitem", &OnCheckitem::projectitem),
        field("yhtype", &OnCheckitem::yhtype), field("yhtypes", &OnCheckitem::yhtypes),
        field("yhlevel", &OnCheckitem::yhlevel));
};

template <>
struct Fields<OnXCheckitem>
{
    static constexpr auto all = std::make_tuple(
        field("id", &OnXCheckitem::id), field("projectitem", &OnXCheckitem::projectitem),
        field("yhtype", &OnXCheckitem::yhtype), field("yhtypes", &OnXCheckitem::yhtypes),
        field("yhlevel", &OnXCheckitem::yhlevel), field("isapprove", &OnXCheckitem::isapprove),
        field("distription", &OnXCheckitem::distription));
};

template <>
struct Fields<PlaceCheckitem>
{
    static constexpr auto all = std::make_tuple(field("place", &PlaceCheckitem::place));
};

template <>
struct Fields<SHDCheckItem>
{
    static constexpr auto all = std::make_tuple(
        field("id", &SHDCheckItem::id), field("projectitem", &SHDCheckItem::projectitem),
        field("yhlevel", &SHDCheckItem::yhlevel), field("yhtype", &SHDCheckItem::yhtype),
        field("yhtypes", &SHDCheckItem::yhtypes), field("isapprove", &SHDCheckItem::isapprove),
        field("distription", &SHDCheckItem::distription));
};

template <>
struct Fields<TodayInspectionData>
{
    static constexpr auto all = std::make_tuple(
        field("checkitems", &TodayInspectionData::checkitems),
        field("code", &TodayInspectionData::code), field("db", &TodayInspectionData::db),
        field("dbvw", &TodayInspectionData::dbvw), field("msg", &TodayInspectionData::msg),
        field("server", &TodayInspectionData::server));
};

template <>
struct Fields<DetailTodayInspectionDetailData>
{
    static constexpr auto all =
        std::make_tuple(field("checkitems", &DetailTodayInspectionDetailData::checkitems),
                        field("code", &DetailTodayInspectionDetailData::code),
                        field("db", &DetailTodayInspectionDetailData::db),
                        field("dbVw", &DetailTodayInspectionDetailData::dbVw),
                        field("msg", &DetailTodayInspectionDetailData::msg),
                        field("server", &DetailTodayInspectionDetailData::server));
};

template <>
struct Fields<DetailitemTodayData>
{
    static constexpr auto all = std::make_tuple(
        field("checkdept", &DetailitemTodayData::checkdept),
        field("checkitems", &DetailitemTodayData::checkitems),
        field("code", &DetailitemTodayData::code), field("frmno", &DetailitemTodayData::frmno),
        field("image", &DetailitemTodayData::image), field("msg", &DetailitemTodayData::msg),
        field("rowcount", &DetailitemTodayData::rowcount));
};

template <>
struct Fields<OnInspectionDetaildData>
{
    static constexpr auto all = std::make_tuple(
        field("checkdept", &OnInspectionDetaildData::checkdept),
        field("checkitems", &OnInspectionDetaildData::checkitems),
        field("checkname", &OnInspectionDetaildData::checkname),
        field("checkpl", &OnInspectionDetaildData::checkpl),
        field("code", &OnInspectionDetaildData::code), field("key", &OnInspectionDetaildData::key),
        field("msg", &OnInspectionDetaildData::msg),
        field("place", &OnInspectionDetaildData::place),
        field("rowcount", &OnInspectionDetaildData::rowcount),
        field("yhfrom", &OnInspectionDetaildData::yhfrom));
};

template <>
struct Fields<PlacedData>
{
    static constexpr auto all = std::make_tuple(
        field("checkitems", &PlacedData::checkitems), field("code", &PlacedData::code),
        field("db", &PlacedData::db), field("dbVw", &PlacedData::dbVw),
        field("msg", &PlacedData::msg), field("server", &PlacedData::server));
};

template <>
struct Fields<OnInspectionModel>
{
    static constexpr auto all = std::make_tuple(
        field("checkdept", &OnInspectionModel::checkdept),
        field("checkname", &OnInspectionModel::checkname), field("code", &OnInspectionModel::code),
        field("db", &OnInspectionModel::db), field("docid", &OnInspectionModel::docid),
        field("frmno", &OnInspectionModel::frmno), field("msg", &OnInspectionModel::msg),
        field("server", &OnInspectionModel::server));
};

template <>
struct Fields<SHazardDescriptorModel>
{
    static constexpr auto all = std::make_tuple(
        field("code", &SHazardDescriptorModel::code), field("db", &SHazardDescriptorModel::db),
        field("docid", &SHazardDescriptorModel::docid),
        field("frmno", &SHazardDescriptorModel::frmno), field("msg", &SHazardDescriptorModel::msg),
        field("server", &SHazardDescriptorModel::server));
};

// Treats an absent key, which value() reports as undefined, the same as an explicit null.
bool isMissing(const QJsonValue& value)
{
    return value.isUndefined() || value.isNull();
}

// Declared ahead so that the list overload of readMember can decode its elements before
// decodeObject is defined.
template <typename Record>
std::optional<Record> decodeObject(const QJsonObject& object);

// Required text: an absent, null or non-string value fails the whole record.
bool readMember(const QJsonValue& value, QString& out)
{
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

// An absent or null value leaves out empty and is accepted. A value of another type, such as a
// number, fails the record.
bool readMember(const QJsonValue& value, OptionalText& out)
{
    if (isMissing(value))
        return true;
    if (!value.isString())
        return false;
    out = value.toString();
    return true;
}

// Whatever wholeNumber returns is stored. An empty result, for a value it rejects, fails the
// record.
bool readMember(const QJsonValue& value, OptionalInteger& out)
{
    if (isMissing(value))
        return true;
    out = wholeNumber(value);
    return out.has_value();
}

// Lenient: any fault leaves the list absent and never fails the record.
template <typename Element>
bool readMember(const QJsonValue& value, std::optional<QList<Element>>& out)
{
    // Absent, null or any non-array value leaves out as it was and is accepted.
    if (!value.isArray())
        return true;
    const QJsonArray array = value.toArray();
    QList<Element> elements;
    elements.reserve(array.size());
    // One bad entry drops the whole list. For example, [valid, 5] leaves out absent, and the valid
    // element already decoded is discarded.
    for (const QJsonValue entry : array) {
        if (!entry.isObject())
            return true;
        auto element = decodeObject<Element>(entry.toObject());
        if (!element)
            return true;
        elements.append(std::move(*element));
    }
    out = std::move(elements);
    return true;
}

template <typename Record>
std::optional<Record> decodeObject(const QJsonObject& object)
{
    Record record;
    // The && fold short-circuits, so members after the first failure are never read, and the
    // partly filled record is thrown away.
    const bool ok = std::apply(
        [&](const auto&... fields) {
            return (readMember(object.value(fields.name), record.*(fields.member)) && ...);
        },
        Fields<Record>::all);
    if (!ok)
        return std::nullopt;
    return record;
}

// Required text is always written, even when it is empty.
void writeMember(QJsonObject& object, QLatin1StringView name, const QString& value, AbsentMembers)
{
    object.insert(name, value);
}

template <typename Value>
QJsonValue toJson(const Value& value, AbsentMembers absent);

// A present value is always written. An absent one is written as null under AsNull, and otherwise
// the key is left out entirely.
template <typename Value>
void writeMember(QJsonObject& object, QLatin1StringView name, const std::optional<Value>& value,
                 AbsentMembers absent)
{
    if (value)
        object.insert(name, toJson(*value, absent));
    else if (absent == AbsentMembers::AsNull)
        object.insert(name, QJsonValue::Null);
}

template <typename Record>
QJsonObject encodeObject(const Record& record, AbsentMembers absent)
{
    QJsonObject object;
    // The comma fold writes every member of the table, in tuple order.
    std::apply(
        [&](const auto&... fields) {
            (writeMember(object, fields.name, record.*(fields.member), absent), ...);
        },
        Fields<Record>::all);
    return object;
}

// The branch is chosen at compile time. Any value type other than QString or qint64 is treated as
// a list of records and encoded element by element with the same AbsentMembers setting.
template <typename Value>
QJsonValue toJson(const Value& value, AbsentMembers absent)
{
    if constexpr (std::is_same_v<Value, QString>) {
        return value;
    } else if constexpr (std::is_same_v<Value, qint64>) {
        return QJsonValue(value);
    } else {
        QJsonArray array;
        for (const auto& element : value)
            array.append(encodeObject(element, absent));
        return array;
    }
}

} // namespace

// Calls exactly one of the two callbacks, synchronously, before returning. A record that fails to
// decode reports the fixed data-error code and message, not the member that failed.
template <typename Record>
void decodeRecord(const QJsonObject& json, const FailureCallback& failure,
                  const RecordCallback<Record>& success)
{
    // Decoded straight from the object: a QJsonObject always has a JSON form, so the writing
    // and re-reading step of a map-based decoder has nothing left to catch.
    auto record = decodeObject<Record>(json);
    if (!record) {
        failure(RecordMessages::dataErrorCode, RecordMessages::dataError);
        return;
    }
    success(*record);
}

template <typename Record>
QJsonObject encodeRecord(const Record& record, AbsentMembers absent)
{
    return encodeObject(record, absent);
}

// These templates are defined in this file, so only the instantiations this macro produces are
// available to other files.
#define VELTRANE_RECORD(Record)                                                                    \
    template void decodeRecord<Record>(const QJsonObject&, const FailureCallback&,                 \
                                       const RecordCallback<Record>&);                             \
    template QJsonObject encodeRecord<Record>(const Record&, AbsentMembers);

// The element types get the full pair as well. SHDCheckItem, after this list, gets only
// encodeRecord, so no decodeRecord<SHDCheckItem> is instantiated in this file.
VELTRANE_RECORD(TodayInspectionData)
VELTRANE_RECORD(DetailTodayInspectionDetailData)
VELTRANE_RECORD(DetailitemTodayData)
VELTRANE_RECORD(OnInspectionDetaildData)
VELTRANE_RECORD(PlacedData)
VELTRANE_RECORD(OnInspectionModel)
VELTRANE_RECORD(SHazardDescriptorModel)
VELTRANE_RECORD(Checkitem)
VELTRANE_RECORD(DetailCheckitem)
VELTRANE_RECORD(DetailitemCheckitem)
VELTRANE_RECORD(OnCheckitem)
VELTRANE_RECORD(OnXCheckitem)
VELTRANE_RECORD(PlaceCheckitem)
#undef VELTRANE_RECORD

template QJsonObject encodeRecord<SHDCheckItem>(const SHDCheckItem&, AbsentMembers);

} // namespace veltrane
