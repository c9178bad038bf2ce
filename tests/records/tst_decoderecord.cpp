/*
 * Table-driven tests of decodeRecord for eight record types. Each row names a type, a JSON reply
 * and the expected result. decodeNamed sends the type name to the typed decodeAs, which runs
 * decodeRecord with an error callback and a success callback and records whichever fires in an
 * Outcome. A successful record is encoded back to JSON with encodeRecord, so the check compares
 * two JSON objects, and members that decoded as absent drop out of the comparison.
 * encodeForSubmission tests the encoding direction on its own, with no decoding involved.
 */
#include "records/decoderecord.h"

#include <QJsonDocument>
#include <QTest>

using namespace veltrane;

namespace {

// Holds what one decodeRecord call reported. callbacks counts both callbacks together so decode
// can require exactly one. code and message are set only by the error path, and record only by the
// success path.
struct Outcome
{
    int callbacks = 0;
    bool decoded = false;
    qint64 code = 0;
    QString message;
    QJsonObject record;
};

// Both lambdas capture the local outcome by reference, so this depends on decodeRecord calling one
// of them before it returns. If the callback were deferred, callbacks would stay at zero and the
// count check in decode would fail.
template <typename Record>
Outcome decodeAs(const QJsonObject& json)
{
    Outcome outcome;
    decodeRecord<Record>(
        json,
        [&](qint64 code, const QString& message) {
            ++outcome.callbacks;
            outcome.code = code;
            outcome.message = message;
        },
        [&](const Record& record) {
            ++outcome.callbacks;
            outcome.decoded = true;
            // Keeping the re-encoded object rather than the typed value lets one Outcome field
            // hold any record type.
            outcome.record = encodeRecord(record);
        });
    return outcome;
}

// Turns the type column's text into a template instantiation. An unknown name aborts the whole run
// through qFatal instead of failing one row, so every type named in decode_data must appear here.
Outcome decodeNamed(const QString& type, const QJsonObject& json)
{
    if (type == u"TodayInspectionData")
        return decodeAs<TodayInspectionData>(json);
    if (type == u"DetailTodayInspectionDetailData")
        return decodeAs<DetailTodayInspectionDetailData>(json);
    if (type == u"DetailitemTodayData")
        return decodeAs<DetailitemTodayData>(json);
    if (type == u"OnInspectionDetaildData")
        return decodeAs<OnInspectionDetaildData>(json);
    if (type == u"PlacedData")
        return decodeAs<PlacedData>(json);
    if (type == u"OnInspectionModel")
        return decodeAs<OnInspectionModel>(json);
    if (type == u"SHazardDescriptorModel")
        return decodeAs<SHazardDescriptorModel>(json);
    if (type == u"OnXCheckitem")
        return decodeAs<OnXCheckitem>(json);
    qFatal("no such record");
}

// Parses fixture text. A syntax error, or a top-level value that is not an object, aborts with
// qFatal, so a broken fixture never shows up as a decode failure.
QJsonObject object(const char* text)
{
    QJsonParseError error{};
    const auto document = QJsonDocument::fromJson(QByteArray(text), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qFatal("bad fixture: %s", text);
    return document.object();
}

} // namespace

class TestDecodeRecord : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // `expected` is the decoded record written back with its absent members left out, or
    // empty when the reply must fail.
    void decode_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QByteArray>("expected");

        // Each row gives a data tag, a record type name, the reply and the expected object. Line
        // breaks inside the raw strings are plain JSON whitespace.
        auto row = [](const char* name, const char* type, const char* reply, const char* expected) {
            QTest::newRow(name) << QString::fromLatin1(type) << QByteArray(reply)
                                << QByteArray(expected);
        };

