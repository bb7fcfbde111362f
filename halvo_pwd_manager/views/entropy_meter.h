#pragma once

#include "halvo_pwd_manager/generators/password_generator.h"

#include <QColor>
#include <QWidget>

class QLabel;

namespace halvo_pwd_manager {

// The strength bar of a password: a 6-pixel bar filled to bits / 128 and
// below it "<label> (<bits> bits)" in the strength's colour. Follows
// `setText` at once; keeps nothing of the text.
class EntropyMeter : public QWidget
{
    Q_OBJECT
public:
    static QString strengthLabel(PasswordStrength strength);
    static QColor strengthBarColor(PasswordStrength strength);
    static QColor strengthTextColor(PasswordStrength strength);

    explicit EntropyMeter(const QString &text = {}, QWidget *parent = nullptr);

    void setText(const QString &text);
    const EntropyResult &result() const { return m_result; }
    // The line below the bar, as shown.
    QString caption() const;

private:
    class Bar;
    Bar *m_bar = nullptr;
    QLabel *m_caption = nullptr;
    EntropyResult m_result;
};

} // namespace halvo_pwd_manager
