// The main window and the About window as the program shows them at start.
#include "GuiTestSupport.h"
#include "TestSupport.h"

#include "app/MessageBoxFlags.h"
#include "app/TApplication.h"
#include "app/TFileDialog.h"
#include "app/TQtDialogProvider.h"
#include "job/AmountText.h"
#include "job/TProject.h"
#include "ui/TEdit.h"
#include "ui/TForm1.h"
#include "ui/TForm1Layout.h"
#include "ui/TForm2.h"
#include "ui/TFormScale.h"
#include "ui/TListBox.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>

#include <cmath>
#include <cstdlib>

#include <gtest/gtest.h>

#include <type_traits>
#include <utility>
#include <variant>

namespace dodediz::test {
namespace {

// Checks how the main window and the About window look and react at start, and how the Qt dialogs
// they lead to are built. Every test but the message box one creates its own TWindows and reaches
// the forms through Main() and About(), so no form state passes from one test to the next. Layout
// is compared with a table of controls, input is sent as key and mouse events, and a probe object
// acts while the About window is open. The expected places, sizes and texts are literals, so a
// deliberate change to a form needs the same change here.
TEST(MainWindow, CreationSetsTheDecimalSeparatorAndCreatesAnEmptyJob)
{
    // Starting from a comma gives both checks a meaning: the '.' inside the block can only come
    // from creating the windows, and the comma after it shows that the former separator came back.
    TDecimalSeparator comma(',');
    {
        // The inner block destroys the windows before the last check, because the separator is
        // restored at their destruction.
        TWindows windows;
        EXPECT_EQ(TDecimalSeparator::Current(), '.');
        EXPECT_EQ(windows.Main().GetJob().ProductCount(), 0);
    }
    EXPECT_EQ(TDecimalSeparator::Current(), ',') << "the window's separator lives with the window";
}

TEST(MainWindow, WindowIsFixedCentredAndHasNoMaximizeButton)
{
    TWindows windows;
    TForm1& form = windows.Main();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Dodediz GUI"));
    EXPECT_EQ(form.size(), QSize(556, 512));
    // Equal minimum and maximum sizes are what keeps the user from resizing the window.
    EXPECT_EQ(form.minimumSize(), QSize(556, 512));
    EXPECT_EQ(form.maximumSize(), QSize(556, 512));
    const Qt::WindowFlags flags = form.windowFlags();
    EXPECT_FALSE(flags.testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowMinimizeButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowCloseButtonHint));
    EXPECT_TRUE(flags.testFlag(Qt::WindowSystemMenuHint));
    const QPoint desktopCentre = form.screen()->availableGeometry().center();
    // Centres are whole pixels, so rounding may move one by a pixel. The sum of both distances may
    // be 1 at most: one pixel off on one axis passes, one on each does not.
    EXPECT_LE((form.frameGeometry().center() - desktopCentre).manhattanLength(), 1);
    // QIcon may return a pixmap smaller than the size asked for, and an empty one when it has no
    // picture, so the exact size is compared.
    EXPECT_EQ(form.windowIcon().pixmap(32, 32).size(), QSize(32, 32));
    EXPECT_FALSE(form.windowIcon().pixmap(32, 32).toImage().isNull());
}

// What a control shows first: the table's text, or for the drop-down list
// of currencies its first entry.
QString DrawnText(const TControlEntry& entry)
{
    if (std::holds_alternative<QComboBox * TForm1::*>(entry.Field))
        return QStringLiteral("USD");
    return QString::fromUtf8(entry.Text);
}

// Whether the widget is of the kind the table's field holds.
bool IsOfKind(QWidget* widget, const TControlEntry& entry)
{
    return std::visit(
        [widget](auto field) {
            using TControl = std::remove_pointer_t<std::remove_reference_t<decltype(std::declval<TForm1&>().*field)>>;
            return dynamic_cast<TControl*>(widget) != nullptr;
        },
        entry.Field);
}

// Gives the text a user sees, whatever the kind of control, so that one table column serves them
// all. An empty list gives an empty string; a filled list or an unknown kind gives a marker that
// no table row contains, so the comparison fails.
QString TextOf(QWidget* widget)
{
    if (auto* label = qobject_cast<QLabel*>(widget))
        return label->text();
    if (auto* box = qobject_cast<QGroupBox*>(widget))
        return box->title();
    // QPushButton and QCheckBox both derive from QAbstractButton, so this one branch serves both.
    if (auto* button = qobject_cast<QAbstractButton*>(widget))
        return button->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        return combo->currentText();
    if (auto* list = qobject_cast<QListWidget*>(widget))
        return list->count() == 0 ? QString() : QStringLiteral("<lines>");
    return QStringLiteral("<unknown>");
}

TEST(MainWindow, EveryControlHasItsKindParentPlaceAndText)
{
    TWindows windows;
    TForm1& form = windows.Main();
    for (const TControlEntry& c : Form1Controls()) {
        SCOPED_TRACE(c.Name);
        auto* widget = form.findChild<QWidget*>(QString::fromLatin1(c.Name));
        ASSERT_NE(widget, nullptr);
        EXPECT_TRUE(IsOfKind(widget, c));
        ASSERT_NE(widget->parentWidget(), nullptr);
        EXPECT_EQ(widget->parentWidget()->objectName(), QString::fromLatin1(ParentName(c.Parent)));
        const bool inGroup = qobject_cast<QGroupBox*>(widget->parentWidget()) != nullptr;
        const QPoint expected = c.Geometry.topLeft() + (inGroup ? TForm1::GroupClientOrigin() : QPoint());
        EXPECT_EQ(widget->pos(), expected);
        if (c.Geometry.width() > 0)
            EXPECT_EQ(widget->size(), c.Geometry.size());
        else
            EXPECT_EQ(widget->size(), widget->sizeHint()); // sized to its caption
        EXPECT_TRUE(widget->isVisibleTo(&form));
        EXPECT_TRUE(widget->isEnabled());
        EXPECT_EQ(TextOf(widget), DrawnText(c));
    }
    // The group boxes' client areas hold what the table puts in them.
    for (QGroupBox* box : { form.GroupBox1, form.GroupBox2 }) {
        const QRect client = box->rect().adjusted(
            TForm1::GroupClientOrigin().x(), TForm1::GroupClientOrigin().y(), -TForm1::GroupClientOrigin().x(), -2);
        EXPECT_EQ(client.width(), 532);
        for (QWidget* child : box->findChildren<QWidget*>(Qt::FindDirectChildrenOnly))
            EXPECT_TRUE(client.contains(child->geometry())) << child->objectName().toStdString();
    }
    EXPECT_EQ(form.GroupBox1->height() - TForm1::GroupClientOrigin().y() - 2, 214);
    EXPECT_EQ(form.GroupBox2->height() - TForm1::GroupClientOrigin().y() - 2, 191);
}

// The room a control gives its caption: its width less the frame and the
// check mark where it has them.
int CaptionRoom(QWidget* widget)
{
    if (auto* box = qobject_cast<QCheckBox*>(widget)) {
        QStyleOptionButton option;
        option.initFrom(box);
        option.text = box->text();
        return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box).width();
    }
    if (qobject_cast<QPushButton*>(widget))
        return widget->width() - 2 * widget->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, widget);
    return widget->width();
}

