#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace veltrane {

// The records the service answers inspection, hazard and place requests with. Plain values,
// decoded by member name (decoderecord.h); every member is named as the wire spells it,
// "distription", "dbvw" beside "dbVw" included.
using OptionalText = std::optional<QString>;
using OptionalInteger = std::optional<qint64>;

// Judgement of one check item: empty text while not judged.
namespace Judgement {
inline const QString qualified = QStringLiteral("0");
inline const QString unqualified = QStringLiteral("1");
} // namespace Judgement

// One of today's inspections.
struct Checkitem
{
    OptionalText id;
    OptionalText key;
    OptionalText project;
    OptionalText qzdept;
    bool operator==(const Checkitem&) const = default;
};

// One check already carried out for an inspection.
struct DetailCheckitem
{
    OptionalText checkdate;
    OptionalText checkname;
    OptionalText checkpeople;
    OptionalText frmno;
    OptionalText id;
    bool operator==(const DetailCheckitem&) const = default;
};

// One judged item of a check number.
struct DetailitemCheckitem
{
    OptionalText distription;
    OptionalText id;
    OptionalText isapprove;
    OptionalText projectitem;
    OptionalText yhlevel;
    OptionalText yhtype;
    OptionalText yhtypes;
    bool operator==(const DetailitemCheckitem&) const = default;
};

// One item of an inspection about to be carried out; the only element that must carry an id.
struct OnCheckitem
{
    QString id;
    OptionalText projectitem;
    OptionalText yhtype;
    OptionalText yhtypes;
    OptionalText yhlevel;
    bool operator==(const OnCheckitem&) const = default;
};

// The judged form of an OnCheckitem, as the on-site sheet fills and sends it.
struct OnXCheckitem
{
    OptionalText id;
    OptionalText projectitem;
    OptionalText yhtype;
    OptionalText yhtypes;
    OptionalText yhlevel;
    OptionalText isapprove;
    OptionalText distription;
    bool operator==(const OnXCheckitem&) const = default;
};

struct PlaceCheckitem
{
    OptionalText place;
    bool operator==(const PlaceCheckitem&) const = default;
};

// The one item a hazard report carries; only ever sent, every member present.
struct SHDCheckItem
{
    QString id;
    QString projectitem;
    QString yhlevel;
    QString yhtype;
    QString yhtypes;
    QString isapprove;
    QString distription;
    bool operator==(const SHDCheckItem&) const = default;
};

// Reply to "/notes/notestodayqzDeptKs": today's inspections of a department.
struct TodayInspectionData
{
    std::optional<QList<Checkitem>> checkitems;
    OptionalInteger code;
    OptionalText db;
    OptionalText dbvw;
    OptionalText msg;
    OptionalText server;
    bool operator==(const TodayInspectionData&) const = default;
};

// Reply to "/notes/notestodayqzDeptCheck": the check records of one inspection.
struct DetailTodayInspectionDetailData
{
    std::optional<QList<DetailCheckitem>> checkitems;
    OptionalInteger code;
    OptionalText db;
    OptionalText dbVw;
    OptionalText msg;
    OptionalText server;
    bool operator==(const DetailTodayInspectionDetailData&) const = default;
};

// Reply to "/notes/notestodayCheckNo": the judged items of one check number and its photos.
struct DetailitemTodayData
{
    OptionalText checkdept;
    std::optional<QList<DetailitemCheckitem>> checkitems;
    OptionalInteger code;
    OptionalText frmno;
    // Photo URLs joined by "----".
    OptionalText image;
    OptionalText msg;
    // A number written as text here, unlike OnInspectionDetaildData's.
    OptionalText rowcount;
    bool operator==(const DetailitemTodayData&) const = default;
};

// Reply to "/notes/notesreceiveKs": the items of an inspection to be carried out.
struct OnInspectionDetaildData
{
    OptionalText checkdept;
    std::optional<QList<OnCheckitem>> checkitems;
    OptionalText checkname;
    OptionalText checkpl;
    OptionalInteger code;
    OptionalText key;
    OptionalText msg;
    OptionalText place;
    OptionalInteger rowcount;
    OptionalText yhfrom;
    bool operator==(const OnInspectionDetaildData&) const = default;
};

// Reply to "/notes/notesStandardPlace".
struct PlacedData
{
    std::optional<QList<PlaceCheckitem>> checkitems;
    OptionalInteger code;
    OptionalText db;
    OptionalText dbVw;
    OptionalText msg;
    OptionalText server;
    bool operator==(const PlacedData&) const = default;
};

// Reply to "/notes/notescreate".
struct OnInspectionModel
{
    OptionalText checkdept;
    OptionalText checkname;
    OptionalInteger code;
    OptionalText db;
    OptionalText docid;
    OptionalText frmno;
    OptionalText msg;
    OptionalText server;
    bool operator==(const OnInspectionModel&) const = default;
};

// Reply to "/notes/notescreateDanger".
struct SHazardDescriptorModel
{
    OptionalInteger code;
    OptionalText db;
    OptionalText docid;
    OptionalText frmno;
    OptionalText msg;
    OptionalText server;
    bool operator==(const SHazardDescriptorModel&) const = default;
};

} // namespace veltrane
