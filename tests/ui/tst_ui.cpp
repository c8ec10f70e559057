#include "platform/text/AppError.h"
#include "platform/ui/Controls.h"
#include "platform/ui/ErrorBox.h"

#include <QtTest>

class TestUi : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void fullStop_data();
    void fullStop();
    void guardShowsErrorAndGoesOn();
    void checkBoxRunsOnEveryChange();
    void radioButtonRules();
    void radioButtonTabOnlyWhenChecked();
    void comboRunsOnlyForTheUser();
    void listBoxRunsOnlyForTheUser();
    void postedRequestsKeepOrder();
    void dialogIgnoresEnterAndEscape();

private:
    QStringList m_errors;
};

void TestUi::init()
{
    m_errors.clear();
    ui::setErrorSink([this](const QString &m) { m_errors << m; });
}

void TestUi::cleanup()
{
    ui::setErrorSink({});
}

void TestUi::fullStop_data()
{
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Failed to create key Cam1" << "Failed to create key Cam1.";
    QTest::newRow("digit") << "Code 5" << "Code 5.";
    QTest::newRow("quote") << "Invalid data type for 'Audio'" << "Invalid data type for 'Audio'";
    QTest::newRow("parenthesis") << "List index out of bounds (-1)" << "List index out of bounds (-1)";
    QTest::newRow("full stop") << "Done." << "Done.";
    QTest::newRow("slash") << "Unable to write to /a/b/" << "Unable to write to /a/b/.";
    QTest::newRow("empty") << "" << "";
}

void TestUi::fullStop()
{
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(ui::withFullStop(message), shown);
}

void TestUi::guardShowsErrorAndGoesOn()
{
    int after = 0;
    QVERIFY(!ui::guarded([] { throw AppError("Boom"); }));
    QVERIFY(ui::guarded([&] { ++after; }));
    QCOMPARE(m_errors, QStringList{"Boom"});
    QCOMPARE(after, 1);
}

void TestUi::checkBoxRunsOnEveryChange()
{
    QWidget w;
    ui::CheckBox box(&w, "CbMute", "Mute");
    box.setGeometry(0, 0, 90, 17);
    int runs = 0;
    box.OnClick = [&] { ++runs; };
    box.setChecked(false); // no change
    QCOMPARE(runs, 0);
    box.setChecked(true);
    QCOMPARE(runs, 1);
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(6, 8));
    QCOMPARE(runs, 2);
    QVERIFY(!box.isChecked());
    box.OnClick = [] { throw AppError("handler failed"); };
    box.setChecked(true);
    QCOMPARE(m_errors, QStringList{"handler failed"});
}

void TestUi::radioButtonRules()
{
    QWidget w;
    w.resize(200, 100);
    ui::RadioButton rb(&w, "RBAudio", "Audio");
    rb.setGeometry(0, 0, 80, 20);
    w.show();
    int runs = 0;
    rb.OnClick = [&] { ++runs; };

    rb.setChecked(true);
    QCOMPARE(runs, 1);
    rb.setChecked(true);
    QCOMPARE(runs, 1);
    // A click on a checked button runs nothing and leaves it checked.
    QTest::mouseClick(&rb, Qt::LeftButton, {}, QPoint(8, 10));
    QCOMPARE(runs, 1);
    QVERIFY(rb.isChecked());
    // Clearing from code runs nothing; a click on a clear one checks it.
    rb.setChecked(false);
    QCOMPARE(runs, 1);
    QTest::mouseClick(&rb, Qt::LeftButton, {}, QPoint(8, 10));
    QCOMPARE(runs, 2);
    QVERIFY(rb.isChecked());
}

void TestUi::radioButtonTabOnlyWhenChecked()
{
    QWidget w;
    ui::CheckBox before(&w, "before", "x");
    ui::RadioButton rb(&w, "rb", "Audio");
    ui::CheckBox after(&w, "after", "y");
    w.show();
    QVERIFY(QTest::qWaitForWindowActive(&w));
    before.setFocus();
    QTest::keyClick(&before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &after);
    rb.setChecked(true);
    before.setFocus();
    QTest::keyClick(&before, Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), &rb);
}

void TestUi::comboRunsOnlyForTheUser()
{
    QWidget w;
    ui::ComboBox combo(&w, "ComboZoom");
    combo.addItems({"75%", "100%", "150%"});
    combo.setItemIndex(-1);
    int runs = 0;
    combo.OnChange = [&] { ++runs; };
    combo.setItemIndex(1);
    combo.clear();
    combo.addItems({"75%", "100%", "150%"});
    QCOMPARE(runs, 0);
    QCOMPARE(combo.text(), QString()); // nothing chosen after a refill
    combo.setItemIndex(0);
    QTest::keyClick(&combo, Qt::Key_Down);
    QCOMPARE(runs, 1);
    QCOMPARE(combo.text(), QString("100%"));
}

void TestUi::listBoxRunsOnlyForTheUser()
{
    QWidget w;
    ui::ListBox list(&w, "lbStreams");
    int runs = 0;
    list.OnClick = [&] { ++runs; };
    list.addItem("a");
    list.addItem("b");
    list.addItem("c");
    list.setItemIndex(0);
    list.deleteItem(2);
    QCOMPARE(runs, 0);
    QCOMPARE(list.itemIndex(), 0);
    QTest::keyClick(list.viewport(), Qt::Key_Down);
    QCOMPARE(runs, 1);
    QCOMPARE(list.itemIndex(), 1);
    list.setItemIndex(-1);
    QCOMPARE(list.itemIndex(), -1);
    list.clearItems();
    QCOMPARE(runs, 1);
}

class Recorder : public QObject {
public:
    explicit Recorder(QStringList &seen) : seen(seen) {}
    QStringList &seen;
    bool event(QEvent *e) override
    {
        if (e->type() == ui::RequestEvent::type()) {
            seen << objectName();
            return true;
        }
        return QObject::event(e);
    }
};

void TestUi::postedRequestsKeepOrder()
{
    QStringList order;
    Recorder a(order), b(order);
    a.setObjectName("a");
    b.setObjectName("b");
    ui::postRequest(&a);
    ui::postRequest(&b);
    ui::postRequest(&a);
    QVERIFY(order.isEmpty()); // nothing runs before the event loop does
    QCoreApplication::processEvents();
    QCOMPARE(order, QStringList({"a", "b", "a"}));
}

void TestUi::dialogIgnoresEnterAndEscape()
{
    ui::Dialog dlg(nullptr, "Dlg", "Caption", 200, 100);
    dlg.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dlg));
    QTest::keyClick(&dlg, Qt::Key_Escape);
    QTest::keyClick(&dlg, Qt::Key_Return);
    QVERIFY(dlg.isVisible());
    QCOMPARE(dlg.size(), QSize(200, 100));
    dlg.close(); // the title bar's close box
    QCOMPARE(dlg.result(), int(QDialog::Rejected));
}

QTEST_MAIN(TestUi)
#include "tst_ui.moc"