// A seller's larger desktop font: both windows grow by one ratio, the
// desktop's size over 9 points, and never shrink below their drawn size.
TEST(MainWindow, TheDesktopFontSizeGrowsBothWindowsInProportion)
{
    GuiApplication();
    const QFont desktop = QApplication::font();
    struct Case {
        double points;
        double factor;
    };
    const Case cases[] = { { 9, 1 }, { 7, 1 }, { 11, 11.0 / 9 }, { 14, 14.0 / 9 } };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.points);
        QFont font = desktop;
        font.setPointSizeF(c.points);
        QApplication::setFont(font);
        {
            TWindows windows;
            TForm1& form = windows.Main();
            auto scaled = [&](int length) { return static_cast<int>(std::lround(length * c.factor)); };
            EXPECT_EQ(form.size(), QSize(scaled(556), scaled(512)));
            EXPECT_EQ(form.minimumSize(), form.maximumSize());
            EXPECT_EQ(form.font().family(), desktop.family());
            EXPECT_DOUBLE_EQ(form.font().pointSizeF(), 8 * c.factor);
            for (const TControlEntry& control : Form1Controls()) {
                SCOPED_TRACE(control.Name);
                auto* widget = form.findChild<QWidget*>(QString::fromLatin1(control.Name));
                ASSERT_NE(widget, nullptr);
                const bool inGroup = qobject_cast<QGroupBox*>(widget->parentWidget()) != nullptr;
                const QPoint drawn = control.Geometry.topLeft() + (inGroup ? TForm1::GroupClientOrigin() : QPoint());
                EXPECT_LE(std::abs(widget->x() - scaled(drawn.x())), 1);
                EXPECT_LE(std::abs(widget->y() - scaled(drawn.y())), 1);
                if (control.Geometry.width() > 0) {
                    EXPECT_LE(std::abs(widget->width() - scaled(control.Geometry.width())), 1);
                    EXPECT_LE(std::abs(widget->height() - scaled(control.Geometry.height())), 1);
                }
                // No caption is cut.
                const QString text = TextOf(widget);
                if (!text.isEmpty() && !qobject_cast<QLineEdit*>(widget)) {
                    EXPECT_LE(widget->fontMetrics().horizontalAdvance(text), CaptionRoom(widget));
                }
                EXPECT_TRUE(widget->parentWidget()->rect().contains(widget->geometry()));
            }
            // A label ends before the field it names.
            for (QLabel* label : form.findChildren<QLabel*>()) {
                if (label->buddy() && label->buddy()->parentWidget() == label->parentWidget()
                    && label->buddy()->x() > label->x()) {
                    EXPECT_LT(label->geometry().right(), label->buddy()->x()) << label->objectName().toStdString();
                }
            }

            TForm2& about = windows.About();
            EXPECT_EQ(about.size(), QSize(scaled(306), scaled(230)));
            EXPECT_EQ(about.minimumSize(), about.maximumSize());
            EXPECT_LE(std::abs(about.Memo->width() - scaled(280)), 1);
            EXPECT_EQ(about.LabelVersion->font().pixelSize(), scaled(13));
            EXPECT_LE(about.LabelMadeBy->geometry().right(), about.width());
            // The longest lines of the notice fit the memo.
            const QFontMetrics memo(about.Memo->font());
            for (const QString& line : about.Memo->toPlainText().split(u'\n'))
                EXPECT_LE(memo.horizontalAdvance(line), about.Memo->viewport()->width()) << line.toStdString();
        }
    }
    QApplication::setFont(desktop);
}

