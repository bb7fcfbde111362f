#pragma once

#include "halvo_pwd_manager/generators/password_generator.h"

#include <QDialog>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class QAbstractButton;
class QLabel;
class QPushButton;
class QSlider;
class QStackedWidget;

namespace platform {
class Clipboard;
}

namespace halvo_pwd_manager {

class EntropyMeter;

// "Generate Password": a random password or a passphrase with adjustable
// options, its strength bar, and "Copy & Use", which puts the text on the
// clipboard (not cleared later) and hands it back. Every opening starts
// from the defaults; every change of an option makes a new text.
class PasswordGeneratorDialog : public QDialog
{
    Q_OBJECT
public:
    enum class GeneratorMode { password, passphrase };

    PasswordGeneratorDialog(std::shared_ptr<platform::Clipboard> clipboard, QWidget *parent = nullptr);

    // Opens the dialog modally over `context` (without blocking) and yields
    // the chosen text, or nothing when it was cancelled or dismissed.
    static QCoro::Task<std::optional<QString>> show(QWidget *context, std::shared_ptr<platform::Clipboard> clipboard);

    GeneratorMode mode() const { return m_mode; }
    void setMode(GeneratorMode mode);
    const QString &generated() const { return m_generated; }
    // The text that "Copy & Use" handed back.
    const std::optional<QString> &chosen() const { return m_chosen; }
    void regenerate();

private:
    QWidget *buildPasswordOptions();
    QWidget *buildPassphraseOptions();
    QPushButton *makeChip(const QString &objectName, const QString &label, QWidget *parent);
    void copyAndUse();

    std::shared_ptr<platform::Clipboard> m_clipboard;
    PasswordGenerator m_passwords;
    PassphraseGenerator m_passphrases;
    GeneratorMode m_mode = GeneratorMode::password;
    PasswordGeneratorConfig m_config;
    int m_wordCount = 5;
    QString m_separator = u"-"_qs;
    bool m_capitalize = false;
    bool m_addNumber = false;
    QString m_generated;
    std::optional<QString> m_chosen;

    QLabel *m_text = nullptr;
    EntropyMeter *m_meter = nullptr;
    QPushButton *m_randomSegment = nullptr;
    QPushButton *m_passphraseSegment = nullptr;
    QStackedWidget *m_options = nullptr;
    QLabel *m_lengthValue = nullptr;
    QLabel *m_wordsValue = nullptr;
    QList<QPushButton *> m_separatorChips;
};

} // namespace halvo_pwd_manager
