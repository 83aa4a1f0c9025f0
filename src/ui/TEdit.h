#pragma once

#include <QLineEdit>

#include <string>

namespace dodediz {

// A one-line edit field for a value of the job. A value too long to lay out
// (a job file may hold a name of megabytes) shows only its start and an
// ellipsis, yet Value() still gives the whole value until the text is
// changed, by the user or by code.
class TEdit : public QLineEdit {
    Q_OBJECT
public:
    // Longer values are shown cut: laying out their whole text would keep
    // the window from answering for seconds or minutes.
    static constexpr std::size_t MaxShownLength = 10000;

    explicit TEdit(QWidget* parent = nullptr);

    // Shows the value (UTF-8 bytes).
    void SetValue(const std::string& value);
    // The value as the field stands: the whole value last set when its
    // text is still the one shown for it, the text otherwise.
    std::string Value() const;

private:
    std::string FHeld; // the whole value behind a cut text
    bool FHolding = false;
    bool FSetting = false;
    bool FEdited = false; // the change under way is the user's
};

// The text shown for a value of the job (UTF-8 bytes): the value itself, or
// its first `maxLength` characters and an ellipsis when it is longer
// (`wasCut` tells which).
QString ShownValue(const std::string& value, std::size_t maxLength, bool* wasCut = nullptr);

} // namespace dodediz