// Desktop fonts the scale meets: sized in points or in pixels, smaller than
// the usual, absurdly large, or with no size at all.
TEST(MainWindow, TheScaleOfEveryKindOfDesktopFont)
{
    GuiApplication();
    struct Case {
        double points; // 0: sized in pixels
        int pixels;
        double dotsPerInch;
        double factor;
    };
    const Case cases[] = {
        { 9, 0, 96, 1 }, { 18, 0, 96, 2 }, { 6, 0, 96, 1 }, // never smaller than drawn
        { 500, 0, 96, TFormScale::MaxFactor }, // a window one can still place
        { 0, 24, 96, 2 }, // 24 px at 96 dpi are 18 points
        { 0, 24, 144, 4.0 / 3 }, { 0, 24, 0, 1 }, // no resolution known: as drawn
    };
    for (const auto& c : cases) {
        QFont font(QStringLiteral("DejaVu Sans"));
        if (c.points > 0)
            font.setPointSizeF(c.points);
        else
            font.setPixelSize(c.pixels);
        EXPECT_DOUBLE_EQ(TFormScale::ForDesktopFont(font, c.dotsPerInch).Factor(), c.factor)
            << c.points << " pt, " << c.pixels << " px at " << c.dotsPerInch << " dpi";
    }
    // Edges are scaled, so controls that meet still meet.
    const TFormScale scale(1.5);
    const QRect left = scale.Scaled(QRect(1, 1, 3, 3));
    const QRect right = scale.Scaled(QRect(4, 1, 3, 3));
    EXPECT_EQ(left.right() + 1, right.left());
    EXPECT_EQ(TFormScale(std::nan("")).Factor(), 1);
}

