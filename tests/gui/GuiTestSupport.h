#pragma once

#include "app/TDialogProvider.h"

#include <QPalette>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>
#include <ostream>
#include <vector>

// Readable QStrings in test failures.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace dodediz {
class TApplication;
class TForm1;
class TForm2;
} // namespace dodediz

namespace dodediz::test {

// The one application object of a GUI test process.
TApplication& GuiApplication();

// Answers message boxes and file dialogs from queues and records what was
// asked. With an empty queue a box answers OK and a file dialog Cancel.
class TFakeDialogs : public TDialogProvider {
public:
    struct TBox {
        QString Text;
        QString Caption;
        int Flags = 0;
    };

    std::vector<TBox> Boxes;
    std::vector<TFileDialogRequest> FileDialogs;
    std::deque<int> BoxAnswers;
    std::deque<QString> FileAnswers;
    // Runs while a box is "shown", before it is answered.
    std::function<void(const TBox&)> WhileBoxShown;

    int MessageBox(QWidget* parent, const QString& text, const QString& caption, int flags) override;
    QString FileDialog(QWidget* parent, const TFileDialogRequest& request) override;
};

// The two windows as the program creates them, the main window shown and
// active, with every box and dialog answered by a TFakeDialogs.
class TWindows {
public:
    TWindows();
    ~TWindows();

    TForm1& Main() { return *FMain; }
    TForm2& About() { return *FAbout; }
    TFakeDialogs& Dialogs() { return *FDialogs; }

private:
    TFakeDialogs* FDialogs;
    std::unique_ptr<TDialogProvider> FPrevious;
    std::unique_ptr<TForm1> FMain;
    std::unique_ptr<TForm2> FAbout;
};

// A desktop's dark theme: light text on dark windows, fields and buttons.
QPalette DarkPalette();

// The end of every error box's text: the lines about OK and Cancel.
QString ErrorBoxTail();

// A test of the two windows, with what window tests do most.
class WindowTest : public ::testing::Test {
protected:
    TForm1& Form() { return FWindows.Main(); }
    TForm2& About() { return FWindows.About(); }
    TFakeDialogs& Dialogs() { return FWindows.Dialogs(); }

    // Types the product fields as they are given.
    void Type(const QString& name, const QString& id, const QString& amount);
    // Types the product fields and presses Add Product.
    void Add(const char* name, const char* id = "id", const char* amount = "5");
    // The product list's lines.
    QStringList Lines();
    // The text of every box shown so far.
    QStringList Messages();
    // Settings PayPal takes, in the job and shown in the window, as after a
    // load: a run then ends in a box without problems of PayPal's rules.
    void UseSellableSettings();
    // Lets the event loop run until the generation run under way has ended
    // (at once when there is none), as the program's loop would.
    void WaitForRun();

private:
    TWindows FWindows;
};

} // namespace dodediz::test
