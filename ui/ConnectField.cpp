/*
 * A text field for a connection target: it lets through only the characters a target can hold,
 * counts the text as complete only when parseConnectTarget reads it, and turns Enter into the
 * entered() signal.
 */
#include "ui/ConnectField.h"

#include <QKeyEvent>
#include <QValidator>

namespace mx {

namespace {

bool asciiAlnum(QChar c)
{
    return (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('a') && c <= QLatin1Char('z')) ||
           (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

class ConnectValidator : public QValidator {
public:
    using QValidator::QValidator;
    // Any other character makes the text Invalid, so the keystroke is refused; allowed text that
    // does not parse yet is Intermediate, so a partial address can still be typed.
    State validate(QString& input, int&) const override
    {
        for (const QChar c : input) {
            if (!asciiAlnum(c) && c != QLatin1Char('.') && c != QLatin1Char(':') && c != QLatin1Char('-') &&
                c != QLatin1Char(' ') && c != QLatin1Char('[') && c != QLatin1Char(']'))
                return Invalid;
        }
        return parseConnectTarget(input).ok() ? Acceptable : Intermediate;
    }
};

} // namespace

ConnectField::ConnectField(QWidget* parent) : IpAddressEdit(parent)
{
    setValidator(new ConnectValidator(this));
    // A full host name and a port.
    setMaxLength(253 + 6);
}

} // namespace mx

namespace mx {

void ConnectField::keyPressEvent(QKeyEvent* e)
{
    // Enter is accepted here and not passed on, so it never reaches the base class.
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter) {
        e->accept();
        emit entered();
        return;
    }
    IpAddressEdit::keyPressEvent(e);
}

} // namespace mx