TEST(MainWindow, InitialStateOfTheFieldsAndTheFocus)
{
    TWindows windows;
    TForm1& form = windows.Main();
    EXPECT_FALSE(form.CheckBoxShipping->isChecked());
    EXPECT_FALSE(form.ComboBoxCurrency->isEditable());
    QStringList entries;
    for (int i = 0; i < form.ComboBoxCurrency->count(); ++i)
        entries << form.ComboBoxCurrency->itemText(i);
    // Joining the entries compares their order, number and spelling at once. The order matters
    // because index 0 is the currency shown at start.
    EXPECT_EQ(entries.join(u','), QStringLiteral("USD,EUR,AUD,GBP,CAD,HKD,JPY"));
    EXPECT_EQ(form.ComboBoxCurrency->currentIndex(), 0);
    EXPECT_EQ(form.ListBoxProducts->count(), 0);
    EXPECT_EQ(form.ListBoxProducts->selectionMode(), QAbstractItemView::SingleSelection);
    EXPECT_FALSE(form.ListBoxProducts->isSortingEnabled());
    EXPECT_EQ(form.GetJob().ProductCount(), 0);
    // These are the settings stored in the job, not those the controls show.
    EXPECT_EQ(form.GetJob().GetSettings(), TJobSettings {});
    // The application reports a focus widget only while one of its windows is active, so this
    // check also needs the main window to be active.
    EXPECT_EQ(QApplication::focusWidget(), form.CheckBoxShipping);
}

TEST(MainWindow, TabGoesThroughEveryGroupInOrderAndBack)
{
    TWindows windows;
    TForm1& form = windows.Main();
    const char* expected[] = { "ComboBoxCurrency", "Editcertid", "EditPayPalUsername", "Editlocation",
        "ListBoxProducts", "ButtonAddProduct", "ButtonEditProduct", "ButtonDeleteProduct", "EditProductName",
        "EditProductId", "EditProductAmount", "ButtonPaymentLinks", "EditReturnUrl", "EditCancelUrl",
        "ButtonGenerateBuyNowButtons", "ButtonAbout", "ButtonLoadJob", "ButtonSaveJob", "CheckBoxShipping" };
    ASSERT_EQ(QApplication::focusWidget(), form.CheckBoxShipping);
    for (const char* name : expected) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(name));
    }
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab);
    EXPECT_EQ(QApplication::focusWidget(), form.ButtonSaveJob);
}

