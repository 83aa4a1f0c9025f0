#pragma once

#include "ui/TForm1.h"

#include <QFont>
#include <QPoint>
#include <QRect>

#include <span>
#include <variant>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;

namespace dodediz {

class TEdit;
class TFormScale;
class TListBox;

// Where a control lies: on the window itself or in one of its group boxes,
// whose positions count from the group box's client area.
enum class TParent { Window, GroupBox1, GroupBox2 };

// One control of the main window: the field that holds it (its type says
// what kind of control it is), its name, parent, place and size at the
// drawn scale (a label's size follows its caption: 0 by 0) and its caption
// or first text.
struct TControlEntry {
    std::variant<QLabel * TForm1::*, QGroupBox * TForm1::*, QCheckBox * TForm1::*, QComboBox * TForm1::*,
        TEdit * TForm1::*, TListBox * TForm1::*, QPushButton * TForm1::*>
        Field;
    const char* Name;
    TParent Parent;
    QRect Geometry;
    const char* Text;
};

// The window's controls as they were drawn, in the order they are made: the
// window makes itself from it, and its tests check the window against it.
std::span<const TControlEntry> Form1Controls();

// "Form1", "GroupBox1" or "GroupBox2".
const char* ParentName(TParent parent);

// The fixed offset of a group box's client area inside the group box, as
// drawn: the frame on the left and the caption band at the top.
QPoint Form1GroupClientOrigin();

// The desktop's font family at the size the pixel layout of both windows is
// drawn for, grown by the scale of the desktop's font, and narrowed just
// enough that the tightest captions keep their room.
QFont Form1Font(const TFormScale& scale);

// Makes the window's controls from the table, each placed at the scale and
// set up as its kind wants (captions, the currencies, single-line fields),
// into the window's fields.
void MakeForm1Controls(TForm1& form, const TFormScale& scale);

} // namespace dodediz