        // Today's list.
        row("today: full", "TodayInspectionData",
            R"({"code":1,"msg":"ok","server":"S","db":"D","dbvw":"V",
                "checkitems":[{"id":"1","key":"K1","project":"一号井","qzdept":"A/B"},{}]})",
            R"({"code":1,"msg":"ok","server":"S","db":"D","dbvw":"V",
                "checkitems":[{"id":"1","key":"K1","project":"一号井","qzdept":"A/B"},{}]})");
        // An empty array stays as a present, empty list. A null list or a non-array leaves the
        // member absent, as the following rows show.
        row("today: empty list stays present", "TodayInspectionData", R"({"checkitems":[]})",
            R"({"checkitems":[]})");
        row("today: no list", "TodayInspectionData", R"({"code":1})", R"({"code":1})");
        row("today: null list", "TodayInspectionData", R"({"code":1,"checkitems":null})",
            R"({"code":1})");
        row("today: list not an array", "TodayInspectionData",
            R"({"code":1,"checkitems":{"id":"1"}})", R"({"code":1})");
        row("today: element not an object", "TodayInspectionData",
            R"({"code":1,"checkitems":[{"id":"1"},"x"]})", R"({"code":1})");
        // One malformed element makes the whole list absent while the other members still decode.
        // The record as a whole fails only when a top-level member has the wrong type, as in the
        // rows from numeric msg on.
        row("today: one element with a numeric key drops the list", "TodayInspectionData",
            R"({"msg":"m","checkitems":[{"key":"a"},{"key":7}]})", R"({"msg":"m"})");
        row("today: element nulls are missing", "TodayInspectionData",
            R"({"checkitems":[{"id":null,"key":"k","project":null}]})",
            R"({"checkitems":[{"key":"k"}]})");
        // Member names are matched case-sensitively. This record reads dbvw and the detail record
        // reads dbVw, so each one ignores the other's spelling.
        row("today: dbVw spelling is not dbvw", "TodayInspectionData", R"({"code":1,"dbVw":"V"})",
            R"({"code":1})");
        row("today: unknown members ignored", "TodayInspectionData",
            R"({"code":1,"extra":[1,2],"checkitems":[{"id":"1","colour":3}]})",
            R"({"code":1,"checkitems":[{"id":"1"}]})");
        row("today: null msg is missing", "TodayInspectionData", R"({"code":1,"msg":null})",
            R"({"code":1})");
        row("today: numeric msg", "TodayInspectionData", R"({"code":1,"msg":5})", "");
        // code must be a JSON number with no fractional part that fits in qint64. So 1.0 passes
        // and is re-encoded as 1, while text "1", 1.5 and 1e19 fail the record.
        row("today: text code", "TodayInspectionData", R"({"code":"1"})", "");
        row("today: fractional code", "TodayInspectionData", R"({"code":1.5})", "");
        row("today: whole float code", "TodayInspectionData", R"({"code":1.0})", R"({"code":1})");
        row("today: code out of range", "TodayInspectionData", R"({"code":1e19})", "");
        row("today: boolean server", "TodayInspectionData", R"({"server":true})", "");
        row("today: empty object", "TodayInspectionData", "{}", "{}");

        // The check records of one inspection.
        row("records: dbVw", "DetailTodayInspectionDetailData",
            R"({"code":1,"dbVw":"V","checkitems":[{"checkdate":"2026-12-12",
                "checkname":"班检","checkpeople":"张三","frmno":"F1","id":"9"}]})",
            R"({"code":1,"dbVw":"V","checkitems":[{"checkdate":"2026-12-12",
                "checkname":"班检","checkpeople":"张三","frmno":"F1","id":"9"}]})");
        row("records: dbvw spelling is not dbVw", "DetailTodayInspectionDetailData",
            R"({"dbvw":"V"})", "{}");
        // A numeric frmno inside an element removes only checkitems. A numeric top-level db, in
        // the next row, fails the whole record.
        row("records: numeric frmno drops the list only", "DetailTodayInspectionDetailData",
            R"({"code":1,"msg":"m","checkitems":[{"frmno":12}]})", R"({"code":1,"msg":"m"})");
        row("records: numeric db", "DetailTodayInspectionDetailData", R"({"db":1})", "");

        // The judged items of a check number.
        row("check number: full", "DetailitemTodayData",
            R"({"code":1,"checkdept":"D","frmno":"F","image":"a----b","msg":"","rowcount":"2",
                "checkitems":[{"id":"1","projectitem":"P","isapprove":"1","distription":"坏",
                "yhlevel":"L","yhtype":"T","yhtypes":"TT"}]})",
            R"({"code":1,"checkdept":"D","frmno":"F","image":"a----b","msg":"","rowcount":"2",
                "checkitems":[{"id":"1","projectitem":"P","isapprove":"1","distription":"坏",
                "yhlevel":"L","yhtype":"T","yhtypes":"TT"}]})");
        row("check number: rowcount as text", "DetailitemTodayData", R"({"rowcount":"3"})",
            R"({"rowcount":"3"})");
        // rowcount is text in this record but a number in OnInspectionDetaildData, and each record
        // rejects the other form.
        row("check number: rowcount as number", "DetailitemTodayData", R"({"rowcount":3})", "");
        // The item's text is read only under the key distription. A description key is therefore
        // an unknown member, and the element decodes as empty.
        row("check number: description spelt as the wire has it", "DetailitemTodayData",
            R"({"checkitems":[{"description":"x"}]})", R"({"checkitems":[{}]})");
        row("check number: numeric image", "DetailitemTodayData", R"({"image":0})", "");
        row("check number: numeric judgement drops the list", "DetailitemTodayData",
            R"({"image":"u","checkitems":[{"isapprove":1}]})", R"({"image":"u"})");

        // The items of an inspection about to be carried out.
        row("on-site: rowcount as number", "OnInspectionDetaildData",
            R"({"rowcount":4,"key":"K","yhfrom":"Y","checkname":"N","checkpl":"C",
                "checkdept":"D","place":"P","checkitems":[{"id":"1","projectitem":"P"}]})",
            R"({"rowcount":4,"key":"K","yhfrom":"Y","checkname":"N","checkpl":"C",
                "checkdept":"D","place":"P","checkitems":[{"id":"1","projectitem":"P"}]})");
        row("on-site: rowcount as text", "OnInspectionDetaildData", R"({"rowcount":"4"})", "");
        // In on-site items id is required. An element without it, or with a numeric or null id,
        // makes the list absent, while an empty string counts as a present id.
        row("on-site: item without id drops the list only", "OnInspectionDetaildData",
            R"({"key":"K","rowcount":2,"checkitems":[{"id":"1"},{"projectitem":"P"}]})",
            R"({"key":"K","rowcount":2})");
        row("on-site: numeric item id drops the list only", "OnInspectionDetaildData",
            R"({"key":"K","checkitems":[{"id":1}]})", R"({"key":"K"})");
        row("on-site: null item id drops the list only", "OnInspectionDetaildData",
            R"({"key":"K","checkitems":[{"id":null}]})", R"({"key":"K"})");
        row("on-site: empty id is an id", "OnInspectionDetaildData",
            R"({"checkitems":[{"id":""}]})", R"({"checkitems":[{"id":""}]})");

        // Standard places.
        row("places: entries without place kept", "PlacedData",
            R"({"code":1,"dbVw":"V","checkitems":[{"place":"A"},{},{"place":"B"}]})",
            R"({"code":1,"dbVw":"V","checkitems":[{"place":"A"},{},{"place":"B"}]})");
        // Entries without place stay in the list, so place is optional here. A numeric place still
        // drops the whole list.
        row("places: numeric place drops the list", "PlacedData", R"({"checkitems":[{"place":1}]})",
            "{}");

        // Submission replies.
        row("submission: every member", "OnInspectionModel",
            R"({"code":1,"msg":"提交成功","checkdept":"D","checkname":"N","db":"B",
                "docid":"X","frmno":"F","server":"S"})",
            R"({"code":1,"msg":"提交成功","checkdept":"D","checkname":"N","db":"B",
                "docid":"X","frmno":"F","server":"S"})");
        row("submission: numeric docid", "OnInspectionModel", R"({"docid":5})", "");
        row("hazard: every member", "SHazardDescriptorModel",
            R"({"code":1,"msg":"ok","db":"B","docid":"X","frmno":"F","server":"S"})",
            R"({"code":1,"msg":"ok","db":"B","docid":"X","frmno":"F","server":"S"})");
        row("hazard: array msg", "SHazardDescriptorModel", R"({"msg":["ok"]})", "");

        // The judged on-site item decodes by the same rules.
        row("judged item: all optional", "OnXCheckitem", R"({"isapprove":""})",
            R"({"isapprove":""})");
        row("judged item: numeric judgement", "OnXCheckitem", R"({"isapprove":0})", "");
    }
    // Every row must produce exactly one callback. Rows with an empty expected value check the
    // error path's code -1 and fixed message. All other rows must decode, printing the error
    // message if they don't. QJsonObject equality ignores key order and whitespace, so fixtures
    // can be laid out freely.
    void decode()
    {
        QFETCH(QString, type);
        QFETCH(QByteArray, reply);
        QFETCH(QByteArray, expected);
        const Outcome outcome = decodeNamed(type, object(reply.constData()));
        QCOMPARE(outcome.callbacks, 1);
        if (expected.isEmpty()) {
            QVERIFY(!outcome.decoded);
            QCOMPARE(outcome.code, qint64(-1));
            QCOMPARE(outcome.message, QStringLiteral("数据错误!!!"));
        } else {
            QVERIFY2(outcome.decoded, qPrintable(outcome.message));
            QCOMPARE(outcome.record, object(expected.constData()));
        }
    }

    // The on-site submission sends every judged item with absent members as null, and the
    // hazard item with all seven members.
    void encodeForSubmission()
    {
        OnXCheckitem judged;
        judged.id = QStringLiteral("7");
        // As the expected object shows, Judgement::unqualified is written as the text "1".
        judged.isapprove = Judgement::unqualified;
        judged.distription = QStringLiteral("P 不合格");
        // AbsentMembers::AsNull writes every unset member as null instead of leaving it out.
        QCOMPARE(encodeRecord(judged, AbsentMembers::AsNull),
                 object(R"({"id":"7","projectitem":null,"yhtype":null,"yhtypes":null,
                            "yhlevel":null,"isapprove":"1","distription":"P 不合格"})"));

        // A default-constructed SHDCheckItem, encoded with the default mode, writes each of its
        // members as empty text and leaves none out.
        const SHDCheckItem hazard{};
        QCOMPARE(encodeRecord(hazard),
                 object(R"({"id":"","projectitem":"","yhlevel":"","yhtype":"","yhtypes":"",
                            "isapprove":"","distription":""})"));
    }
};

QTEST_GUILESS_MAIN(TestDecodeRecord)
#include "tst_decoderecord.moc"