TEST(MainWindow, HiddenLabelsStayBehindTheGroupBoxAndUrlFieldsLieOverIt)
{
    TWindows windows;
    TForm1& form = windows.Main();
    // Two pictures of the form, with and without the labels, show whether the labels add a single
    // visible pixel.
    const QImage withLabels = form.grab().toImage();
    form.LabelPayPalUsername1->hide();
    form.LabelCertId1->hide();
    const QImage withoutLabels = form.grab().toImage();
    form.LabelPayPalUsername1->show();
    form.LabelCertId1->show();
    EXPECT_EQ(withLabels, withoutLabels) << "a hidden label shows through the group box";
    // The labels and the group box are all children of the form, so their geometries use the same
    // coordinates and can be compared directly.
    EXPECT_TRUE(form.GroupBox1->geometry().contains(form.LabelPayPalUsername1->geometry()));
    EXPECT_TRUE(form.GroupBox1->geometry().contains(form.LabelCertId1->geometry()));

    for (QLineEdit* edit : { form.EditReturnUrl, form.EditCancelUrl }) {
        EXPECT_TRUE(form.GroupBox1->geometry().contains(edit->geometry()));
        // childAt() returns the topmost child at a point. The URL fields are siblings of
        // GroupBox1, not its children, so they must lie above it in the stacking order or the box
        // would receive their clicks.
        EXPECT_EQ(form.childAt(edit->geometry().center()), edit);
        QTest::mouseClick(edit, Qt::LeftButton);
        EXPECT_EQ(QApplication::focusWidget(), edit);
        QTest::keyClicks(edit, QStringLiteral("https://x.example"));
        EXPECT_EQ(edit->text(), QStringLiteral("https://x.example"));
    }
    // The example stands on the line of the location field, to its right.
    EXPECT_GT(form.LabelExample->x(), form.Editlocation->geometry().right());
    // Within the client area the field covers rows 64 to 86 (64 + 23 - 1, as bottom() is the last
    // row) and the label starts at 71. Its centre must fall strictly between the two.
    EXPECT_TRUE(form.LabelExample->geometry().center().y() > form.Editlocation->y()
        && form.LabelExample->geometry().center().y() < form.Editlocation->geometry().bottom());
}

TEST(MainWindow, EditFieldsKeepOneLineAndHaveNoLengthLimit)
{
    TWindows windows;
    TForm1& form = windows.Main();
    struct Case {
        QString given;
        QString kept;
    };
    // Each line break becomes one space: "\r\n" counts as a single break, while two "\n" in a row
    // give two spaces. The Unicode line separator is replaced as well, but a tab is kept.
    const Case cases[] = {
        { QStringLiteral("a\nb"), QStringLiteral("a b") },
        { QStringLiteral("a\r\nb"), QStringLiteral("a b") },
        { QStringLiteral("a\rb\n\nc"), QStringLiteral("a b  c") },
        { QStringLiteral("line\u2028sep"), QStringLiteral("line sep") },
        { QStringLiteral("\n"), QStringLiteral(" ") },
        { QStringLiteral("tab\tstays"), QStringLiteral("tab\tstays") },
    };
    for (QLineEdit* edit : form.findChildren<QLineEdit*>()) {
        SCOPED_TRACE(edit->objectName().toStdString());
        for (const auto& c : cases) {
            edit->setText(c.given);
            EXPECT_EQ(edit->text(), c.kept);
        }
        // Pasted text too.
        edit->clear();
        edit->setFocus();
        // Pasting enters the field by another way than setText(), so the conversion is checked
        // again. The clipboard belongs to the application, so this text is still there after the
        // window is gone.
        QApplication::clipboard()->setText(QStringLiteral("x\r\ny\nz"));
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->text(), QStringLiteral("x y z"));

        // A plain QLineEdit stops at 32767 characters by default, so 100000 pass only if the field
        // has raised that limit.
        const QString longText(100000, u'7');
        edit->setText(longText);
        EXPECT_EQ(edit->text(), longText);
        // An input mask would limit the length too, whatever the maximum length says.
        EXPECT_TRUE(edit->inputMask().isEmpty());
    }
}

TEST(MainWindow, TypingIntoTheCurrencyListOnlyPicksItsEntries)
{
    TWindows windows;
    QComboBox* currency = windows.Main().ComboBoxCurrency;
    currency->setFocus();
    // The list is not editable, so typed letters search its entries, and they do so without regard
    // to case: "gbp" picks "GBP".
    QTest::keyClicks(currency, QStringLiteral("gbp"));
    EXPECT_EQ(currency->currentText(), QStringLiteral("GBP"));
    QTest::keyClicks(currency, QStringLiteral("XQZ 12"));
    // Which entry the unmatched keys leave selected is not fixed here. One must be selected, the
    // seven entries must be unchanged, and text and index must agree.
    EXPECT_GE(currency->currentIndex(), 0);
    EXPECT_EQ(currency->count(), 7);
    EXPECT_EQ(currency->findText(currency->currentText()), currency->currentIndex());
}

