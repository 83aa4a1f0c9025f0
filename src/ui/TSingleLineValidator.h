#pragma once

#include <QValidator>

namespace dodediz {

// Keeps an edit field on one line: every line break that reaches it (typed,
// pasted, dropped or set by code) becomes one blank. Nothing is refused.
class TSingleLineValidator : public QValidator {
    Q_OBJECT
public:
    using QValidator::QValidator;

    State validate(QString& input, int& pos) const override;

    static QString OneLine(const QString& text);
};

} // namespace dodediz
