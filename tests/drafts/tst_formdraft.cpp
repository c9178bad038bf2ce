#include "drafts/draftstore.h"
#include "drafts/formdraft.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace veltrane;

namespace {

const DraftKey sheetKey{QStringLiteral("u:张工"), DraftKey::onsite, QStringLiteral("KS-7")};

// A screen with one text field: its input is the text.
struct FakeScreen
{
    QString text;
    int restores = 0;

    FormDraft::Screen hooks()
    {
        return FormDraft::Screen{
            [this] { return !text.isEmpty(); },
            [this] {
                return QJsonObject{{QStringLiteral("text"), text}};
            },
            [] { return QList<DraftPhoto>{}; },
            [this](const Draft& draft) {
                text = draft.fields.value(QStringLiteral("text")).toString();
                ++restores;
            },
            [](const QList<DraftPhoto>&) {},
            [this] { text.clear(); },
        };
    }
};

std::optional<Draft> stored(DraftStore& store)
{
    std::optional<Draft> result;
    bool done = false;
    QObject context;
    store.load(sheetKey, &context, [&](std::optional<Draft> draft) {
        result = std::move(draft);
        done = true;
    });
    if (!QTest::qWaitFor([&] { return done; }, 10'000))
        qFatal("no answer from the store");
    return result;
}

} // namespace

class TestFormDraft : public QObject
{
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<DraftStore> m_store;

    // Opens the screen as it would after a restart, and waits until its draft is settled.
    std::unique_ptr<FormDraft> open(FakeScreen& screen)
    {
        auto draft = std::make_unique<FormDraft>(m_store.get(), sheetKey, screen.hooks());
        QSignalSpy settled(draft.get(), &FormDraft::settled);
        draft->ready();
        if (!settled.wait())
            qFatal("the screen's draft never settled");
        return draft;
    }

    void edit(FakeScreen& screen, FormDraft& draft, const QString& text)
    {
        screen.text = text;
        draft.changed();
        QCoreApplication::processEvents(); // the save waits for the end of this turn
    }

private Q_SLOTS:
    void init() { m_store = std::make_unique<DraftStore>(m_dir.path()); }
    void cleanup()
    {
        m_store->remove(sheetKey);
        m_store.reset();
    }

    void inputComesBackAfterARestartWithANotice()
    {
        {
            FakeScreen screen;
            auto draft = open(screen);
            edit(screen, *draft, QStringLiteral("第三项 不合格"));
        } // the screen is gone without leaving: the process was killed
        m_store = std::make_unique<DraftStore>(m_dir.path());

        FakeScreen screen;
        auto draft = std::make_unique<FormDraft>(m_store.get(), sheetKey, screen.hooks());
        QSignalSpy restored(draft.get(), &FormDraft::restored);
        draft->ready();
        QVERIFY(restored.wait());
        QCOMPARE(screen.text, QStringLiteral("第三项 不合格"));
        QVERIFY(draft->showRestoredNotice());

        // Discarding from the notice empties the screen and the store; the screen stays.
        QSignalSpy left(draft.get(), &FormDraft::leaveConfirmed);
        draft->discardRestored();
        QVERIFY(screen.text.isEmpty());
        QVERIFY(!draft->showRestoredNotice());
        QVERIFY(!stored(*m_store));
        QCOMPARE(left.size(), 0);
    }

    void aChangeBeforeTheDraftIsBackDoesNotOverwriteIt()
    {
        m_store->save(
            Draft{sheetKey, QJsonObject{{QStringLiteral("text"), QStringLiteral("saved")}}, {}});
        FakeScreen screen;
        FormDraft draft(m_store.get(), sheetKey, screen.hooks());
        screen.text = QStringLiteral("typed early");
        draft.changed();
        QCoreApplication::processEvents();
        QCOMPARE(stored(*m_store)->fields.value(QStringLiteral("text")).toString(),
                 QStringLiteral("saved"));
        QSignalSpy restored(&draft, &FormDraft::restored);
        draft.ready();
        QVERIFY(restored.wait());
        QCOMPARE(screen.restores, 1);
    }

    // Leaving: at once when untouched; otherwise only after "放弃", which drops the draft.
    void leaving_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("answers");
        QTest::addColumn<bool>("left");
        QTest::addColumn<bool>("draftKept");

        QTest::newRow("untouched") << "" << QStringList{} << true << false;
        QTest::newRow("with input, 继续填写") << "x" << QStringList{"继续填写"} << false << true;
        QTest::newRow("with input, 放弃") << "x" << QStringList{"放弃"} << true << false;
        QTest::newRow("继续填写, then 放弃")
            << "x" << QStringList{"继续填写", "放弃"} << true << false;
    }
    void leaving()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, answers);
        QFETCH(bool, left);
        QFETCH(bool, draftKept);

        FakeScreen screen;
        auto draft = open(screen);
        if (!text.isEmpty())
            edit(screen, *draft, text);
        QSignalSpy leaveConfirmed(draft.get(), &FormDraft::leaveConfirmed);
        for (const QString& answer : answers) {
            draft->requestLeave();
            QVERIFY(draft->showDiscardQuestion());
            if (answer == QStringLiteral("继续填写"))
                draft->keepEditing();
            else
                draft->discardAndLeave();
            QVERIFY(!draft->showDiscardQuestion());
        }
        if (answers.isEmpty()) {
            draft->requestLeave();
            QVERIFY(!draft->showDiscardQuestion());
        }
        QCOMPARE(leaveConfirmed.size(), left ? 1 : 0);
        draft.reset();
        QCOMPARE(stored(*m_store).has_value(), draftKept);
    }

    void aSubmittedScreenKeepsNothing()
    {
        FakeScreen screen;
        auto draft = open(screen);
        edit(screen, *draft, QStringLiteral("x"));
        QVERIFY(stored(*m_store));
        draft->submitted();
        edit(screen, *draft, QStringLiteral("y")); // the alert is still up
        draft.reset();
        QVERIFY(!stored(*m_store));
    }
};

QTEST_MAIN(TestFormDraft)
#include "tst_formdraft.moc"