TEST(MainWindow, FileDialogsHaveTheirTitlesFilterAndOptions)
{
    TWindows windows;
    TForm1& form = windows.Main();
    EXPECT_EQ(form.OpenDialog->parent(), &form);
    EXPECT_EQ(form.OpenDialog->GetTitle(), QStringLiteral("Open existing file"));
    EXPECT_EQ(form.OpenDialog->GetFilter(), QStringLiteral("*.vjb|*.vjb"));
    EXPECT_TRUE(form.OpenDialog->GetDefaultExt().isEmpty());
    EXPECT_EQ(form.SaveDialog->GetTitle(), QStringLiteral("Save file as"));
    EXPECT_EQ(form.SaveDialog->GetFilter(), QStringLiteral("*.vjb|*.vjb"));
    EXPECT_EQ(form.SaveDialog->GetDefaultExt(), QStringLiteral(".vjb"));

    // The real dialogs built from them.
    TFileDialogRequest open { TFileDialogKind::Open, form.OpenDialog->GetTitle(), form.OpenDialog->GetFilter(),
        QDir::tempPath(), QStringLiteral("job.vjb") };
    auto openDialog = TQtDialogProvider::BuildFileDialog(&form, open);
    EXPECT_EQ(openDialog->windowTitle(), QStringLiteral("Open existing file"));
    EXPECT_EQ(openDialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(openDialog->fileMode(), QFileDialog::AnyFile); // accepts a name that does not exist
    EXPECT_EQ(openDialog->nameFilters(), QStringList { QStringLiteral("*.vjb") });
    EXPECT_TRUE(openDialog->defaultSuffix().isEmpty());
    EXPECT_EQ(QDir(openDialog->directory()).canonicalPath(), QDir(QDir::tempPath()).canonicalPath());
    EXPECT_NE(openDialog->minimumSize(), openDialog->maximumSize()); // resizable

    TFileDialogRequest save = open;
    save.Kind = TFileDialogKind::Save;
    save.Title = form.SaveDialog->GetTitle();
    auto saveDialog = TQtDialogProvider::BuildFileDialog(&form, save);
    EXPECT_EQ(saveDialog->windowTitle(), QStringLiteral("Save file as"));
    EXPECT_EQ(saveDialog->acceptMode(), QFileDialog::AcceptSave);
    EXPECT_TRUE(saveDialog->testOption(QFileDialog::DontConfirmOverwrite));
    EXPECT_EQ(saveDialog->nameFilters(), QStringList { QStringLiteral("*.vjb") });
}

TEST(QtDialogProvider, FlagsChooseButtonsIconAndDefault)
{
    // Widgets need an application object, and this test creates no TWindows, so it calls this for
    // its effect and drops the result.
    GuiApplication();
    struct Case {
        int flags;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon;
        QMessageBox::StandardButton defaultButton;
    };
    // The default button is counted along the buttons of the box: the second of Yes and No is No,
    // the third of Yes, No and Cancel is Cancel. Without such a flag it is the first, and without
    // an icon flag there is no icon.
    const Case cases[] = {
        { mb::Ok, QMessageBox::Ok, QMessageBox::NoIcon, QMessageBox::Ok },
        { mb::Ok | mb::IconInformation, QMessageBox::Ok, QMessageBox::Information, QMessageBox::Ok },
        { mb::OkCancel | mb::IconError, QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Critical, QMessageBox::Ok },
        { mb::YesNo | mb::IconQuestion, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question, QMessageBox::Yes },
        { mb::YesNo | mb::IconQuestion | mb::DefaultButton2, QMessageBox::Yes | QMessageBox::No, QMessageBox::Question,
            QMessageBox::No },
        { mb::YesNoCancel | mb::IconWarning | mb::DefaultButton3,
            QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Warning, QMessageBox::Cancel },
    };
    for (const auto& c : cases) {
        // The text holds both a lone "\r" and a "\r\n" pair; each must become one "\n", which
        // gives three lines.
        auto box
            = TQtDialogProvider::BuildMessageBox(nullptr, QStringLiteral("a\rb\r\nc"), QStringLiteral("Cap"), c.flags);
        EXPECT_EQ(box->standardButtons(), c.buttons) << c.flags;
        EXPECT_EQ(box->icon(), c.icon) << c.flags;
        EXPECT_EQ(box->standardButton(box->defaultButton()), c.defaultButton) << c.flags;
        EXPECT_EQ(box->windowTitle(), QStringLiteral("Cap"));
        EXPECT_EQ(box->text(), QStringLiteral("a\nb\nc"));
    }
    auto plain = TQtDialogProvider::BuildMessageBox(
        nullptr, QStringLiteral("t"), QStringLiteral("c"), mb::Ok | mb::IconInformation);
    // In Qt button texts '&' marks the letter after it as the shortcut, so this fixes the shortcut
    // along with the wording.
    EXPECT_EQ(plain->button(QMessageBox::Ok)->text(), QStringLiteral("&OK"));
    auto error = TQtDialogProvider::BuildMessageBox(
        nullptr, QStringLiteral("t"), QStringLiteral("c"), mb::OkCancel | mb::IconError);
    // Pressing Escape must count as Cancel, not as the default button OK.
    EXPECT_EQ(error->standardButton(error->escapeButton()), QMessageBox::Cancel);
}

TEST(AboutWindow, LayoutAndNotice)
{
    TWindows windows;
    TForm2& about = windows.About();
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(about.windowTitle(), QStringLiteral("About"));
    // The mask removes the hint bits, so the window type is compared as a whole. Qt::Tool shares
    // bits with other window types, which makes tests of single bits ambiguous.
    EXPECT_EQ(about.windowFlags() & Qt::WindowType_Mask, Qt::Tool);
    EXPECT_FALSE(about.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    EXPECT_EQ(about.minimumSize(), QSize(306, 230));
    EXPECT_EQ(about.maximumSize(), QSize(306, 230));

    EXPECT_EQ(about.LabelMadeBy->text(), QStringLiteral("Made By Vuveziraro (dodediz.example)"));
    EXPECT_EQ(about.LabelMadeBy->pos(), QPoint(56, 16));
    EXPECT_EQ(about.LabelMadeBy->size(), about.LabelMadeBy->sizeHint());
    // The label grows with its caption, so a longer text could run past the window. From x = 56 a
    // width of up to 251 pixels passes, as 56 + 251 - 1 = 306.
    EXPECT_LE(about.LabelMadeBy->geometry().right(), 306);
    EXPECT_EQ(about.LabelVersion->text(), QStringLiteral("Version 1"));
    EXPECT_EQ(about.LabelVersion->pos(), QPoint(120, 40));
    const QFont version = about.LabelVersion->font();
    // family() returns the name asked for, not the font found for it, so this holds on a system
    // without Arial too.
    EXPECT_EQ(version.family(), QStringLiteral("Arial"));
    EXPECT_TRUE(version.bold());
    // Qt gives -1 here for a font whose size was set in points, so 13 also shows that the size was
    // set in pixels.
    EXPECT_EQ(version.pixelSize(), 13);
    EXPECT_EQ(about.LabelVersion->palette().color(QPalette::WindowText), QColor(Qt::black));

    EXPECT_EQ(about.Memo->geometry(), QRect(8, 56, 280, 168));
    EXPECT_TRUE(about.Memo->isReadOnly());
    // One entry for each line, empty ones included. The comparison is exact, down to the trailing
    // spaces and the lines that hold one space.
    const QStringList lines = about.Memo->toPlainText().split(u'\n');
    const QStringList expected = {
        QStringLiteral(" "),
        QString(),
        QStringLiteral(" "),
        QString(),
        QStringLiteral("Extenive documentation about this software will "),
        QStringLiteral("be given in the ebook"),
        QString(),
        QStringLiteral("For those who have problems with this software "),
        QStringLiteral("please contact with me at help@dodediz.example"),
        QStringLiteral("Thanks"),
    };
    EXPECT_EQ(lines, expected);
}

// Runs `whileShown` inside the About window's own modal loop, then closes the
// window; no timer is involved: the call is queued when the window shows.
class TWhenShown : public QObject {
public:
    // Watches the window from now on. The window is not owned and must still exist when the queued
    // call runs.
    TWhenShown(QWidget* window, std::function<void()> whileShown)
        : FWindow(window)
        , FWhileShown(std::move(whileShown))
    {
        window->installEventFilter(this);
    }
    // Counts the times the window was shown, so that a test can tell one showing for each click
    // from none or several.
    int Shown = 0;

    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == FWindow && event->type() == QEvent::Show) {
            ++Shown;
            // The Show event arrives before the modal loop has started, so a direct call would act
            // too early. The queued call waits until that loop handles events, and Qt drops it if
            // this object is destroyed first.
            QMetaObject::invokeMethod(
                this,
                [this] {
                    FWhileShown();
                    // Closing the window ends its modal loop; without this the click that opened
                    // it would not return.
                    FWindow->close();
                },
                Qt::QueuedConnection);
        }
        // Returning false lets the window handle its own event as usual.
        return false;
    }

private:
    QWidget* FWindow;
    std::function<void()> FWhileShown;
};

