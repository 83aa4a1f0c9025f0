// The error display, the message boxes and the ways the program ends.
#include "GuiTestSupport.h"

#include "app/MessageBoxFlags.h"
#include "app/TApplication.h"
#include "base/EDodedizError.h"
#include "job/TProject.h"
#include "ui/TForm1.h"
#include "ui/TListBox.h"

#include "TestSupport.h"

#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>

#include <gtest/gtest.h>

#include <filesystem>

namespace dodediz::test {
namespace {

// The boxes' caption: this test program's name.
#ifdef _WIN32
const QString ThisProgram = QStringLiteral("windows_gui_tests");
#else
// The caption comes from the executable's name without its extension, so this must follow the name
// the test program is built under on each platform.
const QString ThisProgram = QStringLiteral("gui_tests");
#endif

// Expected texts in this process are put together with the same tail the program uses, so these
// tests check the message before it. The tail's actual wording is pinned by AbcBox further down.
const QString Tail = ErrorBoxTail();

TEST(ErrorBoxText, AddsTheFullStopOnlyWhenMissing)
{
    struct Case {
        const char* message;
        const char* shown;
    };
    // Only the last character decides. A full stop inside the text does not count, two at the end
    // are left alone, and an empty message gets no stop, so its box shows just the tail.
    const Case cases[] = {
        { "\"abc\" is an invalid float", "\"abc\" is an invalid float." },
        { "\"Default\" is not a valid boolean.", "\"Default\" is not a valid boolean." },
        { "List index (3) out of bounds", "List index (3) out of bounds." },
        { "Ends with two..", "Ends with two.." },
        { "Stop. Then more", "Stop. Then more." },
        { "", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(ErrorBoxText(QString::fromUtf8(c.message)), QString::fromUtf8(c.shown) + Tail) << c.message;
}

TEST(BoundedText, CutsLongTextsAtTheBoxLimitsWithAnEllipsis)
{
    const QString ellipsis(QChar(0x2026));
    // Joins the numbers 1 to count with the given line end and puts none after the last: three
    // lines with CR give "1\r2\r3".
    auto lines = [](int count, const QString& end) {
        QStringList list;
        for (int i = 1; i <= count; ++i)
            list << QString::number(i);
        return list.join(end);
    };
    struct Case {
        const char* name;
        QString text;
        QString shown;
    };
    // The two limits cut differently. Too many lines: the allowed lines stay whole and the
    // ellipsis follows the last one. Too many characters: one more is given up, so that the text
    // with its ellipsis is exactly MaxBoxTextLength long. The CR LF case would be cut too early if
    // CR and LF were counted as two line ends.
    const Case cases[] = {
        { "short text", QStringLiteral("All Done !"), QStringLiteral("All Done !") },
        { "as many lines as fit", lines(MaxBoxTextLines, QStringLiteral("\r")),
            lines(MaxBoxTextLines, QStringLiteral("\r")) },
        { "one line too many", lines(MaxBoxTextLines + 1, QStringLiteral("\r")),
            lines(MaxBoxTextLines, QStringLiteral("\r")) + ellipsis },
        { "CR LF is one line end", lines(MaxBoxTextLines + 5, QStringLiteral("\r\n")),
            lines(MaxBoxTextLines, QStringLiteral("\r\n")) + ellipsis },
        { "as long as fits", QString(MaxBoxTextLength, QLatin1Char('x')), QString(MaxBoxTextLength, QLatin1Char('x')) },
        { "one character too long", QString(MaxBoxTextLength + 1, QLatin1Char('x')),
            QString(MaxBoxTextLength - 1, QLatin1Char('x')) + ellipsis },
    };
    for (const auto& c : cases)
        EXPECT_EQ(BoundedText(c.text), c.shown) << c.name;

    // A cut message keeps the lines about OK and Cancel, and gets no stop.
    const QString error = ErrorBoxText(QString(100000, QLatin1Char('y')));
    // The limit applies to the message before the tail is added, so the full text may be longer
    // than MaxBoxTextLength by the length of the tail.
    EXPECT_EQ(error, QString(MaxBoxTextLength - 1, QLatin1Char('y')) + ellipsis + Tail);
}

TEST(TitleFromExecutable, DropsOnlyTheLastExtension)
{
    struct Case {
        const char* path;
        const char* title;
    };
    // A dot in a folder name must not count: "/opt/x.d/my.shop.tool" loses its folders and then
    // ".tool", leaving "my.shop". A name without a dot stays as it is.
    const Case cases[] = {
        { "/opt/x/tool.exe", "tool" },
        { "/opt/x/dodediz-gui", "dodediz-gui" },
        { "/opt/x.d/my.shop.tool", "my.shop" },
        { "Shop Tool.exe", "Shop Tool" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(TitleFromExecutable(QString::fromUtf8(c.path)), QString::fromUtf8(c.title)) << c.path;
}

// A value from a job file may hold a NUL byte; the box still shows the
// whole message around it.
TEST(ErrorDisplay, ShowsTheWholeMessagePastANulByte)
{
    TWindows windows;
    windows.Dialogs().BoxAnswers = { id::Ok };
    // The length is given because a string built from the literal alone would end at the NUL. The
    // message has 25 characters with the NUL among them, and the expected text below has 26
    // because of the added full stop.
    GuiApplication().RunHandler([] { throw EDodedizError(std::string("\"1\0x\" is an invalid float", 25)); });
    ASSERT_EQ(windows.Dialogs().Boxes.size(), 1u);
    EXPECT_EQ(windows.Dialogs().Boxes[0].Text, QString::fromUtf8("\"1\0x\" is an invalid float.", 26) + Tail);
}

TEST(ErrorDisplay, AmountErrorOnAddShowsTheBoxAndOkKeepsTheWindowUsable)
{
    TWindows windows;
    TForm1& form = windows.Main();
    form.EditProductName->setText(QStringLiteral("A"));
    form.EditProductId->setText(QStringLiteral("1"));
    form.EditProductAmount->setText(QStringLiteral("abc"));
    // The answer has to be in place before the click, as the box is raised and answered while
    // click() is still running.
    windows.Dialogs().BoxAnswers = { id::Ok };

    form.ButtonAddProduct->click();

    ASSERT_EQ(windows.Dialogs().Boxes.size(), 1u);
    const auto& box = windows.Dialogs().Boxes[0];
    EXPECT_EQ(box.Caption, GuiApplication().Title());
    EXPECT_EQ(box.Caption, ThisProgram);
    EXPECT_EQ(box.Flags, mb::OkCancel | mb::IconError);
    EXPECT_EQ(box.Text, QStringLiteral("\"abc\" is an invalid float.") + Tail);
    // The failed Add must leave nothing half done: neither the visible list nor the job behind it
    // has gained a product, and the typed amount is still there to correct.
    EXPECT_EQ(form.ListBoxProducts->count(), 0);
    EXPECT_EQ(form.GetJob().ProductCount(), 0);
    EXPECT_EQ(form.EditProductAmount->text(), QStringLiteral("abc"));
    // The busy mark must be gone once the box is answered. A second error during a shown box ends
    // the program, so a mark left behind would affect the next ordinary error.
    EXPECT_FALSE(GuiApplication().IsErrorDisplayBusy());

    // Still usable: the next Add works.
    form.EditProductAmount->setText(QStringLiteral("2"));
    form.ButtonAddProduct->click();
    // Boxes keeps every box shown so far, so a count still at 1 means that the second Add raised
    // none.
    EXPECT_EQ(windows.Dialogs().Boxes.size(), 1u);
    ASSERT_EQ(form.ListBoxProducts->count(), 1);
    EXPECT_EQ(form.GetJob().ProductCount(), 1);
}

TEST(ErrorDisplay, EveryKindOfExceptionFromAHandlerReachesTheBox)
{
    TWindows windows;
    auto& boxes = windows.Dialogs().Boxes;
    GuiApplication().RunHandler([] { throw EDodedizError("Disk Full"); });
    GuiApplication().RunHandler([] { throw std::runtime_error("bad thing"); });
    // An int carries no message and is no std::exception, so this reaches the box only through a
    // handler for everything else, with a fixed text.
    GuiApplication().RunHandler([] { throw 42; });
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].Text, QStringLiteral("Disk Full.") + Tail);
    EXPECT_EQ(boxes[1].Text, QStringLiteral("bad thing.") + Tail);
    EXPECT_EQ(boxes[2].Text, QStringLiteral("Unknown error.") + Tail);
}

// An object whose event handling throws, outside any handler wrapper.
class TThrowingObject : public QObject {
public:
    bool event(QEvent* event) override
    {
        // Only the User event throws. Other events go on to QObject, so the object behaves
        // normally otherwise.
        if (event->type() == QEvent::User)
            throw EDodedizError("Thrown from an event");
        return QObject::event(event);
    }
};

TEST(ErrorDisplay, AnExceptionEscapingAnEventHandlerIsCaughtByTheApplication)
{
    TWindows windows;
    TThrowingObject target;
    QEvent event(QEvent::User);
    // sendEvent delivers at once and does not take ownership, so the event can live on the stack.
    // It goes through the application's notify(), and an event whose handler threw is reported as
    // not handled.
    EXPECT_FALSE(QCoreApplication::sendEvent(&target, &event));
    ASSERT_EQ(windows.Dialogs().Boxes.size(), 1u);
    EXPECT_EQ(windows.Dialogs().Boxes[0].Text, QStringLiteral("Thrown from an event.") + Tail);
}

TEST(ErrorDisplay, ReleasesTheMouseCaptureBeforeShowingTheBox)
{
    TWindows windows;
    windows.Main().ListBoxProducts->grabMouse();
    ASSERT_EQ(QWidget::mouseGrabber(), windows.Main().ListBoxProducts);
    // Starts as the list box, not as null, so the final check also fails if the callback below
    // never runs.
    QWidget* grabberWhileShown = windows.Main().ListBoxProducts;
    // The grabber is read while the box is up. Reading it after RunHandler would not show whether
    // the capture was released before or after the box.
    windows.Dialogs().WhileBoxShown = [&](const TFakeDialogs::TBox&) { grabberWhileShown = QWidget::mouseGrabber(); };
    GuiApplication().RunHandler([] { throw EDodedizError("x"); });
    EXPECT_EQ(grabberWhileShown, nullptr);
}

TEST(MessageBoxes, PlainBoxHasTheTitleTheInformationIconAndOk)
{
    TWindows windows;
    // Nothing is selected in a new window, so Delete answers with the plain message box.
    windows.Main().ButtonDeleteProduct->click();
    ASSERT_EQ(windows.Dialogs().Boxes.size(), 1u);
    EXPECT_EQ(windows.Dialogs().Boxes[0].Caption, ThisProgram);
    EXPECT_EQ(windows.Dialogs().Boxes[0].Flags, mb::Ok | mb::IconInformation);
    EXPECT_EQ(windows.Dialogs().Boxes[0].Text, QStringLiteral("Please select a product from the list"));
}

TEST(ClosingQuestion, NoKeepsTheWindowAndEverythingInIt)
{
    if (RunsUnderWine())
        GTEST_SKIP() << "under Wine, close() called by the program never reaches the window: it stays shown";
    TWindows windows;
    TForm1& form = windows.Main();
    form.EditProductName->setText(QStringLiteral("Mug"));
    form.EditProductId->setText(QStringLiteral("M1"));
    form.ButtonAddProduct->click();
    form.EditPayPalUsername->setText(QStringLiteral("seller"));
    windows.Dialogs().BoxAnswers = { id::No };

    // close() returns false when the window refuses to close, which is how the No answer shows up
    // here.
    EXPECT_FALSE(form.close());

    ASSERT_EQ(windows.Dialogs().Boxes.size(), 1u);
    const auto& box = windows.Dialogs().Boxes[0];
    EXPECT_EQ(box.Text, QStringLiteral("Remember to save your Job first. Are you sure that you want to exit?"));
    EXPECT_EQ(box.Caption, QStringLiteral("Exit"));
    EXPECT_EQ(box.Flags, mb::YesNo | mb::IconQuestion);
    EXPECT_TRUE(form.isVisible());
    EXPECT_FALSE(GuiApplication().GetTerminated());
    EXPECT_EQ(form.ListBoxProducts->count(), 1);
    EXPECT_EQ(form.GetJob().ProductCount(), 1);
    EXPECT_EQ(form.EditPayPalUsername->text(), QStringLiteral("seller"));
}

// --- The real start-up and end, in a child process ---------------------------

struct TProbeRun {
    // These values stay when a run does not finish: an exit code of -1 and no lines, which the
    // callers' comparisons then reject as well.
    int ExitCode = -1;
    bool Crashed = false;
    QStringList Lines;
};

// Runs a program to its end and collects what it printed. It needs a process of its own because
// some of the cases end the program, which would take the test runner with it.
TProbeRun RunProbe(const QString& program, const QStringList& arguments)
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // A platform chosen from outside is kept. Without one, offscreen lets the probe run where
    // there is no display.
    if (environment.value(QStringLiteral("QT_QPA_PLATFORM")).isEmpty())
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(environment);
    process.setProgram(program);
    process.setArguments(arguments);
    process.start();
    TProbeRun run;
    // A probe stuck on a box would otherwise hang the whole test run. After 30 seconds it is
    // killed and waited for, so that no process is left behind.
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        ADD_FAILURE() << "probe did not end";
        return run;
    }
    // Kept apart from the exit code, because QProcess gives no valid exit code for a process that
    // crashed.
    run.Crashed = process.exitStatus() != QProcess::NormalExit;
    run.ExitCode = process.exitCode();
    QString output = QString::fromUtf8(process.readAllStandardOutput());
#ifdef _WIN32
    output.replace(QStringLiteral("\r\n"), QStringLiteral("\n")); // text output: CR LF ends a line
#endif
    // Skipping empty parts removes the one after the last line end, so "AFTER\nEND\n" gives two
    // entries.
    run.Lines = output.split(u'\n', Qt::SkipEmptyParts);
    return run;
}

QString Probe()
{
    return QStringLiteral(DODEDIZ_GUI_PROBE);
}

// A box is printed as one line: BOX, the flags as a number, the caption and the text. The doubled
// backslashes put a backslash and an r in the expected line, so the carriage returns arrive
// escaped and do not break it. The tail is written out here on purpose, not taken from
// ErrorBoxTail().
const QString AbcBox
    = QStringLiteral("BOX|17|dodediz-gui-probe|\"abc\" is an invalid float.\\r\\rPress Ok to ignore and "
                     "risk data corruption.\\rPress Cancel to kill the program.");

TEST(ErrorDisplayInTheProgram, OkGoesOnAndCancelEndsAtOnceWithExitCodeZero)
{
    struct Case {
        int answer;
        QStringList expected;
    };
    // The printed lines show how far the probe got. With Ok it goes on past the handler, with
    // "lines=0" for the product that was not added, and reaches its normal end. With Cancel the
    // box is the last thing printed.
    const Case cases[] = {
        { id::Ok, { AbcBox, QStringLiteral("AFTER lines=0"), QStringLiteral("END") } },
        // Cancel, and closing the box (which answers Cancel): no closing
        // question, nothing after the failed handler, not even the normal end.
        { id::Cancel, { AbcBox } },
    };
    for (const auto& c : cases) {
        const TProbeRun run = RunProbe(Probe(), { QStringLiteral("add-abc"), QString::number(c.answer) });
        EXPECT_FALSE(run.Crashed) << c.answer;
        EXPECT_EQ(run.ExitCode, 0) << c.answer;
        EXPECT_EQ(run.Lines, c.expected) << c.answer;
    }
}

TEST(ErrorDisplayInTheProgram, ASecondErrorWhileTheBoxIsShownEndsTheProgram)
{
    // One box line alone means that the second error raised no box of its own and that the probe
    // reached neither its AFTER nor its END line.
    const TProbeRun run = RunProbe(Probe(), { QStringLiteral("second-error"), QStringLiteral("1") });
    EXPECT_FALSE(run.Crashed);
    EXPECT_EQ(run.ExitCode, 0);
    EXPECT_EQ(run.Lines, QStringList { AbcBox });
}

TEST(ErrorDisplayInTheProgram, AnErrorAfterTheProgramWasToldToEndIsDiscarded)
{
    const TProbeRun run = RunProbe(Probe(), { QStringLiteral("error-after-terminate") });
    EXPECT_EQ(run.ExitCode, 0);
    // There is no BOX line: the error was dropped without a word, and the probe still ran to its
    // normal end.
    EXPECT_EQ(run.Lines, (QStringList { QStringLiteral("AFTER"), QStringLiteral("END") }));
}

TEST(ClosingQuestionInTheProgram, YesEndsTheProgramNoKeepsTheWindow)
{
    if (RunsUnderWine())
        GTEST_SKIP() << "under Wine, close() called by the program never reaches the window: it stays shown";
    const QString question
        = QStringLiteral("BOX|36|Exit|Remember to save your Job first. Are you sure that you want to exit?");
    struct Case {
        int answer;
        QStringList expected;
    };
    // END appears for both answers, so it does not tell them apart. The visible value does: 0 once
    // the window has closed, 1 when No kept it open.
    const Case cases[] = {
        { id::Yes, { question, QStringLiteral("AFTER-CLOSE visible=0"), QStringLiteral("END") } },
        { id::No, { question, QStringLiteral("AFTER-CLOSE visible=1"), QStringLiteral("END") } },
    };
    for (const auto& c : cases) {
        const TProbeRun run = RunProbe(Probe(), { QStringLiteral("close"), QString::number(c.answer) });
        EXPECT_EQ(run.ExitCode, 0) << c.answer;
        EXPECT_EQ(run.Lines, c.expected) << c.answer;
    }
}

TEST(ErrorDisplayInTheProgram, RenamingTheExecutableRenamesEveryCaption)
{
    TempDir dir;
    struct Case {
        const char* fileName;
        const char* caption;
    };
    // Each name loses only its last extension, so "seller.tool.bin" must show as "seller.tool".
    const Case cases[] = { { "Shop Tool.exe", "Shop Tool" }, { "seller.tool.bin", "seller.tool" } };
    for (const auto& c : cases) {
        const QString copy = QString::fromStdString(dir.File(c.fileName));
        ASSERT_TRUE(QFile::copy(Probe(), copy));
        // The copy has to be executable to be started, so it gets the permissions of the probe
        // itself.
        ASSERT_TRUE(QFile::setPermissions(copy, QFile::permissions(Probe())));
        const QString caption = QString::fromUtf8(c.caption);

        const TProbeRun message = RunProbe(copy, { QStringLiteral("message") });
        // Stops here when nothing was printed, as reading the first line of an empty list is not
        // allowed.
        ASSERT_FALSE(message.Lines.isEmpty()) << c.fileName;
        EXPECT_EQ(message.Lines[0],
            QStringLiteral("BOX|64|") + caption + QStringLiteral("|Please select a product from the list"));

        const TProbeRun error = RunProbe(copy, { QStringLiteral("add-abc"), QStringLiteral("1") });
        ASSERT_FALSE(error.Lines.isEmpty()) << c.fileName;
        // The bar after the caption is part of the comparison. Without it, a caption of
        // "seller.tool.bin" would also pass as starting with "seller.tool".
        EXPECT_TRUE(error.Lines[0].startsWith(QStringLiteral("BOX|17|") + caption + u'|')) << c.fileName;
    }
}

} // namespace
} // namespace dodediz::test
