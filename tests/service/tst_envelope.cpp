/*
 * Table tests for the reply helpers. decodeEnvelope reads code and msg from a reply object.
 * parseReplyBody sorts raw body bytes into a JSON object, some other JSON value, or not JSON.
 * deviceModelName turns hardware identifiers into display names. Each slot fetches one row and
 * compares one function's result.
 */
#include "service/appresponse.h"
#include "service/deviceinfo.h"

#include <QJsonDocument>
#include <QTest>

using namespace veltrane;

class TestEnvelope : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void code_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<bool>("decodes");
        QTest::addColumn<qint64>("code");
        // code accepts a JSON number with no fraction, or text that is only an optional sign
        // followed by ASCII digits, if it fits in qint64. For example "9223372036854775807"
        // decodes, and one more fails. Blanks, a decimal point in text, a lone sign, full-width
        // digits, null, a boolean or a missing member make the envelope fail.
        QTest::newRow("text 1") << QByteArray(R"({"code":"1"})") << true << qint64(1);
        QTest::newRow("number 1") << QByteArray(R"({"code":1})") << true << qint64(1);
        QTest::newRow("number 1.0") << QByteArray(R"({"code":1.0})") << true << qint64(1);
        QTest::newRow("text -9") << QByteArray(R"({"code":"-9"})") << true << qint64(-9);
        QTest::newRow("text +9") << QByteArray(R"({"code":"+9"})") << true << qint64(9);
        QTest::newRow("text 0") << QByteArray(R"({"code":"0"})") << true << qint64(0);
        QTest::newRow("int64 max") << QByteArray(R"({"code":"9223372036854775807"})") << true
                                   << std::numeric_limits<qint64>::max();
        QTest::newRow("text space 1") << QByteArray(R"({"code":" 1"})") << false << qint64(0);
        QTest::newRow("text 1 space") << QByteArray(R"({"code":"1 "})") << false << qint64(0);
        QTest::newRow("text 1.0") << QByteArray(R"({"code":"1.0"})") << false << qint64(0);
        QTest::newRow("text sign only") << QByteArray(R"({"code":"-"})") << false << qint64(0);
        QTest::newRow("number 1.5") << QByteArray(R"({"code":1.5})") << false << qint64(0);
        QTest::newRow("empty text") << QByteArray(R"({"code":""})") << false << qint64(0);
        QTest::newRow("text out of range")
            << QByteArray(R"({"code":"9223372036854775808"})") << false << qint64(0);
        QTest::newRow("number out of range")
            << QByteArray(R"({"code":1e19})") << false << qint64(0);
        QTest::newRow("full-width digit") << QByteArray(R"({"code":"１"})") << false << qint64(0);
        QTest::newRow("null") << QByteArray(R"({"code":null})") << false << qint64(0);
        QTest::newRow("bool") << QByteArray(R"({"code":true})") << false << qint64(0);
        QTest::newRow("missing") << QByteArray(R"({"msg":"x"})") << false << qint64(0);
        QTest::newRow("empty object") << QByteArray("{}") << false << qint64(0);
    }
    void code()
    {
        QFETCH(QByteArray, reply);
        QFETCH(bool, decodes);
        QFETCH(qint64, code);
        // An empty QByteArray makes fromJson return a null document, whose object() is empty, so
        // that row exercises the empty-object case.
        const auto response = decodeEnvelope(QJsonDocument::fromJson(reply).object());
        QCOMPARE(response.has_value(), decodes);
        if (decodes) {
            QCOMPARE(response->code, code);
            // On success the envelope also keeps the whole reply object, unchanged.
            QCOMPARE(response->json, QJsonDocument::fromJson(reply).object());
        }
    }

    void msg_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<std::optional<QString>>("msg");
        QTest::newRow("text") << QByteArray(R"({"code":1,"msg":"成功"})")
                              << std::optional<QString>(QStringLiteral("成功"));
        // An empty msg stays present as empty text. A numeric, null or missing msg decodes as no
        // msg, and the envelope itself still succeeds.
        QTest::newRow("empty text")
            << QByteArray(R"({"code":1,"msg":""})") << std::optional<QString>(QString());
        QTest::newRow("number") << QByteArray(R"({"code":1,"msg":3})") << std::optional<QString>();
        QTest::newRow("null") << QByteArray(R"({"code":1,"msg":null})") << std::optional<QString>();
        QTest::newRow("missing") << QByteArray(R"({"code":1})") << std::optional<QString>();
    }
    void msg()
    {
        QFETCH(QByteArray, reply);
        QFETCH(std::optional<QString>, msg);
        const auto response = decodeEnvelope(QJsonDocument::fromJson(reply).object());
        QVERIFY(response);
        QCOMPARE(response->msg, msg);
    }

    // NotObject means valid JSON of another kind. NotJson covers anything that is not exactly one
    // JSON value. Surrounding whitespace is allowed, but trailing characters or a second value
    // make the body NotJson.
    void body_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("kind");
        QTest::newRow("object") << QByteArray(R"({"code":1})") << int(ParsedBody::Kind::Object);
        QTest::newRow("array") << QByteArray("[1,2]") << int(ParsedBody::Kind::NotObject);
        QTest::newRow("bare string") << QByteArray(R"("ok")") << int(ParsedBody::Kind::NotObject);
        QTest::newRow("bare number") << QByteArray("42") << int(ParsedBody::Kind::NotObject);
        QTest::newRow("null") << QByteArray("null") << int(ParsedBody::Kind::NotObject);
        QTest::newRow("html") << QByteArray("<html><body>502</body></html>")
                              << int(ParsedBody::Kind::NotJson);
        QTest::newRow("empty") << QByteArray() << int(ParsedBody::Kind::NotJson);
        QTest::newRow("two values") << QByteArray("1,2") << int(ParsedBody::Kind::NotJson);
        QTest::newRow("closing bracket") << QByteArray("1],[2") << int(ParsedBody::Kind::NotJson);
        QTest::newRow("truncated") << QByteArray(R"({"code":1)") << int(ParsedBody::Kind::NotJson);
        QTest::newRow("object after whitespace")
            << QByteArray(" \r\n\t{\"code\":1} \n") << int(ParsedBody::Kind::Object);
        QTest::newRow("two objects")
            << QByteArray(R"({"code":1}],[{"code":2})") << int(ParsedBody::Kind::NotJson);
        QTest::newRow("object then garbage")
            << QByteArray(R"({"code":1}x)") << int(ParsedBody::Kind::NotJson);
    }
    void body()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, kind);
        // kind is compared as int because the data column stores the enum as int.
        QCOMPARE(int(parseReplyBody(body).kind), kind);
    }

    void deviceModel_data()
    {
        // Only identifiers found in the table are mapped, and matching is case-sensitive. Unknown,
        // differently cased or empty identifiers come back unchanged. Several identifiers can
        // share one name, as both 32-bit and 64-bit simulator identifiers map to Simulator.
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("name");
        QTest::newRow("4s") << "iPhone4,1"
                            << "iPhone 4s";
        QTest::newRow("6s") << "iPhone8,1"
                            << "iPhone 6s";
        QTest::newRow("SE 2") << "iPhone12,8"
                              << "iPhone SE(2nd generation)";
        QTest::newRow("4 a") << "iPhone3,1"
                             << "iPhone 4";
        QTest::newRow("4 c") << "iPhone3,3"
                             << "iPhone 4";
        QTest::newRow("chinese name") << "iPhone9,3"
                                      << "美版、台版iPhone 7";
        QTest::newRow("i386") << "i386"
                              << "Simulator";
        QTest::newRow("x86_64") << "x86_64"
                                << "Simulator";
        QTest::newRow("apple tv") << "AppleTV5,3"
                                  << "Apple TV 4";
        QTest::newRow("unknown") << "iPhone11,4"
                                 << "iPhone11,4";
        QTest::newRow("newer") << "iPhone15,2"
                               << "iPhone15,2";
        QTest::newRow("case differs") << "iphone4,1"
                                      << "iphone4,1";
        QTest::newRow("upper case") << "X86_64"
                                    << "X86_64";
        QTest::newRow("empty") << ""
                               << "";
    }
    void deviceModel()
    {
        QFETCH(QString, identifier);
        QFETCH(QString, name);
        QCOMPARE(deviceModelName(identifier), name);
    }
};

QTEST_GUILESS_MAIN(TestEnvelope)
#include "tst_envelope.moc"