TEST(AboutWindow, AboutButtonShowsItModallyEachTime)
{
    if (RunsUnderWine())
        GTEST_SKIP() << "under Wine, close() called by the program never reaches the window: it stays shown";
    TWindows windows;
    TForm1& form = windows.Main();
    TForm2& about = windows.About();
    form.EditProductName->setText(QStringLiteral("Mug"));
    form.EditProductId->setText(QStringLiteral("1"));

    std::vector<QString> texts;
    bool modal = false;
    bool memoFocused = false;
    TWhenShown probe(&about, [&] {
        modal = QApplication::activeModalWidget() == &about && about.isVisible();
        memoFocused = about.Memo->hasFocus() || about.focusWidget() == about.Memo;
        // The main window takes no input meanwhile (a click sent the way the
        // platform sends it, through the window).
        QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
            form.ButtonAddProduct->mapTo(&form, form.ButtonAddProduct->rect().center()));
        // Typing in the memo changes nothing.
        QTest::keyClicks(about.Memo, QStringLiteral("typed"));
        texts.push_back(about.Memo->toPlainText());
    });

    // The same kind of click reaches the main window when nothing blocks it.
    QTest::mouseClick(form.windowHandle(), Qt::LeftButton, {},
        form.ButtonAddProduct->mapTo(&form, form.ButtonAddProduct->rect().center()));
    ASSERT_EQ(form.GetJob().ProductCount(), 1);

    QTest::mouseClick(form.ButtonAbout, Qt::LeftButton);
    EXPECT_EQ(probe.Shown, 1);
    EXPECT_TRUE(modal);
    EXPECT_TRUE(memoFocused);
    EXPECT_FALSE(about.isVisible());
    EXPECT_EQ(form.GetJob().ProductCount(), 1);

    QTest::mouseClick(form.ButtonAbout, Qt::LeftButton);
    EXPECT_EQ(probe.Shown, 2);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], texts[1]);
    EXPECT_FALSE(texts[0].contains(QStringLiteral("typed")));
    EXPECT_TRUE(windows.Dialogs().Boxes.empty());
}

} // namespace
} // namespace dodediz::test
